// A MOV or MP4 recorded as fragments (an empty header index, then moof and
// mdat pairs) finished in place as a regular file: the full index is built
// from the fragments' headers alone and appended at the end, and the old
// header index and every fragment header become free space. The media
// bytes are never read or moved, so an hour of ProRes finishes in moments
// and needs no second copy on disk.
#pragma once

#include <string>

namespace brv::enc {

// Finishes the fragmented file at `path`. On failure (a box it does not
// understand, a full disk) the file is left as it was, still playable as
// fragments, and `error` says why.
bool finishFragmentsInPlace(const std::string& path, std::string* error);

// Tests stop every finish after it marked `boxes` old boxes free (0: once
// the new index is written), leaving the file as a process that died there
// would: nothing is taken back. Negative, the default: finishes run to
// their end.
void stopFinishesAfterForTests(int boxes);

}  // namespace brv::enc
