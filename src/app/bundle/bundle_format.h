// Names shared by the bundle writer and reader.
//
// A preset bundle (".brvpz") is a zip archive: the media files the
// production uses, stored flat as "media/<n>_<file name>", followed by the
// preset document as "preset.brvp". Inside that document a collected path
// reads "bundle:media/<n>_<file name>"; opening the bundle unpacks the media
// into the folder "<bundle path without extension>_media" and points the
// paths there.
#pragma once

#include <string_view>

namespace brv::bundle {

inline constexpr std::string_view kPresetEntry = "preset.brvp";
inline constexpr std::string_view kMediaPrefix = "media/";
inline constexpr std::string_view kBundleScheme = "bundle:";
// "bundle:media/": how a rewritten path starts.
inline constexpr std::string_view kMediaReference = "bundle:media/";

// Whether `name` (an entry name after "media/") is one plain file name that
// stays inside the media folder: not empty, not "." or "..", and free of
// slashes and backslashes.
inline bool isPlainMediaName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace brv::bundle
