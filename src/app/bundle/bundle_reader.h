// Opens a preset bundle (".brvpz"): unpacks its media next to it and returns
// the preset text with the bundled paths pointing at the unpacked files.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/preset_document.h"

namespace brv::bundle {

// Bounds on what a bundle may make us read, so that a crafted archive cannot
// exhaust memory or disk.
struct BundleLimits {
  std::uint64_t maxEntries = 100'000;
  // The preset document is read into memory; plain preset files have the
  // same bound.
  std::uint64_t maxPresetBytes = kMaxPresetBytes;
  // Bytes the media may add to the disk. Unset: the free space of the disk
  // that holds the bundle, less `keepFreeBytes`.
  std::optional<std::uint64_t> maxMediaBytes;
  // What the media leave free on that disk: 256 MiB, so that the system
  // keeps working, or a floor of its own (a remote caller's open).
  std::uint64_t keepFreeBytes = 256ull * 1024 * 1024;
  // Set: the media that would take the disk below `keepFreeBytes` throw
  // NoRoomForMedia with this text instead of "Bundle is too large to open".
  std::string noRoomText{};
  // Set (a remote caller's open): the bundle is opened once and read from
  // that descriptor, and only when the file opened lies in these folders;
  // its media are unpacked within its folder as that folder stands open and
  // is judged inside them, the media folder opened without following a
  // link.
  std::optional<QStringList> readFolders{};
};

// Media that would leave less than the limits' free space, when they name
// a text for it.
class NoRoomForMedia : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a bundle's media are unpacked: the bundle path without its extension
// followed by "_media" ("/shows/final.brvpz" gives "/shows/final_media").
QString bundleMediaDir(const QString& bundlePath);

// Reads the bundle at `path`. Media entries are written into
// bundleMediaDir(path), replacing files of the same name; entries whose name
// is not one plain file name are refused. Every string of the preset that
// starts with "bundle:media/" and names such a file is rewritten to the
// unpacked file's path.
//
// Throws std::runtime_error: "Not a valid Brivane bundle" when the file is
// missing or not a zip archive, "Bundle has no preset" without a non-empty
// "preset.brvp", "Bundle is too large to open" past the limits (media
// without room throw NoRoomForMedia when the limits name its text), or the JSON
// parser's message for a preset that is not JSON. In all these cases nothing
// has been unpacked.
std::string readBundle(const QString& path, const BundleLimits& limits = {});

}  // namespace brv::bundle
