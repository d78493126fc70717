/*
 * Stores the dialog's registered pages and service callbacks in function-local statics, and maps
 * input types to page names. The free functions changeInput and openLayerDesigner forward to the
 * slots of the same name in InputSelectServices, so callers need neither the dialog nor the
 * designer at link time.
 */
#include "app/registries/input_pages.h"

#include <map>

namespace brv {

std::vector<InputPageRegistry::Page>& InputPageRegistry::list() {
  static std::vector<Page> pages;
  return pages;
}

// The constant true lets a static variable's initialiser make the call. Appending can reallocate
// the vector, so a reference to an earlier page must not be kept across it.
bool InputPageRegistry::add(Page page) {
  list().push_back(std::move(page));
  return true;
}

// Several types can share a page: "NDI", "OMT" and "Desktop" give one page, and "DeckLink" gives
// "Camera". The text must equal the page's name exactly, since the name is also its identifier.
QString inputSelectPage(const std::string& type) {
  static const std::map<std::string, QString> pages = {
      {"Video", "Video"},
      {"AudioFile", "Audio"},
      {"DVD", "DVD"},
      {"List", "List"},
      {"Camera", "Camera"},
      {"NDI", "NDI / OMT / Desktop Capture"},
      {"OMT", "NDI / OMT / Desktop Capture"},
      {"Desktop", "NDI / OMT / Desktop Capture"},
      {"Syphon", "Syphon"},
      {"Stream", "Stream / SRT"},
      {"Replay", "Instant Replay"},
      {"ImageSequence", "Image Sequence / Stinger"},
      {"VideoDelay", "Video Delay"},
      {"Image", "Image"},
      {"Photos", "Photos"},
      {"PowerPoint", "PowerPoint"},
      {"Colour", "Colour"},
      {"ColourBars", "Colour"},
      {"Blank", "Colour"},
      {"AudioInput", "Audio Input"},
      {"Title", "Title"},
      {"VirtualSet", "Virtual Set"},
      {"Browser", "Web Browser"},
      {"VideoCall", "Video Call"},
      {"Zoom", "Zoom"},
      {"Telemost", "Telemost"},
      {"Jitsi", "Jitsi / Kontur Talk"},
      {"Teams", "Teams"},
      {"MtsLink", "MTS Link"},
      {"Telestrator", "Telestrator"},
      {"DeckLink", "Camera"},
      {"QRCode", "QR Code"},
      {"Clock", "Clock"},
      {"TestSignal", "Test Signals"},
      {"AudioVisualizer", "Audio Visualizer"},
      {"Teleprompter", "Teleprompter"},
      {"Scoreboard", "Scoreboard"},
      {"Placeholder", "Placeholder"},
      {"Custom", "Custom (Python)"},
  };
  // Keys match by exact case: "Video" is found, while "video" reaches end() and gives the empty
  // string.
  const auto it = pages.find(type);
  return it == pages.end() ? QString() : it->second;
}

std::function<void(const std::string&, bool, bool)>& InputSelectServices::changeInput() {
  static std::function<void(const std::string&, bool, bool)> slot;
  return slot;
}

std::function<void(const std::string&)>& InputSelectServices::openLayerDesigner() {
  static std::function<void(const std::string&)> slot;
  return slot;
}

// The class-qualified name reaches the slot rather than this function. The test is needed because
// calling an empty std::function throws std::bad_function_call.
void changeInput(const std::string& key, bool confirm, bool modal) {
  if (const auto& fn = InputSelectServices::changeInput()) fn(key, confirm, modal);
}

void openLayerDesigner(const std::string& key) {
  if (const auto& fn = InputSelectServices::openLayerDesigner()) fn(key);
}

}  // namespace brv
