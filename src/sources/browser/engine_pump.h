// Chromium's browser side runs on the GUI thread: Qt WebEngine posts one
// event per Chromium task and runs that one task when the event arrives, so
// it gets one task per turn of the event loop. When the turns are long (the
// main window's OpenGL monitors waiting on a software GPU take a tenth of a
// second and more), a page needs minutes to start. The grab clock gives
// Chromium a short slice of its own each tick.
#pragma once

namespace brv::browser {

// Runs Chromium's pending GUI-thread tasks, one after the other, until none
// is left or `budgetMs` has passed. GUI thread.
void runChromiumTasks(int budgetMs);

}  // namespace brv::browser
