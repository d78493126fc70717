/*
 * Holds two process-wide pointers that start null; the setters store them without taking
 * ownership.
 */
#include "ui/kit/shell.h"

namespace brv {

namespace {
UiShell* g_shell = nullptr;
QWidget* g_window = nullptr;
}

UiShell* uiShell() { return g_shell; }
void setUiShell(UiShell* shell) { g_shell = shell; }
QWidget* shellWindow() { return g_window; }
void setShellWindow(QWidget* window) { g_window = window; }

}  // namespace brv
