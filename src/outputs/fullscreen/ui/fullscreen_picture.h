// The monitor view a fullscreen output shows where the drawing layer cannot
// present into windows: a GLView in a native child window filling the
// fullscreen window, letterboxed to the output's aspect.
#pragma once

#include <memory>

#include "outputs/fullscreen/fullscreen_window.h"

namespace brv {

class Engine;

std::unique_ptr<FullscreenPicture> makeFullscreenPicture(Engine& engine, FullscreenWindow& host);

}  // namespace brv
