#include "app/remote_import.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "state/input_origin.h"

namespace brv {

namespace {

template <class Item>
void markNew(std::vector<Item>& imported, const std::vector<Item>& current, CallOrigin author) {
  for (Item& item : imported)
    if (std::find(current.begin(), current.end(), item) == current.end()) item.origin = author;
}

// Alike but for the id and the author.
template <class Item>
bool sameItem(Item a, const Item& b) {
  a.id = b.id;
  a.origin = b.origin;
  return a == b;
}

// The operator's items of `current`, then what `imported` holds besides
// them; how many of the operator's `imported` lacked.
template <class Item>
int keepOperators(std::vector<Item>& imported, const std::vector<Item>& current) {
  std::vector<Item> out;
  int kept = 0;
  for (const Item& item : current) {
    if (item.origin.remote()) continue;
    out.push_back(item);
    if (std::none_of(imported.begin(), imported.end(),
                     [&item](const Item& i) { return sameItem(i, item); }))
      ++kept;
  }
  const std::size_t operators = out.size();
  for (Item& item : imported)
    if (std::none_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(operators),
                     [&item](const Item& o) { return sameItem(item, o); }))
      out.push_back(std::move(item));
  imported = std::move(out);
  return kept;
}

std::map<std::string, ProductionMarker>& productionMarkers() {
  static std::map<std::string, ProductionMarker> markers;
  return markers;
}

}  // namespace

QStringList keepFromRemoteImport(AppSettings& imported, const AppSettings& current,
                                 CallOrigin author) {
  if (!author.remote()) author = CallOrigin::Remote;
  QStringList notes;
  const bool folders = imported.recording.folder != current.recording.folder ||
                       imported.ziredAvazoz.folder != current.ziredAvazoz.folder ||
                       imported.vst.folders != current.vst.folders ||
                       imported.ffmpegPath != current.ffmpegPath;
  imported.recording.folder = current.recording.folder;
  imported.ziredAvazoz.folder = current.ziredAvazoz.folder;
  imported.vst.folders = current.vst.folders;
  imported.ffmpegPath = current.ffmpegPath;
  if (folders)
    notes << QStringLiteral(
        "The recording and output folders were kept: the import came from a remote caller");
  if (!(imported.web == current.web)) {
    // Ports, passwords, LAN-only and the allow lists stay.
    imported.web = current.web;
    notes << QStringLiteral(
        "The web and TCP control settings were kept: the import came from a remote caller");
  }
  markNew(imported.shortcuts, current.shortcuts, author);
  markNew(imported.activators, current.activators, author);
  markNew(imported.scripts, current.scripts, author);
  return notes;
}

QStringList keepOperatorsControls(AppSettings& imported, const AppSettings& current) {
  QStringList notes;
  const auto note = [&notes](int kept, const char* kind) {
    if (kept > 0)
      notes << QStringLiteral(
                   "%1 %2 of the operator were kept: a remote caller replaces only the %2 remote "
                   "callers made")
                   .arg(kept)
                   .arg(QLatin1String(kind));
  };
  note(keepOperators(imported.shortcuts, current.shortcuts), "shortcuts");
  note(keepOperators(imported.activators, current.activators), "activators");
  note(keepOperators(imported.scripts, current.scripts), "scripts");
  return notes;
}

namespace {

// Whether an input already carries `author` (a remote caller) in each
// place markWith marks.
bool markedAs(const InputState& input, CallOrigin author) {
  // The stored text itself, as setInputOrigin writes it.
  const auto& params = input.source.params;
  if (!params || !params->is_object()) return false;
  const auto stored = params->find("origin");
  if (stored == params->end() || !stored->is_string() ||
      stored->get_ref<const std::string&>() != author.name())
    return false;
  for (const InputTrigger& trigger : input.triggers)
    if (trigger.origin.surface() != author.surface()) return false;
  if (input.gt)
    for (const TitleField& field : input.gt->fields)
      if (field.origin.surface() != author.surface()) return false;
  return true;
}

void markWith(ProductionState& production, CallOrigin author,
              const std::map<std::string, ProductionMarker>* markers) {
  if (!author.remote()) author = CallOrigin::Remote;
  for (DataSource& source : production.dataSources) source.origin = author;
  for (std::size_t i = 0; i < production.inputs.size(); ++i) {
    // An input marked so already is not reached for writing, which would
    // give it a new revision for nothing (a show marked where it was read).
    if (markedAs(std::as_const(production.inputs)[i], author)) continue;
    InputState& input = production.inputs[i];
    setInputOrigin(input.source, author);
    for (InputTrigger& trigger : input.triggers) trigger.origin = author;
    // The pictures its titles name are the caller's too.
    if (input.gt)
      for (TitleField& field : input.gt->fields) field.origin = author;
  }
  if (markers)
    for (const auto& [name, marker] : *markers) marker(production, author);
}

}  // namespace

void markRemoteProduction(ProductionState& production, CallOrigin author) {
  markWith(production, author, &productionMarkers());
}

void markRemoteProductionBesideMarkers(ProductionState& production, CallOrigin author) {
  markWith(production, author, nullptr);
}

ProductionMarker remoteProductionMarkingNow() {
  return [markers = productionMarkers()](ProductionState& production, CallOrigin author) {
    markWith(production, author, &markers);
  };
}

void addProductionMarker(const std::string& name, ProductionMarker marker) {
  productionMarkers()[name] = std::move(marker);
}

void removeProductionMarker(const std::string& name) { productionMarkers().erase(name); }

namespace {

// The list of items `key` names in `blob` (the blob itself for an empty
// key), null when there is none.
template <typename Blob>
Blob* itemList(Blob& blob, const char* key) {
  if (!*key) return blob.is_array() ? &blob : nullptr;
  if (!blob.is_object()) return nullptr;
  const auto member = blob.find(key);
  return member != blob.end() && member->is_array() ? &*member : nullptr;
}

}  // namespace

void markBlobItems(ProductionState& production, const char* blob, const char* key,
                   CallOrigin author) {
  // An item marked so already (a show read ahead was marked on that
  // thread) is left as it is, without a new text for each of thousands; a
  // list whose items are all marked is not written at all.
  const std::string_view name = author.name();
  const auto marked = [name](const json& item) {
    if (!item.is_object()) return true;
    const auto origin = item.find("origin");
    return origin != item.end() && origin->is_string() &&
           origin->get_ref<const std::string&>() == name;
  };
  const auto found = production.ext.find(blob);
  if (found == production.ext.end()) return;
  const json* seen = itemList(*found, key);
  if (!seen || std::all_of(seen->begin(), seen->end(), marked)) return;
  json* list = itemList(production.ext.write(blob), key);
  for (json& item : *list)
    if (!marked(item)) item["origin"] = std::string(name);
}

}  // namespace brv
