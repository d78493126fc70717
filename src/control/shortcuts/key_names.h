// The key vocabulary of shortcuts: how a key press is named, the modifier
// names and their normal form, the operator's label of a binding and the
// layout-independent key of a press.
//
// Key names are the words shortcut files use ("D1", "OemPlus", "NumPad7",
// "Back", "Apps" ...). The digit row, and the letter keys of layouts that
// type no ASCII letters, are named by their position on a US keyboard (the
// X11 key code), everything else by the key the layout produced. Modifier
// names are "Ctrl", "Shift", "Alt" and "Meta" (the Super key).
//
// Pure functions; any thread.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <string>
#include <vector>

#include "state/vocab/shortcut_label.h"

class QKeyEvent;

namespace brv {

// What naming a key press looks at.
struct KeyFacts {
  int key = 0;                                   // Qt key code
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  std::uint32_t scanCode = 0;                    // X11 key code; 0 when unknown
  bool spontaneous = false;                      // came from the window system
};

// The name of a Qt key code; the keypad flag picks the keypad names of the
// digits and of * + - . /. Empty for a key that cannot be a shortcut.
std::string shortcutKeyName(int key, Qt::KeyboardModifiers modifiers);
// The name of a press: spontaneous presses of the digit row are named by
// position, and so are letter positions whose key code is not printable
// ASCII; the rest by the key code.
std::string shortcutKeyName(const KeyFacts& facts);
std::string shortcutKeyName(const QKeyEvent* event);
// A Qt key code that does not depend on the layout: the US key of the
// press's position for letters, digits, brackets, minus and equals; the
// event's own code otherwise.
int physicalKey(const KeyFacts& facts);
int physicalKey(const QKeyEvent* event);
// "Ctrl", "Shift", "Alt", "Meta" for the held flags, in that order; the
// keypad flag gives no name.
std::vector<std::string> shortcutModifiers(Qt::KeyboardModifiers modifiers);
// Sorted byte-wise without duplicates: two lists match when their normal
// forms are equal.
std::vector<std::string> matchModifiers(std::vector<std::string> modifiers);

}  // namespace brv
