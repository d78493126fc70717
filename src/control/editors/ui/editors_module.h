// The module "controleditors_ui": offers the Find Control dialog, the MIDI
// Devices window, the shortcut and activator editors and the Shortcut
// Templates window to the Settings window through its catalog slots, and
// opens them by window id ("findControl", "midiDevices", "shortcutEditor",
// "activatorEditor", "shortcutTemplates"; the editors then edit a new
// record).
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::controleditors {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::controleditors
