// Running what a palette entry stands for: a named function, an input
// action, or a window, settings page, preset or dialog. Functions and input
// actions run at once and report their failure; the other kinds are queued
// to the next turn of the event loop, so the palette has closed before the
// window they open appears. GUI thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brv {

// Empty when the action ran or was queued, else the error for the user.
std::string runPaletteAction(const nlohmann::json& action);

}  // namespace brv
