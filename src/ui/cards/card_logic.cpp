/*
 * Holds the card rules as plain functions of their arguments: no widget, store or engine is
 * touched, so the same input gives the same answer. One group turns settings text and input state
 * into small values such as a click action, a width or a button look. The other decides which rows
 * the input list shows: rowScrolls() gives each row's own scroll position, and wholeRowView()
 * picks the nearest one and trims the visible height to whole rows.
 */
#include "ui/cards/card_logic.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "state/production_state.h"

namespace brv {

QString cardState(const ProductionState& production, const std::set<std::string>& programTally,
                  const std::string& key) {
  // Output is tested first, so an input that is both on air and in Preview counts as output.
  if ((production.active && *production.active == key) || programTally.count(key))
    return QStringLiteral("output");
  if (production.preview && *production.preview == key) return QStringLiteral("preview");
  return {};
}

namespace {

// `n` must be the length of `prefix`. A text shorter than that compares unequal and does not
// throw, since the position is 0.
bool startsWith(const std::string& text, const char* prefix, std::size_t n) {
  return text.compare(0, n, prefix) == 0;
}

}  // namespace

// Names are matched with case, and unknown or empty text leaves the kind at None. The number after
// "Overlay" or "Transition" counts from 1 in the text and from 0 in `index`.
ClickAction parseClickAction(const std::string& action) {
  ClickAction out;
  if (action == "Preview") {
    out.kind = ClickAction::Preview;
  } else if (action == "Cut") {
    out.kind = ClickAction::Cut;
  } else if (action == "QuickPlay") {
    out.kind = ClickAction::QuickPlay;
  } else if (startsWith(action, "Overlay", 7)) {
    out.kind = ClickAction::Overlay;
    // atoi reads at most an int; longer digit strings saturate in strtol.
    const long n = std::strtol(action.c_str() + 7, nullptr, 10);
    // Clamping comes before the narrowing to int, so huge numbers cannot wrap. "Overlay3" gives 2;
    // "Overlay" without digits parses as 0 and gives -1, no channel.
    out.index = n > 1000 ? 1000 : int(n < -1000 ? -1000 : n) - 1;
  } else if (startsWith(action, "Transition", 10)) {
    out.kind = ClickAction::Transition;
    const long n = std::strtol(action.c_str() + 10, nullptr, 10);
    // Out-of-range numbers land on the nearest slot: "Transition" alone gives 0, "Transition4" and
    // "Transition9" both give 3.
    out.index = n < 1 ? 0 : n >= 4 ? 3 : int(n) - 1;
  }
  return out;
}

QSize collapsedCardSize(int width, bool basic) {
  // For width 208 the 16:9 picture is 117 high, so the card is 117 + 22 + 43 = 182, or 160 in
  // basic mode.
  return {18, int(std::lround(width * 9.0 / 16.0)) + (basic ? 0 : 22) + 43};
}

QString triggersTip(const InputState& input) {
  if (input.triggers.empty()) return {};
  int on = 0;
  for (const InputTrigger& t : input.triggers) on += t.enabled ? 1 : 0;
  return QString("Triggers: %1 on, %2 off").arg(on).arg(int(input.triggers.size()) - on);
}

// The suffixes make the key change when an input is collapsed or expanded, so a key lookup tells
// the two forms of a card apart.
std::string cardKey(const InputState& input) {
  std::string k = input.key;
  if (input.collapsed) k += 'c';
  if (input.type == "Mix" && input.virtualOf.empty()) k += 'm';
  return k;
}

int cardWidth(const std::string& inputSize) {
  // Stopping at six digits keeps atoi within int. "320x180" gives 320, text that starts with no
  // digit gives 208, and "0" gives 0.
  std::size_t n = 0;
  while (n < inputSize.size() && n < 6 && inputSize[n] >= '0' && inputSize[n] <= '9') ++n;
  return n == 0 ? 208 : std::atoi(inputSize.substr(0, n).c_str());
}

PlayLook playLook(bool playable, bool liveSource, const std::string& state) {
  const bool running = state == "Running";
  PlayLook look;
  look.enabled = playable || liveSource;
  if (look.enabled) look.icon = running ? "pause" : "play";
  look.tip = liveSource ? (running ? "Live Pause: freeze the picture (audio continues)"
                                   : "Resume the live picture")
                        : (running ? "Pause" : "Play");
  look.live = liveSource && state == "Paused";
  return look;
}

std::string shortNumber(double value) { return QString::number(value, 'g', 6).toStdString(); }

// A row that fits scrolls to its top less the margin; one that is too tall scrolls until its
// bottom edge and margin meet the list's bottom. Unequal vectors are cut to the shorter one.
std::vector<int> rowScrolls(const std::vector<int>& tops, const std::vector<int>& heights,
                            int margin, int available) {
  const std::size_t n = std::min(tops.size(), heights.size());
  std::vector<int> scrolls(n);
  for (std::size_t i = 0; i < n; ++i)
    scrolls[i] =
        std::max(0, heights[i] + margin > available ? tops[i] + heights[i] + margin - available
                                                    : tops[i] - margin);
  return scrolls;
}

// Take margin 4, tops 4, 190 and 376, heights 182, available 400 and wanted 200. The row scrolls
// are 0, 186 and 372, so the second row is nearest. The third ends at 558 - 186 = 372 and still
// fits, and as the last row it leaves min(400, 562 - 186) = 376 pixels to show. Content that fits
// altogether needs no scrolling, and on a tie the earlier row wins.
WholeRowView wholeRowView(const std::vector<int>& tops, const std::vector<int>& heights, int margin,
                          int available, int wanted) {
  const std::size_t n = std::min(tops.size(), heights.size());
  if (n == 0) return {0, available};
  const int contentBottom = tops[n - 1] + heights[n - 1] + margin;
  if (contentBottom <= available) return {0, available};
  const std::vector<int> scrolls = rowScrolls(tops, heights, margin, available);
  std::size_t first = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (std::abs(scrolls[i] - wanted) < std::abs(scrolls[first] - wanted)) first = i;
  const int scroll = scrolls[first];
  if (heights[first] + margin > available)
    return {scroll, available};  // taller than the list: its lower part shows
  std::size_t last = first;
  while (last + 1 < n && tops[last + 1] + heights[last + 1] - scroll <= available) ++last;
  // Below the last row that shows, its border; at the end no more than
  // what is left, so that the list can still scroll to `scroll`.
  if (last + 1 == n) return {scroll, std::min(available, contentBottom - scroll)};
  return {scroll, std::min(available, tops[last] + heights[last] + margin - scroll)};
}

}  // namespace brv
