// What the monitor views draw from: the finished monitor copies the
// compositor hands out (its display textures), the compositor for
// read-backs, and the size of the production pictures. The composition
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
// OpenGL texture name of the shared context group) and its size. Invalid
// while none has finished.
struct DisplayTexture {
  std::uint64_t texture = 0;
  int width = 0;
  int height = 0;
  bool valid = false;
};

// The newest finished copy of a view at about width x height pixels; never
// waits. Empty: no pictures (the views show their clear colour).
using DisplaySource = std::function<DisplayTexture(const ViewKind& view, int width, int height)>;
DisplaySource& monitorDisplaySource();

Compositor* monitorCompositor();
// Null goes back to the engine's compositor.
void setMonitorCompositor(Compositor* compositor);
// The compositor's output size, or the display setting's before it has one.
QSize monitorOutputSize();

}  // namespace brv
