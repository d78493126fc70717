// What the DeckLink layer asks of the running engine, installed by the
// input module: the render frame rate.
#pragma once

#include <functional>

namespace brv::dl {

std::function<double()>& renderFps();

}  // namespace brv::dl
