// The Data Sources window: the sources as tabs, the current source's table
// as a read-only grid with its selected row, row stepping and automatic
// advance, the reload interval, title field bindings, and the add menu
// (new sources by type, import, export, remove all).
#pragma once

#include <string>

class QWidget;

namespace brv::datasources {

// Opens the window (one instance) or raises it.
void openDataSources();
// The open Data Sources window, or null.
QWidget* dataSourcesWindow();
// The open window's tab names joined by "|", the current one marked "*";
// empty without a window (for test scripts).
std::string dataSourceTabs();

}  // namespace brv::datasources
