// The rest's long lists in a state's manifest. The show's rest (all but its
// inputs and module blobs) keeps its data sources and play lists apart from
// its record, each item as parts of its own (app/wayback/show_parts.h): the
// manifest's member kWaybackRestLists names, for each list, each item's
// parts, its head (the item without its tables' rows) first, then each of
// its tables' rows, as the names of its chunks of rows:
//   "restLists": {"dataSources": [[head, [rows, rows], [rows]], ...],
//                 "playLists": [[head], ...]}
// A state of an earlier build names each table's rows as one part (a name
// where the chunks' list stands), and reads as it did.
// The record holds neither list. A state written before the lists were kept
// apart has no such member: its record holds them, and reads as it did.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brv {

inline constexpr const char* kWaybackRestLists = "restLists";

// The item `parts` names (an array of part names, as above), put together
// from the parts `part` reads; nullopt when one cannot be read or does not
// fit the head (a table's rows where its head has no such table).
std::optional<nlohmann::json> waybackRestItemOf(
    const nlohmann::json& parts,
    const std::function<std::optional<nlohmann::json>(const nlohmann::json&)>& part);

// The item `n` (from 1) of the list `member`, in words: "data source 2".
std::string waybackRestItemWords(const std::string& member, std::size_t n);

}  // namespace brv
