/*
 * Registers the presentation card menus when the module starts, handing over the context's input
 * list.
 */
#include "sources/presentation/ui/presentation_ui_module.h"

#include "engine/module.h"
#include "sources/presentation/ui/presentation_menus.h"

namespace brv::presentation {

void initUi(ModuleContext& context) { registerPresentationMenus(context.inputList()); }

void shutdownUi() {}

}  // namespace brv::presentation
