// The Data Sources window: every source with its type, location, current
// table and row, automatic advance and the state of its last reload, with
// buttons that reload and step the selected source.
#pragma once

namespace brv::datasources {

// Opens the window (one instance) or raises it.
void openDataSources();

}  // namespace brv::datasources
