// The Render Graph window: every frame of the last 10 seconds and how long
// it took against the frame budget, refreshed ten times a second.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace brv {

class Engine;
struct HttpRequest;
struct HttpReply;

// Opens the window on `engine`'s frames, or raises the open one.
void openRenderGraph(Engine& engine);
// Closes the open, visible window, else opens it.
void toggleRenderGraph(Engine& engine);
// The open window, or null.
QWidget* renderGraphWindow();
// Makes `widget` a click target that toggles the window while `enabled`
// (empty: always) says so.
void linkRenderGraph(Engine& engine, QWidget* widget, std::function<bool()> enabled);
// The "rendergraph" route: statistics of the last 10 s, and the frame list
// when the query has "frames" other than "0".
HttpReply renderGraphStatus(Engine& engine, const HttpRequest& request);

}  // namespace brv
