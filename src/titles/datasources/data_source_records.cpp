/*
 * Builds and rewrites DataSource records as plain values; only the one-argument newDataSource
 * reads the store. An import starts each record from newDataSource and reads the file's element
 * over it, checking against a list that grows as it goes. The editor save and Match Names meet at
 * the "bind|" option keys: the first carries stored ones through a save, the second proposes new
 * ones in the shape bindingKey gives.
 */
#include "titles/datasources/data_source_records.h"
#include "state/json_reader.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "app/store.h"
#include "titles/datasources/table_shaping.h"
#include "state/defaults.h"
#include "state/input_state.h"

namespace brv::datasources {
namespace {

// The form in which column and field names are compared: " Team " and "team" are equal.
QString folded(const std::string& text) { return QString::fromStdString(text).trimmed().toLower(); }

bool nameTaken(const std::vector<DataSource>& existing, const QString& name) {
  return std::any_of(existing.begin(), existing.end(), [&](const DataSource& s) {
    return QString::fromStdString(s.name).compare(name, Qt::CaseInsensitive) == 0;
  });
}

}  // namespace

DataSource newDataSource(const std::string& type, const std::vector<DataSource>& existing) {
  DataSource r;
  r.id = uid();
  r.type = type;
  const QString base = QString::fromStdString(type);
  QString name = base;
  // Numbering starts at 2 and takes the first free number: with "RSS" and "rss 2" present, the new
  // name is "RSS 3".
  for (int n = 2; nameTaken(existing, name); ++n) name = QString("%1 %2").arg(base).arg(n);
  r.name = name.toStdString();
  if (type == "Excel/CSV")
    r.options = json{{"delimiter", ","}, {"header", true}};
  else if (type == "XML")
    r.options = json{{"xpath", "/*/*"}};
  else if (type == "JSON")
    r.options = json{{"path", ""}};
  else
    r.options = json::object();
  // The two types compared here reload every 30 seconds, the others every second; the "||" binds
  // before the "?".
  r.updateMs = type == "Google Sheets" || type == "RSS" ? 30000 : 1000;
  r.autoNextSeconds = 5;
  r.loop = false;
  return r;
}

DataSource newDataSource(const std::string& type) {
  return newDataSource(type, Store::get().production.dataSources);
}

void mergeEditedSource(DataSource& stored, const DataSource& edited, bool loaded,
                       std::vector<DataTable> tables) {
  // The stored bindings are set aside before the options are replaced below, otherwise the save
  // would lose them.
  json bindings = json::object();
  if (stored.options.is_object())
    for (const auto& [key, value] : stored.options.items())
      if (key.starts_with("bind|")) bindings[key] = value;
  stored.name = edited.name;
  stored.url = edited.url;
  stored.updateMs = edited.updateMs;
  stored.options = edited.options.is_object() ? edited.options : json::object();
  // Written after the edit's options, so for the same key the stored binding wins over the copy
  // the editor held.
  for (const auto& [key, value] : bindings.items()) stored.options[key] = value;
  if (!loaded) return;
  stored.tables = std::move(tables);
  const int count = static_cast<int>(stored.tables.size());
  // An empty list is handled apart because std::clamp needs its upper bound not to lie below the
  // lower one. With two tables left, an index of 4 becomes 1.
  stored.selectedTable = count == 0 ? 0 : std::clamp(stored.selectedTable, 0, count - 1);
}

QByteArray exportDataSources(const std::vector<DataSource>& sources) {
  json list = json::array();
  // Taken by value, so clearing the tables touches only the copy that is written out.
  for (DataSource s : sources) {
    s.tables.clear();
    list.push_back(s);
  }
  // nlohmann's objects keep their members in ascending key order.
  const json doc{{"format", "Brivane-datasources"}, {"version", BRV_VERSION}, {"dataSources", list}};
  return QByteArray::fromStdString(doc.dump(2) + "\n");
}

ImportResult importDataSources(const QByteArray& document, const std::vector<DataSource>& existing) {
  ImportResult result;
  json doc;
  std::string error;
  if (!brv::readJson(std::string_view(document.constData(), static_cast<size_t>(document.size())), doc, &error)) {
    result.error = QString::fromStdString(error);
    return result;
  }
  // An object without "dataSources" leaves this list empty, so the import succeeds and adds
  // nothing.
  json list = json::array();
  if (doc.is_array())
    list = doc;
  else if (doc.is_object() && doc.contains("dataSources"))
    list = doc["dataSources"];
  if (!list.is_array()) {
    result.error = "\"dataSources\" is not a list";
    return result;
  }
  // Grows with each accepted record, so that two records of one file with the same id are told
  // apart as well.
  std::vector<DataSource> all = existing;
  const QStringList& types = dataSourceTypes();
  for (const json& element : list) {
    if (!element.is_object()) continue;
    const auto type = element.find("type");
    if (type == element.end() || !type->is_string() ||
        !types.contains(QString::fromStdString(type->get<std::string>())))
      continue;
    DataSource r = newDataSource(type->get<std::string>(), all);
    // Kept aside because reading the element can overwrite the id; it is the replacement when the
    // file's id is empty or taken.
    const std::string fresh = r.id;
    from_json(element, r);
    r.type = type->get<std::string>();
    r.tables.clear();
    if (!r.options.is_object()) r.options = json::object();
    const bool taken = std::any_of(all.begin(), all.end(), [&](const DataSource& s) { return s.id == r.id; });
    if (r.id.empty() || taken) r.id = fresh;
    all.push_back(r);
    result.added.push_back(std::move(r));
  }
  return result;
}

// For input "in1" and field "Name" the key is "bind|in1|Name". DataSources::apply cuts it at the
// first bar after the prefix, so a field name may hold a bar but an input key may not.
std::string bindingKey(const std::string& inputKey, const std::string& field) {
  return "bind|" + inputKey + "|" + field;
}

std::vector<std::pair<std::string, std::string>> matchNames(const DataSource& source,
                                                            const std::vector<InputState>& inputs) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // No valid selected table means no columns to match, hence no pairs.
  if (source.selectedTable < 0 || source.selectedTable >= static_cast<int>(source.tables.size()))
    return pairs;
  std::map<QString, std::string> columns;
  for (const std::string& column : source.tables[source.selectedTable].columns)
    columns[folded(column)] = column;  // a later column of the same form wins
  const bool objectOptions = source.options.is_object();
  for (const InputState& input : inputs) {
    if (input.type != "Title" || !input.gt) continue;
    for (const TitleField& field : input.gt->fields) {
      if (field.type == "Color") continue;
      const std::string key = bindingKey(input.key, field.name);
      // A field that already has a binding keeps it, whatever column it names.
      if (objectOptions && source.options.contains(key)) continue;
      std::string name = field.name;
      const size_t dot = name.rfind('.');
      // Cuts only the last part: "Name.Text" becomes "Name" and "a.b.c" becomes "a.b". A dot in
      // first place is no cut, so ".Text" stays whole rather than becoming empty.
      if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
      const auto it = columns.find(folded(name));
      if (it != columns.end()) pairs.emplace_back(key, it->second);
    }
  }
  return pairs;
}

}  // namespace brv::datasources
