// Tally and activator values as the control API reports them.
//
// The function engine owns the tally sets and the activator values and
// announces changes through its `tallyChanged` and `acts` signals. Until it
// offers them for reading, the control API reads the tally from the
// production's preview and program selection, and keeps the last value the
// engine announced for each activator.
#pragma once

#include <QObject>
#include <map>
#include <optional>
#include <string>

namespace brv {
struct ProductionState;
}

namespace brv::net {

// 1 when the input is on air, else 2 when it is in preview, else 0.
int tallyOf(const ProductionState& production, const std::string& key);

// The tally text of a production: tallyOf of each input in list order.
std::string tallyText(const ProductionState& production);

// The last value the engine announced for each activator (name and index).
class ActivatorValues : public QObject {
 public:
  // The process-wide table; following the engine from its first use.
  static ActivatorValues& get();

  // The value of the activator, or no value when none was announced or the
  // last one was empty.
  std::optional<std::string> value(const std::string& name, int index) const;

 private:
  ActivatorValues();
  void onActs(const QString& name, int index, const QString& value);

  std::map<std::string, std::string> values_;  // "name|index" -> value
};

}  // namespace brv::net
