// Turning an input reference of a function call ("3", "Camera", "Preview",
// "Dynamic2", a key ...) into a stored input.
#pragma once

#include <string>

namespace brv {

class Store;
struct InputState;

// The stored input the text names, or null. An empty text names the Preview
// input when `previewWhenEmpty`.
InputState* resolveInput(Store& store, const std::string& text, bool previewWhenEmpty);

}  // namespace brv
