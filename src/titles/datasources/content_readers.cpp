/*
 * Turns JSON or plain text into tables of strings, counting rows and cells against a TableBudget
 * as they grow. For JSON, readJson follows the "path" option to one value, flattenJson decides
 * which parts of it become tables, and jsonTable builds each by having walk fill a map per row,
 * then padding all rows to the same columns.
 */
#include "titles/datasources/content_readers.h"
#include "state/json_reader.h"

#include <QRegularExpression>
#include <map>
#include <unordered_set>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "titles/datasources/table_shaping.h"

namespace brv::datasources {
namespace {

using nlohmann::json;

// One line without indentation; invalid UTF-8 is replaced, where dump's default would throw.
std::string compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Nesting deeper than this is refused rather than walked on the stack.
constexpr int kMaxDepth = 256;

// The columns of a flattened table, in first-seen order.
struct Columns {
  // `names` keeps the order and `known` answers whether a column exists; both must gain a column
  // together. The budget belongs to jsonTable.
  std::vector<std::string> names;
  std::unordered_set<std::string> known;
  TableBudget* budget;
};

// {"a": {"b": 1}, "c": [2]} gives "a.b" = "1" and "c" = "[2]": only objects are descended into,
// arrays stay as text. A null still claims its column, with empty text. Should two paths spell the
// same column, the later value replaces the earlier.
void walk(const json& value, const std::string& prefix, std::map<std::string, std::string>& row,
          Columns& columns, int depth = 0) {
  if (value.is_object()) {
    if (depth > kMaxDepth) throw std::runtime_error("JSON nested too deeply");
    for (const auto& [key, member] : value.items())
      walk(member, prefix.empty() ? key : prefix + "." + key, row, columns, depth + 1);
    return;
  }
  const std::string column = prefix.empty() ? "value" : prefix;
  std::string text;
  if (value.is_string())
    text = value.get<std::string>();
  else if (!value.is_null())
    text = compact(value);
  if (columns.known.insert(column).second) {
    columns.budget->addCell(column.size());
    columns.names.push_back(column);
  }
  columns.budget->addCell(text.size());
  row[column] = std::move(text);
}

DataTable jsonTable(const std::string& name, const json& elements) {
  DataTable table;
  table.name = name;
  std::vector<std::map<std::string, std::string>> maps;
  TableBudget budget;
  Columns columns{{}, {}, &budget};
  for (const json& element : elements) {
    budget.addRow();
    maps.emplace_back();
    walk(element, "", maps.back(), columns);
  }
  table.columns = std::move(columns.names);
  // Padding makes every row as wide as the widest: count it before building.
  TableBudget padded;
  // A thousand rows with one distinct key each hold a thousand values but pad out to a million
  // cells, which the first budget never saw.
  for (std::size_t r = 0; r < maps.size(); ++r)
    for (std::size_t c = 0; c < table.columns.size(); ++c) padded.addCell(0);
  for (const auto& map : maps) {
    std::vector<std::string> row;
    row.reserve(table.columns.size());
    for (const std::string& column : table.columns) {
      const auto it = map.find(column);
      row.push_back(it == map.end() ? std::string() : it->second);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Once an object has an array member, its other members are left out. With none, the object itself
// becomes a single row.
std::vector<DataTable> flattenJson(const json& value) {
  if (value.is_object()) {
    std::vector<DataTable> tables;
    for (const auto& [key, member] : value.items())
      if (member.is_array()) tables.push_back(jsonTable(key, member));
    if (tables.empty()) tables.push_back(jsonTable("Table1", json::array({value})));
    return tables;
  }
  if (value.is_array()) return {jsonTable("Table1", value)};
  DataTable table;
  table.name = "Table1";
  table.columns = {"value"};
  table.rows = {{value.is_string() ? value.get<std::string>() : compact(value)}};
  return {table};
}

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<DataTable> readJson(const DataSource& source, const QByteArray& content) {
  std::string_view bytes(content.constData(), static_cast<size_t>(content.size()));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  json root;
  std::string error;
  if (!brv::readJson(bytes, root, &error)) throw std::runtime_error(error);
  const std::string path = optionText(source, "path", "");
  // Walks by pointer into `root`, so no part is copied; `null` is static to give a failed path
  // something to point at.
  const json* at = &root;
  static const json null;
  if (!path.empty()) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // "items.0" gives the pieces "items" and "0", which pick the first element of that array. In
    // an object, "0" is looked up as a key.
    while (start < path.size()) {
      const size_t dot = path.find('.', start);
      pieces.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    for (const std::string& piece : pieces) {
      if (at->is_object() && at->contains(piece)) {
        at = &(*at)[piece];
      } else if (at->is_array() && allDigits(piece) && std::stoull(piece) < at->size()) {
        at = &(*at)[std::stoull(piece)];
      } else {
        // A path that leads nowhere is no error: it yields one "value" cell with the text "null".
        at = &null;
        break;
      }
    }
  }
  return flattenJson(*at);
}

// Trimming only decides whether a line is blank; kept lines retain their spaces.
DataTable readText(const QString& text) {
  static const QRegularExpression lineBreak("\r?\n");
  DataTable table;
  table.name = "Lines";
  table.columns = {"Text"};
  TableBudget budget;
  for (const QString& line : text.split(lineBreak))
    if (!line.trimmed().isEmpty()) {
      budget.addRow();
      budget.addCell(static_cast<std::size_t>(line.size()));
      table.rows.push_back({line.toStdString()});
    }
  return table;
}

DataTable chatTable() {
  DataTable table;
  table.name = "Chat";
  table.columns = {"Name", "Message"};
  return table;
}

}  // namespace brv::datasources
