// The application windows that can be captured, their stable target text
// and label, and how a saved target finds its window again. On X11 a window
// is a top-level client window; its application is its WM_CLASS class.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brv::wincap {

struct Window {
  std::uint32_t id = 0;   // the X window id of the client window
  std::string bundleId;   // WM_CLASS class
  std::string appName;    // WM_CLASS class
  std::string title;      // _NET_WM_NAME, else WM_NAME; may be empty
  int width = 0;
  int height = 0;
};

// Prefix of the targets this platform saves.
inline constexpr char kTargetPrefix[] = "window:x11:";

bool available();
// Capturable windows, front-most first; empty with the reason written when
// the display cannot be reached.
std::vector<Window> windows(std::string* error);
// "window:x11:<id>|<class>|<title>".
std::string targetId(const Window& window);
// The title, the application, or "title - application".
std::string displayName(const Window& window);
// Whether the text is a window target of this platform. Targets saved on
// other platforms ("window:mac:", "window:win:") are found by title.
bool isTargetId(const std::string& text);

struct Target {
  std::uint32_t id = 0;  // 0 when the number does not parse
  std::string bundleId;
  std::string title;
};
// Number to the first "|", class to the second, the title is the rest.
std::optional<Target> parseTarget(const std::string& text);

// A window of the listing a target is resolved against.
struct Candidate {
  Window window;
  bool eligible = false;  // viewable, at least 40 by 40, not ours
  bool onScreen = false;
};
struct Resolution {
  std::optional<Window> window;
  std::string error;
};
// Finds the window of a target among the windows that can be read now.
// `existing` tells the class of any window the server still has by id
// (none when it is gone).
Resolution resolveTarget(const Target& target, const std::vector<Candidate>& content,
                         const std::function<std::optional<std::string>(std::uint32_t)>& existing,
                         bool allowSubstitute);

// The viewable client windows of this display, front-most first, and what
// the display says of a window id (for the capture stream).
struct DisplayListing {
  std::vector<Candidate> candidates;
  std::string error;
  bool ok = false;
};
DisplayListing listDisplay();
std::optional<std::string> existingClass(std::uint32_t id);

}  // namespace brv::wincap
