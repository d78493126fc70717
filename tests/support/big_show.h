// A 20 MB show as an operator's long production has it: 90 inputs and a
// rundown of 50,000 rows in the show module's blob; and a data source of
// many rows.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "state/production_state.h"

namespace brv::test {

inline constexpr int kBigShowRows = 50000;

inline ProductionState twentyMegabyteShow() {
  ProductionState p;
  for (int i = 0; i < 90; ++i) {
    InputState in;
    in.key = "show-" + std::to_string(i);
    in.number = i + 1;
    in.title = "show colour " + std::to_string(i);
    in.type = "Colour";
    p.inputs.push_back(std::move(in));
  }
  nlohmann::json segments = nlohmann::json::array();
  const std::string notes(300, 'n');
  for (int i = 0; i < kBigShowRows; ++i) {
    const std::string n = std::to_string(i);
    segments.push_back(
        {{"id", "show-" + n},
         {"name", "Segment " + n + " of the show"},
         {"notes", notes},
         {"input", std::to_string(i % 90 + 1)},
         {"transition", "Fade"},
         {"steps", nlohmann::json::array({{{"function", "SetText"}, {"value", "Row " + n}}})}});
  }
  p.ext.set("rundown", {{"title", "The show"}, {"segments", std::move(segments)}});
  return p;
}

// A data source as a results feed has it: one table of `rows` rows of
// four cells, about 100 bytes a row, each cell naming `round`, so that a
// reload with another round is all new rows.
inline DataSource rowsSource(const std::string& id, int rows, int round) {
  DataSource source;
  source.id = id;
  source.name = "results " + id;
  source.type = "CSV";
  DataTable table;
  table.name = "Sheet1";
  table.columns = {"name", "club", "time", "note"};
  for (int r = 0; r < rows; ++r) {
    const std::string n = std::to_string(r) + "-" + std::to_string(round);
    table.rows.push_back({"runner " + n, "club of " + n, "00:" + n, std::string(50, 'x')});
  }
  source.tables.push_back(std::move(table));
  return source;
}

}  // namespace brv::test
