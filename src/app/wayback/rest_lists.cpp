/*
 * Puts one list item together from its head and its tables' rows, matched by position, and gives
 * up the whole item at the first part that cannot be read or does not fit.
 */
#include "app/wayback/rest_lists.h"

namespace brv {

using nlohmann::json;

std::optional<json> waybackRestItemOf(const json& parts,
                                      const std::function<std::optional<json>(const json&)>& part) {
  if (!parts.is_array() || parts.empty()) return std::nullopt;
  std::optional<json> item = part(parts[0]);
  if (!item || !item->is_object()) return std::nullopt;
  // A head alone is returned as read, without a look at its tables.
  if (parts.size() == 1) return item;
  const auto tables = item->find("tables");
  // The head takes the first place, so parts[t] fills table t - 1: three parts need exactly two
  // tables.
  if (tables == item->end() || !tables->is_array() || tables->size() != parts.size() - 1)
    return std::nullopt;
  for (std::size_t t = 1; t < parts.size(); ++t) {
    if (!(*tables)[t - 1].is_object()) return std::nullopt;
    if (parts[t].is_array()) {
      // The table's rows in chunks, in their order.
      json rows = json::array();
      // Chunks [a, b] and [c] give rows [a, b, c]; an empty list of chunks gives an empty table.
      for (const json& chunk : parts[t]) {
        std::optional<json> some = part(chunk);
        if (!some || !some->is_array()) return std::nullopt;
        for (json& row : *some) rows.push_back(std::move(row));
      }
      (*tables)[t - 1]["rows"] = std::move(rows);
      continue;
    }
    std::optional<json> rows = part(parts[t]);
    if (!rows || !rows->is_array()) return std::nullopt;
    (*tables)[t - 1]["rows"] = std::move(*rows);
  }
  return item;
}

std::string waybackRestItemWords(const std::string& member, std::size_t n) {
  // Any other list keeps its member name as the words.
  const std::string what = member == "dataSources" ? "data source"
                           : member == "playLists" ? "play list"
                                                   : member;
  return what + " " + std::to_string(n);
}

}  // namespace brv
