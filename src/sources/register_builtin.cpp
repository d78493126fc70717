// Attaches the built-in source types to the engine's source registry: each
// type name gets the built-in factory, and the built-in rules answer for
// every input that no registered factory made a source for.
#include "app/registries/menu_sources.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/inputs/remote_source_checks.h"
#include "engine/module.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "sources/base/builtin_rule.h"
#include "sources/base/builtin_types.h"
#include "sources/capture/capture_test_operations.h"
#include "sources/capture/desktop_source.h"
#include "sources/media/media_address.h"
#include "sources/media/media_source.h"
#include "sources/sources_module.h"
#include "state/test_hooks.h"

namespace brv::sources {

void registerBuiltInSources(SourceRegistry& registry) {
  for (const char* name : builtInTypes())
    if (!registry.find(name)) registry.add({name, std::nullopt, &buildBuiltInSource});
  registry.setFallback(&buildBuiltInSource);
  registerMediaSources();
  registerCaptureSources();
}

void init(ModuleContext& context) {
  registerBuiltInSources(context.sourceTypes);
  // A remote caller's stream is a network stream; its files are the file
  // policy's, and protocols that wrap others (concat, subfile, crypto,
  // hls, data) would reach files around it.
  addRemoteSourceCheck("Stream", [](const InputSource& source) -> std::optional<std::string> {
    const std::string url = source.url.value_or("");
    if (url.empty() || isLocalAddress(url) || isNetworkStreamAddress(url)) return std::nullopt;
    return "Unable to open " + url + ": a remote caller's stream needs a network address";
  });
  capture::registerTestOperations();
  // Scripts read how many frame slots a media input's decoder was late for
  // (an input key, number or title; -1 for an input without a media file).
  Engine* engine = &context.engine;
  TestHooks::add("decoderLateSlots", [engine](const std::string& reference) {
    const InputState* input = std::as_const(Store::get()).resolve(reference);
    const auto* media =
        input ? dynamic_cast<const MediaSource*>(engine->sources().source(input->key)) : nullptr;
    return std::to_string(media ? media->decoderLateSlots() : -1);
  });
  // ... and how many frames of its sound came too late and were thrown away.
  TestHooks::add("lateAudioFrames", [engine](const std::string& reference) {
    const InputState* input = std::as_const(Store::get()).resolve(reference);
    const auto* media =
        input ? dynamic_cast<const MediaSource*>(engine->sources().source(input->key)) : nullptr;
    return std::to_string(media ? media->lateAudioFrames() : -1);
  });
  MenuSources::captureTargets() = [](std::string* error) {
    std::vector<CaptureTarget> out;
    for (const DesktopTarget& t : listDesktopTargets(error))
      out.push_back({t.id, t.name, t.isWindow});
    return out;
  };
}

void shutdown() { removeRemoteSourceCheck("Stream"); }

}  // namespace brv::sources
