// The feature's ui module adds the window id and the menu entry.
void initUi() {
  DialogRegistry::add("clock", [] {});
  ToolsMenuRegistry::add({"Clock", [] { DialogRegistry::open("clock"); }});
}
