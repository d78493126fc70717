/*
 * Turns a tap's source name into a TapPlan by trying the fixed forms in turn and falling back to
 * single letters. No text is refused: unknown bus letters become the master or, in the letter
 * form, are skipped.
 */
#include "audio/engine/tap_source.h"

#include <algorithm>

namespace brv::audio {

namespace {

// 0 the master, 1 to 7 buses A to G, -1 anything else.
int busIndex(char c) {
  if (c == 'M') return 0;
  if (c >= 'A' && c <= 'G') return c - 'A' + 1;
  return -1;
}

std::vector<std::string> splitKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // On the last key comma is npos, so the oversized count takes the rest. Empty pieces are kept:
    // "a,,b" gives three keys and an empty text gives one empty key.
    keys.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return keys;
}

}  // namespace

TapPlan parseTapSource(const std::string& source) {
  TapPlan plan;
  if (source == "Headphones") {
    plan.kind = TapPlan::Kind::Headphones;
  } else if (source.size() == 4 && source.starts_with("Bus")) {
    plan.kind = TapPlan::Kind::Bus;
    plan.bus = std::max(busIndex(source[3]), 0);
  } else if (source.starts_with("mm:")) {
    plan.kind = TapPlan::Kind::MixMinus;
    const std::string rest = source.substr(3);
    const std::size_t colon = rest.find(':');
    plan.keys = splitKeys(rest.substr(0, colon));
    // "mm:a,b:C" leaves out a and b and targets bus 3; "mm:a", with no second colon, targets the
    // master.
    const char t = colon != std::string::npos && colon + 1 < rest.size() ? rest[colon + 1] : 'M';
    plan.target = t == 'H' ? -1 : std::max(busIndex(t), 0);
  } else if (source.starts_with("ch:")) {
    plan.kind = TapPlan::Kind::Channel;
    plan.keys = {source.substr(3)};
  } else if (source.starts_with("sum:")) {
    plan.kind = TapPlan::Kind::Sum;
    plan.keys = splitKeys(source.substr(4));
  } else {
    plan.kind = TapPlan::Kind::Letters;
    // Order and repeats are kept, so "BxB" gives the pairs 2, 2.
    for (char c : source == "Master" ? std::string("M") : source)
      if (const int b = busIndex(c); b >= 0) plan.pairs.push_back(b);
  }
  return plan;
}

}  // namespace brv::audio
