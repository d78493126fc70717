// The module "sources": the built-in source types.
#pragma once

namespace brv {
class SourceRegistry;
struct ModuleContext;
}  // namespace brv

namespace brv::sources {

// Gives every built-in type name without a factory the built-in one, and
// makes the built-in rules the registry's fallback.
void registerBuiltInSources(SourceRegistry& registry);

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::sources
