// Writing a list input's enabled entries as an M3U playlist below the
// user's Documents/Brivane folder.
#pragma once

#include <QString>
#include <string>

namespace brv {

struct InputState;

// The file name the list's title gives: "/", "\", control characters and
// leading dots replaced by "_", then ".m3u".
QString playlistFileName(const std::string& title);

// Writes "#EXTM3U" and the enabled items' paths to `value` (relative to
// `folder`; empty: the title's file name there). The file must end in
// ".m3u" or ".m3u8" and stay inside `folder` (no "..", no symbolic link out
// of it). Throws ApiError "Unable to write " + path otherwise or when the
// file cannot be written; returns the path written.
QString exportPlaylist(const InputState& input, const QString& folder, const std::string& value);

}  // namespace brv
