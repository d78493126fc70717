// A core function opens the window by its id; ToolsMenuRegistry::add in a
// comment is no call.
void showClock() { DialogRegistry::open("clock"); }
