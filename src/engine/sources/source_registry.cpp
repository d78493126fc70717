#include "engine/sources/source_registry.h"

#include "engine/sources/source.h"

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

void SourceDeleter::operator()(Source* source) const noexcept { delete source; }

}  // namespace brv
