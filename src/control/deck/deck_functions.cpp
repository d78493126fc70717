// DeckPress, DeckPage and DeckShowHide, and the catalog entries of the
// "Remote" category.
#include "control/deck/deck_functions.h"

#include <QCoreApplication>
#include <QTimer>
#include <cctype>

#include "app/registries/dialog_registry.h"
#include "control/deck/deck.h"
#include "control/deck/deck_numbers.h"
#include "state/api_error.h"

namespace brv {

namespace {

// Turns the text value of a deck function into an action on the Deck, and builds the catalog
// entries that connect the two. Each handler parses its value, makes sure the deck has a page,
// resolves a target and calls press or setPage; a value that resolves to nothing is thrown as an
// ApiError. Labels and page names are compared with case folded, and labels also with line breaks
// as blanks.
std::string lowerBytes(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Line breaks read as blanks, ASCII letters folded: how labels compare.
std::string labelKey(std::string text) {
  // Lets "all overlays off" find a button labelled "ALL\nOVERLAYS OFF".
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return lowerBytes(std::move(text));
}

FunctionDef entry(const char* name, const char* help) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters = {"Value"};
  return def;
}

}  // namespace

void deckPressFunction(Deck& deck, const std::string& value) {
  int page = -1;
  int index = -1;
  bool found = false;
  if (const std::size_t comma = value.find(','); comma != std::string::npos) {
    const auto first = readDeckInt(std::string_view(value).substr(0, comma));
    const auto second = readDeckInt(std::string_view(value).substr(comma + 1));
    // "1,3" gives page 0, index 2. If either part is no number, or the page is below 1, the whole
    // text is tried as a label, so labels may contain commas.
    if (first && second && *first >= 1) {
      // "p,b": a button number below 1 names no button and is no label.
      page = *first - 1;
      index = *second - 1;
      found = true;
    }
  }
  if (!found) {
    const std::string key = labelKey(value);
    if (key.empty()) throw ApiError("DeckPress: Value = page,button or a button label");
    deck.page(0);  // a deck always has a page to search
    const int count = static_cast<int>(deck.data.pages.size());
    for (int k = 0; k < count && !found; ++k) {
      // Starts at the current page and wraps round: from page 2 of four the order is 2, 3, 0, 1.
      // The first match wins, so a label used on several pages favours the one showing.
      const int p = (deck.data.page + k) % count;
      const auto& buttons = deck.data.pages[p].buttons;
      for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        const DeckButton& b = buttons[i];
        if (b.empty()) continue;
        // Matches the label as stored, placeholders included, or as displayed.
        if (labelKey(b.label) == key || labelKey(deck.label(b).toStdString()) == key) {
          page = p;
          index = i;
          found = true;
          break;
        }
      }
    }
    if (!found) throw ApiError("DeckPress: no button labelled \"" + value + "\"");
  }
  // Catches what the "p,b" form let through: "1,0" arrives here as index -1 and is reported as
  // button 0 on page 1.
  if (!deck.button(page, index))
    throw ApiError("DeckPress: no button " + std::to_string(static_cast<long long>(index) + 1) +
                   " on page " + std::to_string(static_cast<long long>(page) + 1));
  const std::vector<std::string> errors = deck.press(page, index);
  // Only the first error reaches the caller.
  if (!errors.empty()) throw ApiError(errors.front());
}

void deckPageFunction(Deck& deck, const std::string& value) {
  deck.page(0);
  const int count = static_cast<int>(deck.data.pages.size());
  const int current = deck.data.page;
  const std::string lower = lowerBytes(value);
  int target = -1;
  if (lower == "next") {
    target = (current + 1) % count;
  } else if (lower == "prev" || lower == "previous") {
    // Adding count - 1 steps back without going negative: from page 0 of four it gives 3.
    target = (current + count - 1) % count;
  } else if (const auto n = readDeckInt(lower, true); n && *n >= 1) {
    // A number from 1 up is never tried as a name, so "9" on a three-page deck ends in the error
    // below.
    if (*n - 1 < count) target = *n - 1;
  } else {
    for (int p = 0; p < count; ++p)
      if (lowerBytes(deck.data.pages[p].name) == lower) target = p;
  }
  if (target < 0) throw ApiError("DeckPage: no page " + value);
  deck.setPage(target);
}

std::vector<FunctionDef> remoteFunctions() {
  std::vector<FunctionDef> list;
  list.push_back(entry("OSCSend",
                       "Send an OSC message. Value = host:port /address arg1 arg2 \u2026 (args typed "
                       "automatically: 5 int, 0.5 float, text string; \"quoted text\"; true / false). "
                       "Without host:port it goes to the OSC feedback targets."));
  list.push_back(entry("CommandPalette", "Open the Command Palette (optional Value = search text)."));
  FunctionDef press = entry(
      "DeckPress", "Press a Button Deck button. Value = page,button (1-based, e.g. 1,3) or the button label.");
  press.owner = "deck";
  // The Deck is looked up when the function runs, so building this list does not create it.
  press.handler = [](Engine&, const CallArgs& args) { deckPressFunction(Deck::get(), args.value); };
  list.push_back(std::move(press));
  FunctionDef page = entry(
      "DeckPage", "Show a Button Deck page. Value = page number (1-based), page name, next or previous.");
  page.owner = "deck";
  page.handler = [](Engine&, const CallArgs& args) { deckPageFunction(Deck::get(), args.value); };
  list.push_back(std::move(page));
  FunctionDef showHide = entry("DeckShowHide", "Show or hide the Button Deck window.");
  // Takes no Value, so the parameter that entry() set is removed.
  showHide.parameters.clear();
  showHide.owner = "deck";
  showHide.handler = [](Engine&, const CallArgs&) {
    // The zero timer puts the toggle off until control is back in the event loop, after this
    // handler has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { DialogRegistry::toggle("buttonDeck"); });
  };
  list.push_back(std::move(showHide));
  return list;
}

}  // namespace brv
