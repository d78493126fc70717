// The compositor's side of the test harness's operations, by the names the
// harness asks for: frame hooks, the presented-frame count, the frame log
// text, the one-shot render stall, the drop statistics and view pictures.
// Each answers its neutral value while there is no compositor.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brv::render {

class Compositor;

// A hook the harness runs after every finished frame, carried in a QVariant.
using HarnessFrameHook = std::function<void(std::int64_t frameNumber, double rate)>;
using HarnessOperation = std::function<QVariant(const QVariantList&)>;

std::vector<std::pair<std::string, HarnessOperation>> harnessOperations(
    std::function<Compositor*()> find);

}  // namespace brv::render
