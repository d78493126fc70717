// The two documents remote clients read: the configuration (every page
// with its grid and the look of every button) and the live state of one
// page (tally, light and display labels).
#include "control/deck/deck.h"

namespace brv {

using nlohmann::json;

json Deck::configJson() const {
  json pages = json::array();
  for (const DeckPage& p : data.pages) {
    json buttons = json::array();
    for (const DeckButton& b : p.buttons) {
      if (b.empty()) {
        buttons.push_back(json{{"empty", true}});
        continue;
      }
      buttons.push_back(json{{"label", label(b).toStdString()},
                             {"bg", b.bg},
                             {"fg", b.fg},
                             {"lit", litColour(b).name().toStdString()},
                             {"fontSize", b.fontSize}});
    }
    pages.push_back(json{{"name", p.name}, {"rows", p.rows}, {"cols", p.cols}, {"buttons", std::move(buttons)}});
  }
  return json{{"rev", rev}, {"page", data.page + 1}, {"pages", std::move(pages)}};
}

json Deck::stateJson(int index) const {
  json tallies = json::array();
  json lights = json::array();
  json labels = json::array();
  if (index >= 0 && index < static_cast<int>(data.pages.size()))
    for (const DeckButton& b : data.pages[index].buttons) {
      tallies.push_back(tally(b));
      lights.push_back(lit(b));
      labels.push_back(label(b).toStdString());
    }
  return json{{"rev", rev},
              {"page", data.page + 1},
              {"tally", std::move(tallies)},
              {"lit", std::move(lights)},
              {"labels", std::move(labels)}};
}

}  // namespace brv
