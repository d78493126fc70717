// Hidden functions that operate the interface by window title and control
// text, for automation and tests: "__RemoteClick" (Value = window|button)
// presses a button, "__RemoteSetText" (window|placeholder|text) fills a
// line edit, "__RemoteShortcut" (a key sequence) fires a shortcut of the
// main window. Not in the catalog; remote surfaces cannot call them.
#pragma once

#include <string>

#include "state/function_call.h"

class QWidget;

namespace brv {

// The call hook: true when `name` is one of the three; throws ApiError
// with the caller's message when it fails.
bool remoteInterfaceHook(const std::string& name, const FunctionCall& call);

// The window whose shortcuts "__RemoteShortcut" fires; the main window
// unless a test sets another (null: the main window again).
void setRemoteShortcutWindow(QWidget* window);

}  // namespace brv
