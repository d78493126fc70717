// The way back's store: a state that cannot be read whole, read with what
// it holds (the rest of the store is in wayback_store.cpp). The state's manifest is
// mended in memory: each part that cannot be read is replaced by the part
// of the same thing in another state of the same show (show_identity.h),
// else by a placeholder or left out, and the mended manifest is then read
// as any other.
#include <QDateTime>
#include <algorithm>
#include <set>
#include <utility>

#include "app/preset_document.h"
#include "app/wayback/rest_lists.h"
#include "app/wayback/settings_parts.h"
#include "app/wayback/show_identity.h"
#include "app/wayback/wayback_store.h"
#include "state/input_state.h"
#include "state/json_reader.h"
#include "state/production_state.h"

namespace brv {

using nlohmann::json;

namespace {

// The [key, name] of input `index` of `manifest`; empty strings when its
// manifest says none (a state kept before the labels were).
std::pair<std::string, std::string> labelOf(const json& manifest, std::size_t index) {
  const auto labels = manifest.find("labels");
  if (labels == manifest.end() || !labels->is_array() || index >= labels->size()) return {};
  const json& label = (*labels)[index];
  if (!label.is_array() || label.size() != 2 || !label[0].is_string() || !label[1].is_string())
    return {};
  return {label[0].get<std::string>(), label[1].get<std::string>()};
}

std::string inputName(std::size_t index, const std::string& title) {
  std::string name = "input " + std::to_string(index + 1);
  if (!title.empty()) name += " (" + title + ")";
  return name;
}

// An input the operator can see in place of one that cannot be read: its
// key, so that what refers to it still finds it, and its name with a note.
json placeholderInput(std::size_t index, const std::string& key, const std::string& title) {
  InputState in;
  in.key = key.empty() ? "unreadable-" + std::to_string(index + 1) : key;
  in.title =
      (title.empty() ? "Input " + std::to_string(index + 1) : title) + " (could not be read)";
  in.type = "Colour";
  in.source.colour = "#000000";
  json j;
  to_json(j, in);
  return j;
}

}  // namespace

std::optional<WaybackStore::Salvaged> WaybackStore::readWithWhatHolds(
    const QString& name, const std::vector<QString>& donors) const {
  std::lock_guard lock(lock_);
  std::optional<json> own = manifestOf(name);
  if (!own) return std::nullopt;
  json m = std::move(*own);
  Salvaged out;
  // Every part read here, by its name: the mended manifest is read from
  // them, each file read once.
  std::map<std::string, json> read;
  // A part that every state names is looked for in each: what did not
  // read is not read again.
  std::set<std::string> unreadable;
  const auto readable = [this, &read, &unreadable](const json& hash) -> const json* {
    if (!hash.is_string()) return nullptr;
    const std::string h = hash.get<std::string>();
    if (const auto it = read.find(h); it != read.end()) return &it->second;
    if (unreadable.contains(h)) return nullptr;
    const std::optional<QByteArray> bytes = readPart(h);
    json value;
    if (!bytes || !readJson(bytes->toStdString(), value)) {
      unreadable.insert(h);
      return nullptr;
    }
    return &read.emplace(h, std::move(value)).first->second;
  };
  // The other states' manifests, newest first, read once each and only
  // once a part is missing: those of the same show, which alone mend the
  // show (two shows made from one template share their inputs' keys), and
  // all of them, whose settings serve as well as this state's.
  std::vector<json> others;
  std::vector<const json*> sameShow;
  bool othersRead = false;
  const auto readOthers = [&] {
    if (othersRead) return;
    othersRead = true;
    for (const QString& donor : donors)
      if (donor != name)
        if (std::optional<json> d = manifestOf(donor); d && d->is_object())
          others.push_back(std::move(*d));
    for (const json& d : others)
      if (waybackSameShow(m, d)) sameShow.push_back(&d);
  };
  const auto otherStates = [&]() -> const std::vector<json>& {
    readOthers();
    return others;
  };
  const auto statesOfTheShow = [&]() -> const std::vector<const json*>& {
    readOthers();
    return sameShow;
  };
  // A value of the placeholders' own, named apart from every part's hash.
  int placeholders = 0;
  const auto inlineValue = [&read, &placeholders](json value) {
    const std::string key = "placeholder-" + std::to_string(placeholders++);
    read[key] = std::move(value);
    return key;
  };

  // The show's record: any other state's serves.
  {
    const json* rest = readable(m.value("rest", json()));
    if (!rest || !rest->is_object() || !rest->contains("state")) {
      bool found = false;
      for (const json* d : statesOfTheShow()) {
        const json* r = readable(d->value("rest", json()));
        if (r && r->is_object() && r->contains("state") && (*r)["state"].is_object()) {
          m["rest"] = (*d)["rest"];
          found = true;
          break;
        }
      }
      if (found) {
        out.taken.push_back("the show's record");
      } else {
        json empty = presetDocumentJson(ProductionState(), true, QDateTime::currentDateTimeUtc());
        empty["state"]["inputs"] = json::array();
        empty["state"]["ext"] = json::object();
        empty.erase("saved");
        m["rest"] = inlineValue(std::move(empty));
        out.missing.push_back("the show's record");
      }
    }
  }

  // Each input: the input of the same key in another state, else a
  // placeholder.
  if (const auto in = m.find("inputs"); in != m.end() && in->is_array()) {
    for (std::size_t i = 0; i < in->size(); ++i) {
      const json* input = readable((*in)[i]);
      if (input && input->is_object()) continue;
      const auto [key, title] = labelOf(m, i);
      const std::string what = inputName(i, title);
      std::optional<json> found;
      std::string foundTitle;
      if (!key.empty())
        for (const json* d : statesOfTheShow()) {
          const auto theirs = d->find("inputs");
          if (theirs == d->end() || !theirs->is_array()) continue;
          for (std::size_t j = 0; j < theirs->size() && !found; ++j) {
            if (labelOf(*d, j).first != key) continue;
            const json* other = readable((*theirs)[j]);
            if (!other || !other->is_object()) continue;
            found = (*theirs)[j];
            foundTitle = labelOf(*d, j).second;
          }
          if (found) break;
        }
      if (found) {
        (*in)[i] = *found;
        // What is on air is the older version: its name, when it had
        // another then.
        out.taken.push_back(!foundTitle.empty() && foundTitle != title
                                ? what + " as it was before, named \"" + foundTitle + "\""
                                : what);
      } else {
        (*in)[i] = inlineValue(placeholderInput(i, key, title));
        out.missing.push_back(what);
      }
    }
  } else {
    m["inputs"] = json::array();
  }

  // Each module's data: the same module's in another state when it reads
  // whole there, else what of it reads (its rows that cannot be read left
  // out), else nothing of it.
  const auto wholeEntry = [&readable](const json& entry) {
    if (!entry.is_object()) return false;
    if (const auto p = entry.find("part"); p != entry.end() && !readable(*p)) return false;
    if (const auto c = entry.find("chunks"); c != entry.end()) {
      if (!c->is_array()) return false;
      for (const json& h : *c) {
        const json* chunk = readable(h);
        if (!chunk || !chunk->is_array()) return false;
      }
    }
    return entry.contains("part") || entry.contains("chunks");
  };
  if (const auto ext = m.find("ext"); ext != m.end() && ext->is_object()) {
    std::vector<std::string> gone;
    for (auto& [key, entry] : ext->items()) {
      if (wholeEntry(entry)) continue;
      const std::string what = "the \"" + key + "\" data";
      bool found = false;
      for (const json* d : statesOfTheShow()) {
        const auto theirs = d->find("ext");
        if (theirs == d->end() || !theirs->is_object() || !theirs->contains(key)) continue;
        if (wholeEntry((*theirs)[key])) {
          entry = (*theirs)[key];
          found = true;
          break;
        }
      }
      if (found) {
        out.taken.push_back(what);
        continue;
      }
      const bool ownPart = entry.is_object() && entry.contains("part");
      const json* whole = ownPart ? readable(entry["part"]) : nullptr;
      const bool needsWhole = entry.is_object() && entry.contains("rows");
      if (!entry.is_object() || (ownPart && !whole) || (!ownPart && needsWhole) ||
          (whole && needsWhole && !whole->is_object())) {
        gone.push_back(key);
        out.missing.push_back(what);
        continue;
      }
      if (const auto c = entry.find("chunks"); c != entry.end() && c->is_array()) {
        json kept = json::array();
        const std::size_t chunks = c->size();
        for (std::size_t k = 0; k < chunks; ++k) {
          const json* chunk = readable((*c)[k]);
          if (chunk && chunk->is_array()) {
            kept.push_back((*c)[k]);
            continue;
          }
          out.missing.push_back("rows " + std::to_string(k + 1) + " of " + std::to_string(chunks) +
                                " of " + what);
        }
        entry["chunks"] = std::move(kept);
      }
    }
    for (const std::string& key : gone) ext->erase(key);
  } else {
    m["ext"] = json::object();
  }

  // Each item of the rest's long lists: the same item of another state of
  // the show when it reads whole there, else it is left out.
  if (const auto lists = m.find(kWaybackRestLists); lists != m.end() && lists->is_object()) {
    const auto readOf = [&readable](const json& hash) -> std::optional<json> {
      if (const json* value = readable(hash)) return *value;
      return std::nullopt;
    };
    for (auto& [member, items] : lists->items()) {
      if (!items.is_array()) {
        items = json::array();
        continue;
      }
      json kept = json::array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (waybackRestItemOf(items[i], readOf)) {
          kept.push_back(items[i]);
          continue;
        }
        const std::string what = waybackRestItemWords(member, i + 1);
        const json* found = nullptr;
        for (const json* d : statesOfTheShow()) {
          const auto theirs = d->find(kWaybackRestLists);
          if (theirs == d->end() || !theirs->is_object()) continue;
          const auto list = theirs->find(member);
          if (list == theirs->end() || !list->is_array() || i >= list->size()) continue;
          if (waybackRestItemOf((*list)[i], readOf)) {
            found = &(*list)[i];
            break;
          }
        }
        if (found) {
          kept.push_back(*found);
          out.taken.push_back(what);
        } else {
          out.missing.push_back(what);
        }
      }
      items = std::move(kept);
    }
  }

  // The settings, their record and documents together: another state's,
  // else none (the settings file's stay).
  if (m.contains("settings")) {
    const auto readOf = [&readable](const json& hash) -> std::optional<json> {
      if (const json* value = readable(hash)) return *value;
      return std::nullopt;
    };
    if (!readWaybackSettings(m, readOf)) {
      const json* found = nullptr;
      for (const json& d : otherStates())
        if (d.contains("settings") && readWaybackSettings(d, readOf)) {
          found = &d;
          break;
        }
      m.erase("settings");
      m.erase(kWaybackSettingsDocuments);
      if (found) {
        m["settings"] = (*found)["settings"];
        if (found->contains(kWaybackSettingsDocuments))
          m[kWaybackSettingsDocuments] = (*found)[kWaybackSettingsDocuments];
        out.taken.push_back("the settings");
      } else {
        out.missing.push_back("the settings");
      }
    }
  }

  // Nothing of the show could be read: there is nothing to open.
  const std::size_t inputs = m["inputs"].size();
  const std::size_t lost = static_cast<std::size_t>(
      std::count_if(out.missing.begin(), out.missing.end(),
                    [](const std::string& what) { return what.rfind("input ", 0) == 0; }));
  const bool recordLost =
      std::find(out.missing.begin(), out.missing.end(), "the show's record") != out.missing.end();
  if (recordLost && lost == inputs && m["ext"].empty()) return std::nullopt;
  std::optional<json> doc = documentOf(m, read);
  if (!doc) return std::nullopt;
  out.document = std::move(*doc);
  return out;
}

}  // namespace brv
