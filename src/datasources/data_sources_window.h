// The Data Sources window: the sources as tabs, the current source's table
// as a read-only grid with its selected row, row stepping and automatic
// advance, the reload interval, title field bindings, and the add menu
// (new sources by type, import, export, remove all).
#pragma once

namespace brv::datasources {

// Opens the window (one instance) or raises it.
void openDataSources();

}  // namespace brv::datasources
