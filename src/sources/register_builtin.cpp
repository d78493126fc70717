// Attaches the built-in source types to the engine's source registry: each
// type name gets the built-in factory, and the built-in rules answer for
// every input that no registered factory made a source for.
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "sources/base/builtin_rule.h"
#include "sources/base/builtin_types.h"
#include "state/module_registry.h"

BRV_REGISTER_MODULE(5, sources);

static void brv_module_init_sources() {
  using namespace brv;
  for (const BuiltInType& type : builtInTypes())
    if (!SourceRegistry::find(type.name)) SourceRegistry::add(type.name, &buildBuiltInSource);
  SourceRegistry::setBuiltIn(&buildBuiltInSource);
}
