/*
 * Links other features to the data source registry. A fed source is either appended to the store
 * and applied, or edited in place and given its tables through storeTables. Notes are asked of the
 * type's provider at each call and are not kept, so they show its present state.
 */
#include "titles/datasources/data_source_services.h"

#include <map>
#include <set>

#include "app/store.h"
#include "titles/datasources/data_sources.h"

namespace brv {
namespace {

std::map<std::string, FedSourceNoteProvider>& providers() {
  static std::map<std::string, FedSourceNoteProvider> map;
  return map;
}

}  // namespace

void setFedSourceNote(const std::string& type, FedSourceNoteProvider provider) {
  providers()[type] = std::move(provider);
}

FedSourceNote fedSourceNote(const DataSource& source) {
  const auto it = providers().find(source.type);
  // A type registered with an empty provider counts as one without a note.
  return it != providers().end() && it->second ? it->second(source.id) : FedSourceNote{};
}

bool keepTextOnEmpty(const DataSource& source, const std::string& column) {
  const FedSourceNote note = fedSourceNote(source);
  return note.keepOnEmpty && note.keepOnEmpty(column);
}

void feedDataSource(const std::string& id, const std::string& type, const std::string& name,
                    std::vector<DataTable> tables) {
  auto& registry = datasources::DataSources::instance();
  Store& store = Store::get();
  bool known = false;
  for (const DataSource& s : store.production.dataSources) known = known || s.id == id;
  if (!known) {
    DataSource fresh;
    fresh.id = id;
    fresh.type = type;
    fresh.name = name;
    fresh.tables = std::move(tables);
    // A fed source has nothing to reload: its feeder publishes new tables.
    fresh.updateMs = 0;
    store.update([&fresh](ProductionState& p) { p.dataSources.push_back(std::move(fresh)); }, true);
  } else {
    // The interval is set to 0 here too, so an existing source that used to reload stops doing so
    // at the next reconcile. An empty name leaves the present one.
    registry.edit(id, [&](DataSource& s) {
      s.type = type;
      s.updateMs = 0;
      if (!name.empty()) s.name = name;
    }, false);
    // storeTables ends in apply itself, so this branch returns before the call below.
    registry.storeTables(id, std::move(tables), false);
    return;
  }
  registry.apply(id);
}

void refreshDataSourcesOfInput(const std::string& inputKey) {
  Store& store = Store::get();
  // Ids are gathered before any refresh, because a local load completes at once and can change the
  // store being walked. The set also keeps a source bound twice from being refreshed twice.
  std::set<std::string> ids;
  if (const InputState* in = std::as_const(store).input(inputKey); in && in->gt)
    for (const TitleField& f : in->gt->fields)
      if (f.dataSource && !f.dataSource->id.empty()) ids.insert(f.dataSource->id);
  // The closing bar keeps input "in1" from matching the keys of "in10".
  const std::string prefix = "bind|" + inputKey + "|";
  for (const DataSource& s : store.production.dataSources) {
    if (!s.options.is_object()) continue;
    for (const auto& [key, value] : s.options.items())
      if (key.starts_with(prefix)) ids.insert(s.id);
  }
  auto& registry = datasources::DataSources::instance();
  for (const std::string& id : ids) registry.refresh(id);
}

}  // namespace brv
