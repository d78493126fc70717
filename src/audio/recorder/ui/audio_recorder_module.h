// The module "audiorecorder_ui": the Audio Recorder's named functions, their
// handler hook, the window toggle and the stop at quit.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::audiorecorder {

void init(ModuleContext& context);
// Stops a recording in progress, finalising its files.
void shutdown();

}  // namespace brv::audiorecorder
