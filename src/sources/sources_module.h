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
// Gives the built-in media and list kinds their sources.
void registerMediaSources();
// Gives the photos, camera, desktop and audio input kinds their sources.
void registerCaptureSources();

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::sources
