#include "app/wayback/settings_parts.h"

#include <QByteArray>
#include <QCryptographicHash>

#include "app/wayback/show_parts.h"
#include "app/wayback/store.h"
#include "state/json_map.h"

namespace brv {

using nlohmann::json;

namespace {

const char* const kDocuments = kWaybackSettingsDocuments;

std::shared_ptr<WaybackPiece> pieceOf(json value) {
  auto piece = std::make_shared<WaybackPiece>();
  piece->value = std::make_shared<const json>(std::move(value));
  return piece;
}

// Cuts the member `key` of `parent` out into a part when it is long,
// sharing the part `last` holds for `pointer` when it holds the same.
void cutMember(json& parent, const std::string& key, const std::string& pointer,
               const WaybackSettings* last, WaybackSettings& out) {
  json& member = parent[key];
  if (!member.is_object() && !member.is_array()) return;
  // Measured before it is compared: a short member stays in the record.
  if (dumpJson(member, -1).size() < kWaybackSettingsPartBytes) return;
  std::shared_ptr<WaybackPiece> piece;
  if (last)
    for (const auto& [at, held] : last->documents)
      if (at == pointer && held && held->value && *held->value == member) {
        piece = held;
        break;
      }
  const bool array = member.is_array();
  if (!piece) piece = pieceOf(std::move(member));
  out.documents.emplace_back(pointer, std::move(piece));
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

std::shared_ptr<WaybackSettings> cutWaybackSettings(json record, std::vector<std::string> secrets,
                                                    const WaybackSettings* last) {
  auto out = std::make_shared<WaybackSettings>();
  out->secrets = std::move(secrets);
  if (record.is_object() && record.contains("document") && record["document"].is_object()) {
    json& doc = record["document"];
    for (auto& [key, value] : doc.items()) {
      if (key == "ext") continue;
      cutMember(doc, key, "/document/" + escaped(key), last, *out);
    }
    if (const auto ext = doc.find("ext"); ext != doc.end() && ext->is_object())
      for (auto& [key, value] : ext->items())
        cutMember(*ext, key, "/document/ext/" + escaped(key), last, *out);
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
  for (const auto& [pointer, piece] : settings.documents) {
    if (!putWaybackPiece(*piece, store, why)) return false;
    documents[pointer] = piece->hash.get();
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
  for (const auto& [pointer, piece] : settings.documents) weigh(*piece);
  return out;
}

}  // namespace brv
