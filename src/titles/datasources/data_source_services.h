// What other features use of the data sources: feeding tables they produced
// themselves, notes about fed sources, and reloading the sources a title
// input is bound to. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "state/production_records.h"

namespace brv {

// What a feeding feature says about one of its sources.
struct FedSourceNote {
  std::string text;         // a line about the source's state
  bool attention = false;   // the line calls for the operator's attention
  std::string actionLabel;  // caption of a button that remedies the state
  std::function<void()> action;
  // True when an empty cell of that column leaves a bound text in place.
  std::function<bool(const std::string&)> keepOnEmpty;
};

using FedSourceNoteProvider = std::function<FedSourceNote(const std::string& id)>;

// Registers (or replaces) the note provider of a source type.
void setFedSourceNote(const std::string& type, FedSourceNoteProvider provider);
// The note of a source: its type's provider called with its id, or empty.
FedSourceNote fedSourceNote(const DataSource& source);
bool keepTextOnEmpty(const DataSource& source, const std::string& column);

// Publishes tables into the source `id`: a new source (unsaved, never
// reloaded) or an update of the existing one (no unsaved mark); then the
// bound fields follow.
void feedDataSource(const std::string& id, const std::string& type, const std::string& name,
                    std::vector<DataTable> tables);
// Reloads every source the title input is bound to (field or option
// bindings), in ascending id order.
void refreshDataSourcesOfInput(const std::string& inputKey);

}  // namespace brv
