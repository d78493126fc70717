/*
 * Searches the operator's text for a pair of numbers, then for a lone one, and gives a zero-based
 * channel offset.
 */
#include "audio/device/channel_choice.h"

#include <regex>

namespace brv {

void parseChannelChoice(const std::string& choice, int& offset, bool& mono) {
  static const std::regex pair(R"((\d+)\s*\+\s*(\d+))");
  static const std::regex single(R"((\d+))");
  auto firstChannel = [](const std::string& digits) {
    // Long digit runs are large channel numbers, not errors.
    const long n = digits.size() > 6 ? 1000000 : std::stol(digits);
    return n < 2 ? 0 : static_cast<int>(n - 1);
  };
  std::smatch m;
  // The pair is tried first, since the single pattern also matches inside "3 + 4" and would make
  // it mono.
  if (std::regex_search(choice, m, pair)) {
    offset = firstChannel(m[1].str());
    mono = false;
  } else if (std::regex_search(choice, m, single)) {
    offset = firstChannel(m[1].str());
    mono = true;
  } else {
    offset = 0;
    mono = false;
  }
}

}  // namespace brv
