// The Diagnostics window: a report on the running system made on request,
// to copy or save.
#pragma once

namespace brv {

class Engine;

// Opens the single Diagnostics window, or raises it; its report reads
// `engine`'s figures and devices.
void openDiagnostics(Engine& engine);

}  // namespace brv
