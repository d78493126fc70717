/*
 * Holds the interface word lists, each as a static vector inside its own function and handed out
 * by const reference. The header's Table constants are made from the addresses of these functions.
 * The constant at the end calls each function once during static initialisation; a new list needs
 * its call added there, or it is built on first use instead.
 */
#include "state/vocab/interface_tables.h"

namespace brv::vocab {

const std::vector<std::string>& themes() {
  static const std::vector<std::string> list{"Blue", "Charcoal7", "RichMahogany", "MDE",
                                             "Charcoal8"};
  return list;
}

const std::vector<std::string>& languages() {
  static const std::vector<std::string> list{"English", "Русский"};
  return list;
}

// Runs parallel to categoryNames: position 3 is "#FF8C00" here and "Orange" there. An entry added,
// removed or moved in one list needs the same change in the other, or colours and names drift
// apart.
const std::vector<std::string>& categoryColours() {
  static const std::vector<std::string> list{"#293038", "#8B0000", "#006400", "#FF8C00",
                                             "#800080", "#0087FF", "#191970"};
  return list;
}

const std::vector<std::string>& categoryNames() {
  static const std::vector<std::string> list{"None",   "Red",  "Green", "Orange",
                                             "Purple", "Aqua", "Blue"};
  return list;
}

const std::vector<std::string>& shortcutDisplay() {
  static const std::vector<std::string> list{"Default", "Colour", "Image", "Thumbnail"};
  return list;
}

// These words do not work as keys for inputTypeCaps: "Web Browser" is unknown there and gets the
// pictures-only fallback, while the type "Browser" also has Audio, Live and FollowsPageLayout.
// Some pages cover several types, as "NDI / OMT / Desktop Capture" does.
const std::vector<std::string>& inputSelectTypes() {
  static const std::vector<std::string> list{"Video",
                                             "DVD",
                                             "List",
                                             "Camera",
                                             "NDI / OMT / Desktop Capture",
                                             "Stream / SRT",
                                             "Instant Replay",
                                             "Image Sequence / Stinger",
                                             "Video Delay",
                                             "Image",
                                             "Photos",
                                             "PowerPoint",
                                             "Colour",
                                             "Audio",
                                             "Audio Input",
                                             "Title",
                                             "Virtual Set",
                                             "Web Browser",
                                             "Video Call",
                                             "Zoom",
                                             "Telestrator"};
  return list;
}

namespace {
// The tables are built before main runs, so no thread ever builds them late.
[[maybe_unused]] const bool interfaceTablesBuiltAtStart =
    (themes(), languages(), categoryColours(), categoryNames(), shortcutDisplay(),
     inputSelectTypes(), true);
}  // namespace

}  // namespace brv::vocab
