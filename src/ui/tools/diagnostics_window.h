// The Diagnostics window: a report on the running system made on request,
// to copy or save.
#pragma once

namespace brv {

// Opens the single Diagnostics window, or raises it.
void openDiagnostics();

}  // namespace brv
