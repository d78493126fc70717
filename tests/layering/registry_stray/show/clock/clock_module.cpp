// A core module that adds its own menu entry: the check names this call.
void init() { ToolsMenuRegistry::add({"Clock", [] { DialogRegistry::open("clock"); }}); }
