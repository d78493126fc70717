// The rules an input card follows, apart from its widgets: its tally state,
// what a click on its thumbnail does, its collapsed size, the thumbnail's
// tooltip, and the key and width under which the input list builds it.
#pragma once

#include <QSize>
#include <QString>
#include <set>
#include <string>
#include <vector>

namespace brv {

struct InputState;
struct ProductionState;

// "output" when the input is Active or tallied on air, else "preview" when
// it is the Preview, else empty.
QString cardState(const ProductionState& production, const std::set<std::string>& programTally,
                  const std::string& key);

// What a card's click action asks for.
struct ClickAction {
  enum Kind { None, Preview, Cut, QuickPlay, Overlay, Transition } kind = None;
  // Overlay: the channel index (-1 and below: no channel); Transition: the
  // transition slot, 0 to 3.
  int index = 0;
};
ClickAction parseClickAction(const std::string& action);

// A collapsed card: 18 pixels wide, as high as a full card of `width`
// (the second button row left out in basic mode).
QSize collapsedCardSize(int width, bool basic);

// "Triggers: n on, m off", or empty without triggers.
QString triggersTip(const InputState& input);

// The key under which the input list keeps a card: the input key, "c"
// when collapsed, "m" for a Mix input of its own (not a virtual copy).
std::string cardKey(const InputState& input);
// The leading decimal integer of the input size setting, else 208.
int cardWidth(const std::string& inputSize);

// The play button's look: enabled, its icon ("play", "pause" or none),
// its tooltip and whether it is red (a paused live source).
struct PlayLook {
  bool enabled = false;
  QString icon, tip;
  bool live = false;
};
PlayLook playLook(bool playable, bool liveSource, const std::string& state);

// How the input list shows only whole rows of cards: where it scrolls to
// and how much of its height shows cards (the rest stays blank).
struct WholeRowView {
  int scroll = 0, height = 0;
  bool operator==(const WholeRowView&) const = default;
};
// `tops` and `heights` of the rows in the list's content (its border
// `margin` above the first and below the last), `available` pixels of
// height, `wanted` the scroll position asked for: the row nearest to it
// comes to the top, and as many rows after it as fit whole show. A row
// taller than the list shows its lower part, where its cards' buttons are.
// The scroll position that shows each row, as wholeRowView shows it.
std::vector<int> rowScrolls(const std::vector<int>& tops, const std::vector<int>& heights,
                            int margin, int available);
WholeRowView wholeRowView(const std::vector<int>& tops, const std::vector<int>& heights, int margin,
                          int available, int wanted);

// A number as text with at most six significant digits (0.5 as "0.5").
std::string shortNumber(double value);

}  // namespace brv
