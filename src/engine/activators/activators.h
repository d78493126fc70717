// Activator feedback: the state of the production as short texts per event
// name and input number, for controllers with lights and displays. The frame
// loop updates the table every second frame; each update announces a changed
// tally text (Engine::tallyChanged), then every new or changed value in key
// order (Engine::activatorChanged).
//
// GUI thread only.
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace brv {

class Store;
class Switcher;
struct ActivatorLayout;

class Activators {
 public:
  // Who hears the announcements (the engine's `tallyChanged` and
  // `activatorChanged`).
  struct Listeners {
    std::function<void(const QString& tally)> tallyChanged;
    std::function<void(const QString& event, int input, const QString& value)> activatorChanged;
  };

  Activators(Store& store, const Switcher& switcher);
  ~Activators();

  // Rebuilds the table and announces the differences.
  void update();
  // The value of an event for an input number (0 for the global events);
  // empty when there is none.
  std::string value(const std::string& name, int number) const;
  // How many values the table holds.
  std::size_t size() const { return values_.size(); }
  // The tally text last announced.
  const std::string& lastTally() const { return lastTally_; }
  // Forgets the table and the tally text: the next update announces all.
  void reset();
  // Sets one value without announcing it (a value of an event the table
  // does not compute yet; tests).
  void setValue(const std::string& name, int number, std::string value);
  void setListeners(Listeners listeners) { listeners_ = std::move(listeners); }

 private:
  Store& store_;
  const Switcher& switcher_;
  Listeners listeners_;
  std::string lastTally_;
  // The values of the last update, keyed "<event>|<number>".
  std::map<std::string, std::string> values_;
  // The table's keys in key order with the values last announced, kept
  // while the input numbers and the Mix inputs stay the same.
  std::shared_ptr<ActivatorLayout> layout_;
};

}  // namespace brv
