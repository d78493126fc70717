/*
 * Registers the layout functions under "Layouts" at start, and at shutdown drops running morphs
 * without settling their layers.
 */
#include "workspace/layouts/layouts_module.h"

#include "engine/module.h"
#include "workspace/layouts/layout_functions.h"
#include "workspace/layouts/morph.h"

namespace brv::workspace::layouts {

void init(ModuleContext& context) {
  context.addFunctions("Layouts", layoutFunctions());
}

void shutdown() {
  stopMorphs();
}

}  // namespace brv::workspace::layouts
