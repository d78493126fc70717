// Fullscreen screens: a window whose picture the compositor's present
// threads draw, bypassing the widget toolkit. The drawing layer fills these
// slots when its device can present into windows; empty slots mean the
// service is absent.
#pragma once

#include <functional>

#include "engine/view_kind.h"

namespace brv {

struct ScreenService {
  // True when windows can be presented into now.
  std::function<bool()> supported;
  // Starts presenting `view` into the native window (a QWindow with an
  // OpenGL surface); the screen's id, 0 when none was made.
  std::function<int(void* window, const ViewKind& view, bool limitedRange)> open;
  std::function<void(int id, const ViewKind& view, bool limitedRange)> set;
  // The window's new size in device-independent pixels and its pixel ratio.
  std::function<void(int id, int width, int height, double scale)> resize;
  std::function<void(int id)> close;
};

ScreenService& screenService();

}  // namespace brv
