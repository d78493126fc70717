/*
 * Registers the placeholder source type and the function that builds a template, so the engine
 * knows both from start-up on; shutdown does nothing.
 */
#include "workspace/templates/templates_module.h"

#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "state/input_state.h"
#include "workspace/templates/placeholder.h"
#include "workspace/templates/production_templates.h"

namespace brv::workspace::templates {

void init(ModuleContext& context) {
  context.sourceTypes.add(placeholderType());
  context.addFunctions("Workspace", {quickSetupFunction()});
}

void shutdown() {}

}  // namespace brv::workspace::templates
