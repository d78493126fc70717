// The two documents remote clients read: the configuration (every page
// with its grid and the look of every button) and the live state of one
// page (tally, light and display labels).
#include "control/deck/deck.h"

namespace brv {

using nlohmann::json;

namespace {

// Appends `text` as a JSON string, as the JSON library writes it compactly.
void appendJsonString(std::string& out, const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) {  // the library's own writer handles UTF-8 and its repairs
      out += Deck::compact(json(text));
      return;
    }
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* const hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

json Deck::configJson() const {
  json pages = json::array();
  for (const DeckPage& p : data.pages) {
    json buttons = json::array();
    for (const DeckButton& b : p.buttons) {
      if (b.empty()) {
        buttons.push_back(json{{"empty", true}});
        continue;
      }
      buttons.push_back(json{{"label", labelText(b)},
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
      const InputState* input = resolveReference(b.tally);
      tallies.push_back(tallyOf(input));
      lights.push_back(lit(b));
      labels.push_back(labelText(b, &input));
    }
  return json{{"rev", rev},
              {"page", data.page + 1},
              {"tally", std::move(tallies)},
              {"lit", std::move(lights)},
              {"labels", std::move(labels)}};
}

std::string Deck::stateText(int index) const {
  // Keys in the order the JSON library writes them: labels, lit, page,
  // rev, tally.
  std::string tallies = "[", lights = "[", labels = "[";
  if (index >= 0 && index < static_cast<int>(data.pages.size())) {
    const auto& buttons = data.pages[index].buttons;
    tallies.reserve(buttons.size() * 2 + 2);
    lights.reserve(buttons.size() * 6 + 2);
    labels.reserve(buttons.size() * 12 + 2);
    bool first = true;
    for (const DeckButton& b : buttons) {
      if (!first) {
        tallies += ',';
        lights += ',';
        labels += ',';
      }
      first = false;
      const InputState* input = resolveReference(b.tally);
      tallies += static_cast<char>('0' + tallyOf(input));
      lights += lit(b) ? "true" : "false";
      appendJsonString(labels, labelText(b, &input));
    }
  }
  std::string out;
  out.reserve(tallies.size() + lights.size() + labels.size() + 64);
  out += "{\"labels\":";
  out += labels;
  out += "],\"lit\":";
  out += lights;
  out += "],\"page\":";
  out += std::to_string(data.page + 1);
  out += ",\"rev\":";
  out += std::to_string(rev);
  out += ",\"tally\":";
  out += tallies;
  out += "]}";
  return out;
}

}  // namespace brv
