// Finding on this machine the media files and folders a zAro file names by
// paths of the machine that wrote it: next to the preset, in a folder of
// the same name beside it, below it (at most 20,000 files or 5,000 folders
// looked at, three sub-folder levels deep) and in the folder above it.
// Names are compared in NFC and case-folded. Read only; never throws.
#pragma once

#include <QString>

namespace brv::zaro {

inline constexpr int kMaxSearchFiles = 20000;
inline constexpr int kMaxSearchFolders = 5000;
inline constexpr int kMaxSearchDepth = 4;

// The file the stored path means, or empty.
QString resolveMedia(const QString& path, const QString& presetFolder);
// The folder the stored path means, or empty.
QString resolveFolder(const QString& path, const QString& presetFolder);

}  // namespace brv::zaro
