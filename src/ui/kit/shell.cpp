#include "ui/kit/shell.h"

namespace brv {

namespace {
UiShell* g_shell = nullptr;
}

UiShell* uiShell() { return g_shell; }
void setUiShell(UiShell* shell) { g_shell = shell; }

}  // namespace brv
