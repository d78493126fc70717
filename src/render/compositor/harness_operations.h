// The compositor's side of the test harness's operations, by the names the
// harness asks for: frame hooks, the presented-frame count, the frame log
// text, the one-shot render stall, the drop statistics and view pictures.
// Each answers its neutral value while there is no compositor.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/view_kind.h"

namespace brv::render {

class Compositor;

// A hook the harness runs after every finished frame, carried in a QVariant.
using HarnessFrameHook = std::function<void(std::int64_t frameNumber, double rate)>;
using HarnessOperation = std::function<QVariant(const QVariantList&)>;

// The view a harness names: "Output" (or nothing), "Preview", "Multiview",
// "Multiview1", "Multiview2" (any case), else an input by key, number or
// title; none for an input that is not there.
std::optional<ViewKind> harnessView(Compositor& compositor, const QString& name);

std::vector<std::pair<std::string, HarnessOperation>> harnessOperations(
    std::function<Compositor*()> find);

}  // namespace brv::render
