// Reading an M3U or M3U8 play list into the paths of its entries.
#pragma once

#include <QString>
#include <QStringList>

#include "state/list_limits.h"

namespace brv {

// Largest play list read, and most lines: no more than a list holds items.
inline constexpr qint64 kPlaylistMaxBytes = 4 * 1024 * 1024;
inline constexpr int kPlaylistMaxLines = static_cast<int>(kMaxListItems);

// The entries of the play list at `path`, in order: comment and directive
// lines ("#...") and blank lines are skipped, addresses with a scheme
// ("http://...") pass unchanged, absolute paths stay, and relative paths
// are taken from the play list's own folder. The text is UTF-8, else
// Latin-1. False, with the reason, for a file that is not a regular file,
// is larger than 4 MB, has more than 10,000 lines or holds a NUL.
bool readPlaylist(const QString& path, QStringList* entries, QString* reason = nullptr);

// Whether the name ends in ".m3u" or ".m3u8", in any case.
bool isPlaylistName(const QString& path);

}  // namespace brv
