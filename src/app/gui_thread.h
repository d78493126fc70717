// The GUI-thread rule, checked. The store, the engine's services and the
// source callbacks belong to the GUI thread; their entry points say so with
// BRV_GUI_THREAD_ONLY(). The check runs in debug builds and whenever BRV_TEST
// is set (every test run); a call from another thread reports the function
// it reached to the violation handler, which by default stops the program
// with that name.
#pragma once

#include <functional>

namespace brv::gui_thread {

// Receives the name of the function a wrong thread reached.
using ViolationHandler = std::function<void(const char* where)>;

// Whether the checks run in this process.
bool checksEnabled();

// Replaces the handler; an empty one restores the default. Returns the
// previous handler.
ViolationHandler setViolationHandler(ViolationHandler handler);

// Reports `where` when the calling thread is not the application's thread.
// Before the application object exists nothing is checked.
void check(const char* where);

}  // namespace brv::gui_thread

#define BRV_GUI_THREAD_ONLY() ::brv::gui_thread::check(__func__)
