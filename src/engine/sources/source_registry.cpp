#include "engine/sources/source_registry.h"

#include "engine/sources/source.h"
#include "state/input_state.h"

namespace brv {

std::map<std::string, SourceFactory>& SourceRegistry::map() {
  static std::map<std::string, SourceFactory> factories;
  return factories;
}

void SourceRegistry::add(const std::string& type, SourceFactory factory) {
  map()[type] = std::move(factory);
}

const SourceFactory* SourceRegistry::find(const std::string& type) {
  auto& factories = map();
  auto it = factories.find(type);
  return it == factories.end() || !it->second ? nullptr : &it->second;
}

namespace {
SourceFactory& builtIn() {
  static SourceFactory factory;
  return factory;
}
}  // namespace

void SourceRegistry::setBuiltIn(SourceFactory factory) { builtIn() = std::move(factory); }

std::unique_ptr<Source> SourceRegistry::build(const InputState& input) {
  if (const SourceFactory* factory = find(input.type))
    if (std::unique_ptr<Source> source = (*factory)(input)) return source;
  if (const SourceFactory& fallback = builtIn()) return fallback(input);
  return nullptr;
}

void SourceDeleter::operator()(Source* source) const noexcept { delete source; }

}  // namespace brv
