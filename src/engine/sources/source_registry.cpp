/*
 * Keeps source types by name and builds inputs' sources from them, while flags and locations go to
 * the shared input-type table.
 */
#include "engine/sources/source_registry.h"

#include "engine/sources/source.h"
#include "state/input_state.h"

namespace brv {

void SourceRegistry::add(SourceType type) {
  if (type.caps) defineInputType(type.name, *type.caps);
  if (type.location != InputLocation::Undeclared) defineInputLocation(type.name, type.location);
  std::string name = type.name;
  types_[std::move(name)] = std::move(type);
}

void SourceRegistry::remove(const std::string& name) { types_.erase(name); }

// The pointer stays valid until the name is removed; adding the name again overwrites the
// descriptor it points to.
const SourceType* SourceRegistry::find(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

std::unique_ptr<Source> SourceRegistry::build(const InputState& input) const {
  if (const SourceType* type = find(input.type); type && type->factory)
    if (std::unique_ptr<Source> source = type->factory(input)) return source;
  // Calling an empty std::function would throw, so no fallback gives null.
  return fallback_ ? fallback_(input) : nullptr;
}

// Source's virtual destructor runs the derived one.
void SourceDeleter::operator()(Source* source) const noexcept { delete source; }

}  // namespace brv
