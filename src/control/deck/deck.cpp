// The deck model: its records in JSON, the repair pass, and how the deck is
// stored in and reloaded from the settings blob "deck".
#include "control/deck/deck.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/module_ext.h"
#include "app/store.h"
#include "state/json_map.h"

namespace brv {

using nlohmann::json;

// Converts the deck between its records and JSON, and keeps `data` in step with the settings blob.
// Text read from the blob passes through readDeck and normalise before it replaces `data`; edits
// made in place go out through save, which repairs them first. lastJson holds the compact text of
// the current deck, and reload compares against it to tell the deck's own writes from foreign
// ones. For that to work, lastJson has to be updated before each write to the settings.
void to_json(json& j, const DeckAction& a) {
  j = json{{"function", a.function}, {"input", a.input}, {"value", a.value}, {"delay", a.delay}};
}

void from_json(const json& j, DeckAction& a) {
  jsonGet(j, "function", a.function);
  jsonGet(j, "input", a.input);
  jsonGet(j, "value", a.value);
  jsonGet(j, "delay", a.delay);
}

void to_json(json& j, const DeckButton& b) {
  j = json{{"label", b.label}, {"bg", b.bg},       {"fg", b.fg},
           {"lit", b.lit},     {"actions", b.actions}, {"tally", b.tally},
           {"state", b.state}, {"stateInput", b.stateInput}, {"fontSize", b.fontSize}};
}

void from_json(const json& j, DeckButton& b) {
  jsonGet(j, "label", b.label);
  jsonGet(j, "bg", b.bg);
  jsonGet(j, "fg", b.fg);
  jsonGet(j, "lit", b.lit);
  jsonGet(j, "actions", b.actions);
  jsonGet(j, "tally", b.tally);
  jsonGet(j, "state", b.state);
  jsonGet(j, "stateInput", b.stateInput);
  jsonGet(j, "fontSize", b.fontSize);
}

void to_json(json& j, const DeckPage& p) {
  j = json{{"name", p.name}, {"rows", p.rows}, {"cols", p.cols}, {"buttons", p.buttons}};
}

void from_json(const json& j, DeckPage& p) {
  jsonGet(j, "name", p.name);
  jsonGet(j, "rows", p.rows);
  jsonGet(j, "cols", p.cols);
  jsonGet(j, "buttons", p.buttons);
}

void to_json(json& j, const DeckData& d) {
  j = json{{"pages", d.pages}, {"page", d.page}, {"onTop", d.onTop}};
}

void from_json(const json& j, DeckData& d) {
  jsonGet(j, "pages", d.pages);
  jsonGet(j, "page", d.page);
  jsonGet(j, "onTop", d.onTop);
}

const std::vector<std::pair<std::string, std::string>>& deckStates() {
  static const auto states = [] {
    std::vector<std::pair<std::string, std::string>> list{
        {"", "None"},
        {"Recording", "Recording"},
        {"Streaming", "Streaming"},
        {"External", "External"},
        {"ZiredAvazoz", "ZiredAvazoz"},
        {"FadeToBlack", "Fade To Black"},
        {"Fullscreen", "Fullscreen"},
        {"PlayList", "PlayList"}};
    for (int n = 1; n <= 8; ++n)
      list.emplace_back("Overlay" + std::to_string(n), "Overlay " + std::to_string(n));
    list.emplace_back("InputAudio", "Input Audio On");
    list.emplace_back("InputPlaying", "Input Playing");
    list.emplace_back("InputSolo", "Input Solo");
    list.emplace_back("InputProgram", "Input On Program");
    list.emplace_back("InputPreview", "Input In Preview");
    return list;
  }();
  return states;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "InputAudio" passes, "Overlay1" does not. A new state whose id begins with "Input" is therefore
// treated as one that reads an input.
bool deckStateNeedsInput(const std::string& id) { return id.rfind("Input", 0) == 0; }

namespace {

DeckButton functionButton(const std::string& label, const std::string& function,
                          const std::string& bg, const std::string& state = {}) {
  DeckButton b;
  b.label = label;
  b.bg = bg;
  b.state = state;
  b.actions.push_back(DeckAction{function, "", "", 0});
  return b;
}

// Fills a 3 x 6 grid: six preview buttons form the top row, ten function buttons follow, and the
// resize to 18 adds two empty ones at the end.
DeckData defaultDeck() {
  DeckPage page;
  page.name = "Main";
  page.rows = 3;
  page.cols = 6;
  for (int i = 0; i < 6; ++i) {
    DeckButton b = functionButton("{number}\n{title}", "PreviewInput", "#1A3C75");
    // Input references count from 1, so i = 0 names input "1"; the tally follows the same input
    // that the button previews.
    b.actions[0].input = std::to_string(i + 1);
    b.tally = b.actions[0].input;
    page.buttons.push_back(std::move(b));
  }
  page.buttons.push_back(functionButton("CUT", "Cut", "#404B56"));
  page.buttons.push_back(functionButton("FADE", "Fade", "#404B56"));
  page.buttons.push_back(functionButton("FTB", "FadeToBlack", "#404B56", "FadeToBlack"));
  page.buttons.push_back(functionButton("OVERLAY 1", "OverlayInput1", "#3B2F5C", "Overlay1"));
  page.buttons.push_back(functionButton("OVERLAY 2", "OverlayInput2", "#3B2F5C", "Overlay2"));
  page.buttons.push_back(functionButton("ALL\nOVERLAYS OFF", "OverlayInputAllOff", "#3B2F5C"));
  page.buttons.push_back(functionButton("REC", "StartStopRecording", "#4A1C1C", "Recording"));
  page.buttons.push_back(functionButton("STREAM", "StartStopStreaming", "#4A1C1C", "Streaming"));
  page.buttons.push_back(functionButton("EXTERNAL", "StartStopExternal", "#4A1C1C", "External"));
  page.buttons.push_back(
      functionButton("ZIRED\nAVAZOZ", "StartStopZiredAvazoz", "#4A1C1C", "ZiredAvazoz"));
  page.buttons.resize(18);
  DeckData d;
  d.pages.push_back(std::move(page));
  return d;
}

// The blob read into a record; false when the reading failed.
bool readDeck(const json& blob, DeckData& out) {
  try {
    // Read into a local first, so an exception halfway through leaves `out` as it was.
    DeckData d;
    from_json(blob, d);
    out = std::move(d);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

Deck::Deck() : QObject(QCoreApplication::instance()) {}

Deck& Deck::get() {
  // The application object must exist before the first call, because the constructor takes it as
  // parent.
  static Deck* deck = new Deck();
  return *deck;
}

std::string Deck::compact(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Deck::init(Engine& engine) {
  engine_ = &engine;
  load();
  // Dropping the earlier connection first keeps a repeated init from making reload run twice for
  // one signal.
  QObject::disconnect(settingsConnection_);
  settingsConnection_ = connect(&Store::get(), &Store::settingsChanged, this, &Deck::reload);
}

void Deck::shutdown() {
  QObject::disconnect(settingsConnection_);
  engine_ = nullptr;
}

void Deck::normalise(DeckData& d) const {
  // An empty deck becomes the default one, which also guarantees the last line of this pass a
  // valid upper bound.
  if (d.pages.empty()) d = defaultDeck();
  for (DeckPage& p : d.pages) {
    p.rows = std::min(std::max(p.rows, 1), 12);
    p.cols = std::min(std::max(p.cols, 1), 16);
    // Runs after the limits are applied, so the count matches the final grid. On a 3 x 6 page, 20
    // stored buttons lose the last two, and 5 gain 13 empty ones.
    p.buttons.resize(static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.cols));
    if (p.name.empty()) p.name = "Page";
  }
  // With three pages, a stored page of 7 becomes 2.
  d.page = std::clamp(d.page, 0, static_cast<int>(d.pages.size()) - 1);
}

void Deck::load() {
  const json blob = settingsExt("deck");
  DeckData read;
  // A blob that is no object or cannot be read leaves `read` without pages, and normalise then
  // supplies the default deck.
  if (blob.is_object()) readDeck(blob, read);
  // Has to be noted before normalise, which never leaves the pages empty.
  const bool hadPages = !read.pages.empty();
  normalise(read);
  data = std::move(read);
  const json stored = data;
  lastJson = compact(stored);
  ++rev;
  // Only a deck filled in by default is stored here. Other repairs stay in memory; lastJson then
  // differs from the blob's text, so the next settings signal makes reload write them back.
  if (!hadPages) setSettingsExt("deck", stored);
}

void Deck::save() {
  normalise(data);
  const json stored = data;
  // Set before the write, so that the reload it triggers finds equal text and returns instead of
  // replacing `data`.
  lastJson = compact(stored);
  ++rev;
  setSettingsExt("deck", stored);
  Q_EMIT changed();
}

void Deck::reload() {
  const json blob = settingsExt("deck");
  if (!blob.is_object()) return;
  const std::string text = compact(blob);
  if (text == lastJson) return;
  DeckData read;
  // A blob that fails to read leaves the current deck, its revision and its stored text untouched.
  if (!readDeck(blob, read)) return;
  normalise(read);
  data = std::move(read);
  const json repaired = data;
  lastJson = compact(repaired);
  // A repaired foreign blob is written back once; the signal this raises
  // comes back here and stops at the comparison above.
  if (lastJson != text) setSettingsExt("deck", repaired);
  ++rev;
  Q_EMIT changed();
}

void Deck::setPage(int index) {
  const int count = static_cast<int>(data.pages.size());
  // The test for fewer than two pages also keeps clamp from getting an upper bound of -1 on an
  // empty deck. With four pages, index 9 selects page 3.
  const int target = count < 2 ? 0 : std::clamp(index, 0, count - 1);
  // Choosing the current page again writes nothing and raises no signal.
  if (target == data.page) return;
  data.page = target;
  save();
}

DeckPage& Deck::page(int index) {
  if (data.pages.empty()) normalise(data);
  return data.pages[std::clamp(index, 0, static_cast<int>(data.pages.size()) - 1)];
}

DeckButton* Deck::button(int pageIndex, int index) {
  // Unlike page(), an index out of range is refused, not clamped. The pointer refers into `data`
  // and must not be kept across a reload or a resize.
  if (pageIndex < 0 || index < 0 || pageIndex >= static_cast<int>(data.pages.size())) return nullptr;
  auto& buttons = data.pages[pageIndex].buttons;
  if (index >= static_cast<int>(buttons.size())) return nullptr;
  return &buttons[index];
}

}  // namespace brv
