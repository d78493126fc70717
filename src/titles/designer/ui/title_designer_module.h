// The module "titledesigner_ui": the window id "titleDesigner" and the
// harness's "__TitleDesignerGrab".
#pragma once

namespace brv {
struct ModuleContext;

namespace titledesigner {

void init(ModuleContext& context);
void shutdown();

}  // namespace titledesigner
}  // namespace brv
