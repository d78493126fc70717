/*
 * Keeps presets as compact JSON strings in the title state and converts them to and from list
 * summaries and files. Import picks a JSON or a line-based reader and brings both to that same
 * string form; export parses the strings again to write one array. JSON errors travel as
 * exceptions inside the readers and become an error text at the public import function.
 */
#include "titles/editor/title_presets.h"
#include "state/json_reader.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>

#include "state/json_map.h"

namespace brv::titleedit {
namespace {

std::string compact(const json& value) { return value.dump(); }

// A preset object of a JSON object: strings stay, other values become
// their compact JSON text.
json presetObject(const json& object) {
  // {"Score": 3} becomes {"Score": "3"}, and a nested list or object becomes its JSON text, so the
  // values of the result are all strings.
  json out = json::object();
  for (auto it = object.begin(); it != object.end(); ++it)
    out[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
  return out;
}

// A document of the file, or its error thrown.
json parsed(const std::string& text) {
  json out;
  std::string error;
  // The exception ends the import of the whole file; readPresetFile catches it.
  if (!brv::readJson(text, out, &error)) throw std::runtime_error(error);
  return out;
}

std::vector<std::string> jsonPresets(const std::string& text) {
  const json root = parsed(text);
  json items = json::array();
  if (root.is_array()) {
    items = root;
  } else if (root.is_object()) {
    // An object without "presets" is accepted and gives an empty list, not an error.
    if (root.contains("presets")) items = root.at("presets");
  } else {
    throw std::runtime_error("the file holds neither a list nor an object");
  }
  std::vector<json> elements;
  if (items.is_array() || items.is_object()) {
    // Iterating over an object visits its values, so presets stored under names are read too and
    // the names are dropped.
    for (const json& element : items) elements.push_back(element);
  } else if (!items.is_null()) {
    elements.push_back(items);
  }
  std::vector<std::string> presets;
  // A string element is parsed as JSON text in its own right, and one bad string fails the file.
  // Numbers, booleans, nulls and nested lists are passed over.
  for (const json& element : elements) {
    if (element.is_object())
      presets.push_back(compact(presetObject(element)));
    else if (element.is_string())
      presets.push_back(compact(parsed(element.get<std::string>())));
  }
  return presets;
}

std::vector<std::string> textPresets(const QString& text, const std::vector<std::string>& names) {
  std::vector<std::string> presets;
  static const QRegularExpression lineBreak("\r?\n");
  static const QRegularExpression separator("[,\t]");
  for (const QString& line : text.split(lineBreak)) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList parts = line.split(separator);
    json object = json::object();
    // Values go to fields by position: "Anna,Guest" for the fields Name and Role gives
    // {"Name":"Anna","Role":"Guest"}. Surplus values are dropped, and fields without a value get
    // no key.
    for (std::size_t i = 0; i < names.size() && i < std::size_t(parts.size()); ++i)
      object[names[i]] = parts[int(i)].trimmed().toStdString();
    presets.push_back(compact(object));
  }
  return presets;
}

}  // namespace

QString presetSummary(const std::string& preset, int index) {
  const QString fallback = QString("Preset %1").arg(index + 1);
  const json parsed = brv::readJson(preset);
  if (parsed.is_discarded()) return preset.empty() ? fallback : QString::fromStdString(preset);
  QStringList taken;
  const auto visit = [&](const json& value) {
    if (taken.size() >= 2 || !value.is_string()) return;
    const QString text = QString::fromStdString(value.get<std::string>());
    // Texts that look like colours or paths say little in a list, so they don't count towards the
    // two.
    if (text.isEmpty() || text.startsWith('#') || text.contains('/') || text.contains('\\')) return;
    taken << text.simplified();
  };
  if (parsed.is_object()) {
    // The map holds pointers into `parsed`, which must stay alive and unchanged until the loop is
    // done.
    std::map<std::string, const json*> sorted;  // by field name
    for (auto it = parsed.begin(); it != parsed.end(); ++it) sorted[it.key()] = &*it;
    for (const auto& [name, value] : sorted) visit(*value);
  } else if (parsed.is_array()) {
    for (const json& value : parsed) visit(value);
  } else {
    visit(parsed);
  }
  return taken.isEmpty() ? fallback : taken.join(" | ");
}

void addPreset(TitleState& gt) {
  json object = json::object();  // keys come out sorted
  // When two fields share a name, the later one's value is kept.
  for (const TitleField& field : gt.fields) object[field.name] = field.value;
  gt.presets.push_back(compact(object));
  gt.selectedPreset = int(gt.presets.size()) - 1;
}

void removePreset(TitleState& gt) {
  if (gt.presets.empty()) return;
  // The stored selection may be out of range, so it is clamped before erasing. Removing the last
  // of three presets moves the selection from 2 to 1; removing an earlier one keeps the index,
  // which then means the next preset.
  const int i = std::clamp(gt.selectedPreset, 0, int(gt.presets.size()) - 1);
  gt.presets.erase(gt.presets.begin() + i);
  gt.selectedPreset = gt.presets.empty() ? 0 : std::min(i, int(gt.presets.size()) - 1);
}

std::optional<std::vector<std::string>> readPresetFile(const QByteArray& bytes, const QString& path,
                                                      const std::vector<std::string>& textFields,
                                                      QString* error) {
  const QString text = QString::fromUtf8(bytes);
  const QString trimmed = text.trimmed();
  // The content counts as well as the name: a ".txt" file that starts with "[" is read as JSON.
  const bool isJson = path.endsWith(".json", Qt::CaseInsensitive) || trimmed.startsWith('[') ||
                      trimmed.startsWith('{');
  if (!isJson) return textPresets(text, textFields);
  try {
    return jsonPresets(text.toStdString());
  } catch (const std::exception& e) {
    // `error` may be null; the caller then learns of the failure from nullopt alone.
    if (error) *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

QByteArray presetFileBytes(const std::vector<std::string>& presets) {
  json array = json::array();
  for (const std::string& preset : presets) {
    json parsed = brv::readJson(preset);
    // A preset that doesn't parse is exported as a plain JSON string, so its text isn't lost.
    array.push_back(parsed.is_discarded() ? json(preset) : parsed);
  }
  return QByteArray::fromStdString(array.dump(2));
}

}  // namespace brv::titleedit
