// What the monitor views draw from: the finished monitor copies the
// compositor hands out (its display textures), the requests that have a
// copy drawn in the next frame, the compositor for read-backs, and the
// size of the production pictures. The composition
// root connects the display source to the compositor; tests and benchmarks
// install their own.
#pragma once

#include <QSize>
#include <cstdint>
#include <functional>

#include "engine/view_kind.h"

namespace brv {

class Compositor;

// A finished copy of a view on the GPU: the native texture handle (an
// OpenGL texture name of the shared context group), its size and the frame
// it was drawn for. Invalid while none has finished. A copy that differs
// in any of these is another picture; the compositor leaves its newest
// copy standing (same texture, same stamp) while the view shows nothing new.
struct DisplayTexture {
  std::uint64_t texture = 0;
  int width = 0;
  int height = 0;
  bool valid = false;
  std::int64_t stamp = 0;
  bool operator==(const DisplayTexture&) const = default;
};

// The newest finished copy of a view at about width x height pixels; never
// waits, and has no new copy drawn unless none has finished yet. Empty: no
// pictures (the views show their clear colour).
using DisplaySource = std::function<DisplayTexture(const ViewKind& view, int width, int height)>;
DisplaySource& monitorDisplaySource();
// Asks for a copy of the view at about width x height pixels in the next
// frame the compositor draws: a view asks before each frame it will paint
// on, and a copy nobody asked for is not drawn. Empty: nothing is asked.
using DisplayRequest = std::function<void(const ViewKind& view, int width, int height)>;
DisplayRequest& monitorDisplayRequest();

// The compositor the views read back from; null until the composition root
// (or a test) installs one, and again once it is taken away.
Compositor* monitorCompositor();
void setMonitorCompositor(Compositor* compositor);
// The compositor's output size, or the display setting's before it has one.
QSize monitorOutputSize();

}  // namespace brv
