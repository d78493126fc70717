// The module "scripteditor_ui": offers the script editor to the Settings
// window through its catalog slot and opens it for a new script by the
// window id "scriptEditor".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::scripteditor {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::scripteditor
