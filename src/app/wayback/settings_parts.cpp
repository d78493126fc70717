#include "app/wayback/settings_parts.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <map>

#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "state/json_map.h"

namespace brv {

using nlohmann::json;

namespace {

const char* const kDocuments = kWaybackSettingsDocuments;

struct RemoteCounter {
  std::string what;
  WaybackRemoteBytes count;
};

std::map<std::string, RemoteCounter>& remoteCounters() {
  static std::map<std::string, RemoteCounter> counters;
  return counters;
}

std::shared_ptr<WaybackPiece> pieceOf(json value) {
  auto piece = std::make_shared<WaybackPiece>();
  piece->value = std::make_shared<const json>(std::move(value));
  return piece;
}

std::string escaped(const std::string& key);

// At most the length of `value`'s compact text, counted until it reaches
// `enough`: each string's bytes and quotes, each key's and its colon, each
// comma and bracket, a digit per number (escapes and longer numbers only
// add), so that telling a long member from a short one reads as far as
// `enough` and does not write the text of a long one.
std::size_t textAtLeast(const json& value, std::size_t enough) {
  switch (value.type()) {
    case json::value_t::string:
      return value.get_ref<const std::string&>().size() + 2;
    case json::value_t::array: {
      std::size_t n = 2 + (value.empty() ? 0 : value.size() - 1);
      for (const json& item : value) {
        if (n >= enough) break;
        n += textAtLeast(item, enough - n);
      }
      return n;
    }
    case json::value_t::object: {
      std::size_t n = 2 + (value.empty() ? 0 : value.size() - 1);
      for (auto it = value.begin(); it != value.end() && n < enough; ++it)
        n += it.key().size() + 3 + textAtLeast(it.value(), enough - n);
      return n;
    }
    case json::value_t::null:
    case json::value_t::boolean:
      return 4;
    default:
      return 1;
  }
}

// Whether `value`'s compact text is at least `bytes` long.
bool textIsLong(const json& value, std::size_t bytes) {
  return textAtLeast(value, bytes) >= bytes || dumpJson(value, -1).size() >= bytes;
}

// Whether `pointer` lies under `parent` ("/a/b/3" under "/a/b").
bool under(const std::string& pointer, const std::string& parent) {
  return pointer.size() > parent.size() && pointer.compare(0, parent.size(), parent) == 0 &&
         pointer[parent.size()] == '/';
}

// What of an item of a long list the module's counter says remote callers
// made: the item alone in a document of the list's shape.
std::int64_t remoteBytesOfItem(const std::string& documentPointer, const std::string& listKey,
                               const json& item) {
  const auto counter = remoteCounters().find(documentPointer);
  if (counter == remoteCounters().end()) return 0;
  json alone = json::array({item});
  if (listKey.empty()) return counter->second.count(alone);
  json doc = json::object();
  doc[listKey] = std::move(alone);
  return counter->second.count(doc);
}

// The long items of the list `list` at `pointer` (in the document at
// `documentPointer`, its member `listKey`, empty when the document is the
// list), each cut out into a part of its own and left as null in the
// record: a change to one item costs that item. An item equal to one the
// last cut held under the list, at its place or another (an item inserted
// before it), shares that one's part.
void cutItems(json& list, const std::string& pointer, const std::string& documentPointer,
              const std::string& listKey, const WaybackSettings* last, WaybackSettings& out) {
  std::vector<const WaybackSettingsDocument*> held;
  if (last)
    for (const WaybackSettingsDocument& document : last->documents)
      if (under(document.pointer, pointer) && document.piece && document.piece->value)
        held.push_back(&document);
  for (std::size_t i = 0; i < list.size(); ++i) {
    json& item = list[i];
    if (!item.is_object() && !item.is_array() && !item.is_string()) continue;
    if (!textIsLong(item, kWaybackSettingsItemBytes)) continue;
    WaybackSettingsDocument document;
    document.pointer = pointer + "/" + std::to_string(i);
    const WaybackSettingsDocument* same = nullptr;
    for (const WaybackSettingsDocument* h : held)
      if (h->pointer == document.pointer && *h->piece->value == item) same = h;
    for (std::size_t k = 0; !same && k < held.size(); ++k)
      if (*held[k]->piece->value == item) same = held[k];
    if (same) {
      document.piece = same->piece;
      document.remoteBytes = same->remoteBytes;
    } else {
      document.remoteBytes = remoteBytesOfItem(documentPointer, listKey, item);
      document.piece = pieceOf(std::move(item));
    }
    item = nullptr;
    out.documents.push_back(std::move(document));
  }
}

// Cuts the member `key` of `parent` out into parts when it is long: each
// long item of its long lists a part of its own, and what is left of it a
// part when it is still long; a part `last` holds for the same place and
// the same value is shared (taken as the same, unread, when `lastIsSame`).
void cutMember(json& parent, const std::string& key, const std::string& pointer,
               const WaybackSettings* last, bool lastIsSame, WaybackSettings& out,
               const json* lastMember = nullptr) {
  json& member = parent[key];
  if (!member.is_object() && !member.is_array()) return;
  // A member equal to the one the last cut was made of is cut as that one
  // was, without measuring or comparing its items again: a change of one
  // document costs that document, not the settings' every long member.
  if (last && (lastIsSame || (lastMember && *lastMember == member))) {
    // The parts the last cut made of it, and the record's placeholders.
    bool whole = false;
    for (const WaybackSettingsDocument& held : last->documents)
      if (held.pointer == pointer || under(held.pointer, pointer)) {
        out.documents.push_back(held);
        if (held.pointer == pointer) {
          whole = true;
        } else if (!whole) {
          try {
            member[json::json_pointer(held.pointer.substr(pointer.size()))] = nullptr;
          } catch (const std::exception&) {
          }
        }
      }
    if (whole) member = member.is_array() ? json::array() : json::object();
    return;
  }
  // Measured before it is compared: a short member stays in the record.
  if (!textIsLong(member, kWaybackSettingsPartBytes)) return;
  // Its long lists, item by item.
  if (member.is_array()) {
    cutItems(member, pointer, pointer, {}, last, out);
  } else {
    for (auto& [name, value] : member.items())
      if (value.is_array() && textIsLong(value, kWaybackSettingsPartBytes))
        cutItems(value, pointer + "/" + escaped(name), pointer, name, last, out);
  }
  // What is left of it stays in the record while short.
  if (!textIsLong(member, kWaybackSettingsPartBytes)) return;
  if (last)
    for (const WaybackSettingsDocument& held : last->documents)
      if (held.pointer == pointer && held.piece && held.piece->value &&
          *held.piece->value == member) {
        out.documents.push_back(held);
        member = member.is_array() ? json::array() : json::object();
        return;
      }
  WaybackSettingsDocument document;
  document.pointer = pointer;
  if (const auto counter = remoteCounters().find(pointer); counter != remoteCounters().end())
    document.remoteBytes = counter->second.count(member);
  const bool array = member.is_array();
  document.piece = pieceOf(std::move(member));
  out.documents.push_back(std::move(document));
  // A placeholder of the same type keeps the record's shape.
  member = array ? json::array() : json::object();
}

std::string escaped(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

}  // namespace

void setWaybackRemoteBytes(const std::string& pointer, std::string what,
                           WaybackRemoteBytes counter) {
  if (counter)
    remoteCounters()[pointer] = {std::move(what), std::move(counter)};
  else
    remoteCounters().erase(pointer);
}

std::int64_t WaybackSettings::remoteBytes() const {
  std::int64_t total = 0;
  for (const WaybackSettingsDocument& document : documents) total += document.remoteBytes;
  return total;
}

std::string WaybackSettings::remoteWhat() const {
  std::string what;
  for (const WaybackSettingsDocument& document : documents) {
    if (document.remoteBytes == 0) continue;
    // An item's counter is its document's.
    auto counter = remoteCounters().end();
    for (auto it = remoteCounters().begin(); it != remoteCounters().end(); ++it)
      if (it->first == document.pointer || under(document.pointer, it->first)) counter = it;
    if (counter == remoteCounters().end()) continue;
    if (what.find(counter->second.what) != std::string::npos) continue;
    if (!what.empty()) what += ", ";
    what += counter->second.what;
  }
  return what;
}

std::shared_ptr<WaybackSettings> cutWaybackSettings(json record, std::vector<std::string> secrets,
                                                    const WaybackSettings* last, bool lastIsSame,
                                                    const json* lastExt) {
  auto out = std::make_shared<WaybackSettings>();
  out->secrets = std::move(secrets);
  if (record.is_object() && record.contains("document") && record["document"].is_object()) {
    json& doc = record["document"];
    for (auto& [key, value] : doc.items()) {
      if (key == "ext") continue;
      cutMember(doc, key, "/document/" + escaped(key), last, lastIsSame, *out);
    }
    if (const auto ext = doc.find("ext"); ext != doc.end() && ext->is_object())
      for (auto& [key, value] : ext->items()) {
        const json* before = nullptr;
        if (lastExt && lastExt->is_object())
          if (const auto it = lastExt->find(key); it != lastExt->end()) before = &*it;
        cutMember(*ext, key, "/document/ext/" + escaped(key), last, lastIsSame, *out, before);
      }
  }
  out->record = pieceOf(std::move(record));
  return out;
}

bool putWaybackSettings(const WaybackSettings& settings, WaybackStore& store, json& manifest,
                        QString* why) {
  if (!settings.record || !putWaybackPiece(*settings.record, store, why)) return false;
  manifest["settings"] = settings.record->hash.get();
  if (settings.documents.empty()) return true;
  json documents = json::object();
  for (const WaybackSettingsDocument& document : settings.documents) {
    if (!putWaybackPiece(*document.piece, store, why)) return false;
    documents[document.pointer] = document.piece->hash.get();
  }
  manifest[kDocuments] = std::move(documents);
  return true;
}

std::optional<json> readWaybackSettings(
    const json& manifest, const std::function<std::optional<json>(const json& hash)>& part) {
  const auto at = manifest.find("settings");
  if (at == manifest.end()) return std::nullopt;
  std::optional<json> record = part(*at);
  if (!record || !record->is_object()) return std::nullopt;
  const auto documents = manifest.find(kDocuments);
  if (documents == manifest.end()) return record;
  if (!documents->is_object()) return std::nullopt;
  for (const auto& [pointer, hash] : documents->items()) {
    // Only a member the record holds, under its document.
    if (pointer.rfind("/document/", 0) != 0) return std::nullopt;
    try {
      const json::json_pointer where(pointer);
      if (!record->contains(where)) return std::nullopt;
      std::optional<json> value = part(hash);
      if (!value) return std::nullopt;
      (*record)[where] = std::move(*value);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return record;
}

std::vector<std::string> waybackSettingsPartsOf(const json& manifest) {
  std::vector<std::string> parts;
  if (!manifest.is_object()) return parts;
  if (const auto it = manifest.find("settings"); it != manifest.end() && it->is_string())
    parts.push_back(it->get<std::string>());
  if (const auto it = manifest.find(kDocuments); it != manifest.end() && it->is_object())
    for (const auto& [pointer, hash] : it->items())
      if (hash.is_string()) parts.push_back(hash.get<std::string>());
  return parts;
}

std::vector<std::pair<std::string, std::int64_t>> waybackSettingsWeighed(
    const WaybackSettings& settings, const WaybackStore& store) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  const auto weigh = [&](WaybackPiece& piece) {
    std::string hash = piece.hash.get();
    if (!hash.empty() && store.knows(hash)) {
      out.emplace_back(std::move(hash), 0);
      return;
    }
    const QByteArray text = QByteArray::fromStdString(dumpJson(*piece.value, -1));
    if (hash.empty()) {
      hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString();
      piece.hash.set(hash);
    }
    out.emplace_back(std::move(hash), text.size());
  };
  if (settings.record) weigh(*settings.record);
  for (const WaybackSettingsDocument& document : settings.documents) weigh(*document.piece);
  return out;
}

}  // namespace brv
