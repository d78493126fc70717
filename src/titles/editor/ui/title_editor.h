// The Title Editor: one tool window per title input that edits the input's
// fields (texts, images, colours, styles, clocks, bindings), its presets,
// countdown and template, either live or through a draft.
#pragma once

#include <string>

namespace brv {
class Engine;
class Window;

// Shows (or raises) the editor of the title input; null when the key names
// no input, or (with a toast) when the input is no title.
Window* showTitleEditor(Engine& engine, const std::string& key);
Window* openTitleEditorWindow(Engine& engine, const std::string& key);
// The open editor of the input, or null.
Window* titleEditorOf(const std::string& key);
// The most recently opened editor that is still open, or null.
Window* lastTitleEditor();

}  // namespace brv
