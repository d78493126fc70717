// The module "titleeditor_ui": the Title Editor behind the catalog's
// openTitleEditor slot, the window id "titleEditor" and the harness's
// "__TitleEditorGrab".
#pragma once

namespace brv {
struct ModuleContext;

namespace titleeditor {

void init(ModuleContext& context);
void shutdown();

}  // namespace titleeditor
}  // namespace brv
