// The current picture of an input for the scoreboard readers: its source's
// newest frame converted on the calling thread, or, for a frame the CPU
// cannot read, the compositor's drawing of the input. GUI thread.
#pragma once

#include <string>

#include <QImage>

namespace brv {
class Engine;
}

namespace brv::ocr {

// 32-bit RGB at full resolution; null when the input does not exist or has
// no picture.
QImage inputPicture(Engine& engine, const std::string& inputKey);

}  // namespace brv::ocr
