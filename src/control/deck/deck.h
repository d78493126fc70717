// The button deck: pages of programmable buttons. A button shows a label
// and colours, can show the program/preview tally of an input and light up
// while part of the production is active; pressing it runs a list of named
// functions with waits between them.
//
// `Deck` is the process-wide model. It keeps the deck in the settings blob
// "deck", repairs what it reads, follows the settings when another writer
// changes the blob, presses buttons and derives what a button shows. The
// windows and the web routes change `data` in place and then call `save`.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace brv {

class Engine;
struct InputState;

// One step of a button: a named function with its Input and Value, run
// `delay` milliseconds after the step before it (0 or less: at once).
struct DeckAction {
  std::string function;  // empty: runs nothing, its wait still counts
  std::string input;
  std::string value;
  int delay = 0;

  bool operator==(const DeckAction&) const = default;
};

struct DeckButton {
  std::string label;  // UTF-8; may hold line feeds, "{title}" and "{number}"
  std::string bg = "#293038";
  std::string fg = "#FFFFFF";
  std::string lit;  // empty: derived from bg
  std::vector<DeckAction> actions;
  std::string tally;       // input reference whose tally the button shows
  std::string state;       // id of a row of deckStates(); empty: never lit
  std::string stateInput;  // narrows the state
  int fontSize = 0;        // label pixel size; 0 = automatic

  // No label and no actions.
  bool empty() const { return label.empty() && actions.empty(); }
  bool operator==(const DeckButton&) const = default;
};

struct DeckPage {
  std::string name = "Page 1";
  int rows = 3;
  int cols = 6;
  std::vector<DeckButton> buttons;  // row-major: index = row * cols + column

  bool operator==(const DeckPage&) const = default;
};

struct DeckData {
  std::vector<DeckPage> pages;
  int page = 0;  // current page, from 0
  bool onTop = false;

  bool operator==(const DeckData&) const = default;
};

void to_json(nlohmann::json& j, const DeckAction& a);
void from_json(const nlohmann::json& j, DeckAction& a);
void to_json(nlohmann::json& j, const DeckButton& b);
void from_json(const nlohmann::json& j, DeckButton& b);
void to_json(nlohmann::json& j, const DeckPage& p);
void from_json(const nlohmann::json& j, DeckPage& p);
void to_json(nlohmann::json& j, const DeckData& d);
void from_json(const nlohmann::json& j, DeckData& d);

// The states a button can light on, (id, display name), in the order the
// button editor offers them.
const std::vector<std::pair<std::string, std::string>>& deckStates();
// True for the states that read an input (ids beginning with "Input").
bool deckStateNeedsInput(const std::string& id);

// Runs `fn` once after `ms` milliseconds on the GUI thread; tests install a
// virtual clock in its place.
using DeckTimerFactory = std::function<void(int ms, std::function<void()> fn)>;

class Deck : public QObject {
  Q_OBJECT

 public:
  // Created on first use, parented to the application object.
  static Deck& get();

  DeckData data;
  std::string lastJson;  // compact text of the deck as last loaded or stored by itself
  std::uint64_t rev = 1;

  // Start-up: loads the deck and follows the settings from then on.
  // `engine` runs the buttons' functions and gives the tally.
  void init(Engine& engine);
  // Stops following the settings and forgets the engine.
  void shutdown();
  Engine* engine() const { return engine_; }

  void load();
  void save();
  // The repair pass: page limits, button counts, names, the current page.
  void normalise(DeckData& d) const;
  void setPage(int index);
  // The page at the index clamped into the pages (repairs an empty deck).
  DeckPage& page(int index);
  DeckButton* button(int page, int index);

  // ---- pressing ----
  // Runs the button's actions; the errors of the actions before the first
  // wait, or "No such button".
  std::vector<std::string> press(int page, int index);
  // Runs `actions` from `first`, waiting where an action asks; errors
  // before the first wait go to `errors`, later ones (or all, without a
  // list) to toasts naming `label`.
  void runFrom(std::vector<DeckAction> actions, std::size_t first, QString label,
               std::vector<std::string>* errors, bool startNow);

  // ---- what a button shows ----
  QString label(const DeckButton& b) const;
  // The label as UTF-8. `tallyInput`, when given, is the button's tally
  // reference already resolved, so the label does not resolve it again.
  std::string labelText(const DeckButton& b, const InputState* const* tallyInput = nullptr) const;
  int tally(const DeckButton& b) const;  // 0 none, 1 program, 2 preview
  // The input a reference names (null when empty or unknown), and the
  // tally of an input (0 for null).
  const InputState* resolveReference(const std::string& reference) const;
  int tallyOf(const InputState* input) const;
  bool lit(const DeckButton& b) const;
  QColor litColour(const DeckButton& b) const;

  // ---- documents of the web deck ----
  nlohmann::json configJson() const;
  nlohmann::json stateJson(int index) const;
  // The compact text of stateJson(index), written without building the
  // document (web decks poll it several times a second).
  std::string stateText(int index) const;

  // Waits of runs go through this; an empty factory restores the timers
  // of the application object.
  static void setTimerFactory(DeckTimerFactory factory);
  // Shows a runner's message; tests record it. Empty: a toast of 2500 ms.
  static void setNotifier(std::function<void(const QString&)> notify);

  // The compact JSON text the deck compares and stores.
  static std::string compact(const nlohmann::json& j);

 Q_SIGNALS:
  void changed();
  void pressed(int page, int index);

 private:
  Deck();
  void reload();

  Engine* engine_ = nullptr;
  QMetaObject::Connection settingsConnection_;
};

}  // namespace brv
