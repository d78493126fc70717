// A plain MP4 recording is written as fragments while it runs, so that a
// crash leaves a playable file; at a clean stop it is rewritten as a regular
// MP4 with its index at the front, as players and editors expect.
#pragma once

#include <string>

namespace brv::enc {

// Rewrites the fragmented MP4 at `path` as a regular MP4 with the index
// before the media, through a temporary file beside it that is renamed over
// it. On failure the fragmented file stays as it was and `error` says why.
bool rewriteWithIndexFirst(const std::string& path, std::string* error);

}  // namespace brv::enc
