// How the rest of the system reaches the command palette: its window id
// "commandPalette", the main window's shortcuts Ctrl+K and Ctrl+Shift+P,
// the function CommandPalette and the hidden functions through which test
// scripts type into it, press its keys and read what it shows.
#pragma once

#include "engine/catalog/function_catalog.h"

namespace brv {

class Engine;

// The catalog entry's handler: opens the palette with the Value on the
// next turn of the event loop.
FunctionDef commandPaletteFunction();

// Registers the window id, the main-window shortcuts and the hidden
// functions' call hook; `stopPalette` removes the hook and closes the
// palette.
void initPalette(Engine& engine);
void stopPalette();

}  // namespace brv
