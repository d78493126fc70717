/*
 * Builds the table of settings rules from its four groups and holds the text conversions the rules
 * share. The device and channel helpers come in pairs, one for each direction, so a change to one
 * side needs the same change to the other. They work on plain text and numbers and keep no state;
 * the table is the only thing stored here, and it does not change once built.
 */
#include "interop/zaro/rules.h"

#include <cctype>
#include <climits>

#include "interop/zaro/rule_kit.h"

namespace brv::zaro {

const std::vector<Rule>& rules() {
  // The lambda runs once, on the first call, and C++ makes other threads wait until that first run
  // is done. Later calls return the same vector, so references to its rules stay valid.
  static const std::vector<Rule> table = [] {
    std::vector<Rule> all;
    // The order of the groups here, and of the rules within each, is the order of the table. Each
    // group returns a fresh vector that lives until its loop ends, so its rules can be moved out.
    for (auto group : {&displayWebRules, &audioRules, &optionRules, &performanceRules})
      for (Rule& rule : group()) all.push_back(std::move(rule));
    return all;
  }();
  return table;
}

// A setting that is absent and one stored with an empty value look the same here. A rule that must
// tell them apart asks the map itself, as the interlaced rule does.
QString settingValue(const SettingMap& map, const QString& name) {
  const auto it = map.find(name);
  return it == map.end() ? QString() : it->second.value;
}

// The result says whether the text was one of the known words. "None" and "Enabled" are kept word
// for word, while the default device gets the short name that rendererFromDevice turns back.
bool deviceFromZaro(const QString& value, std::string& device) {
  if (value == QLatin1String("Default Windows Playback Device")) {
    device = "default";
    return true;
  }
  if (value == QLatin1String("None") || value == QLatin1String("Enabled")) {
    device = value.toStdString();
    return true;
  }
  return false;
}

// A device other than "default" goes out as it stands, but deviceFromZaro reads back only its
// three words.
QString rendererFromDevice(const std::string& device) {
  return device == "default" ? QStringLiteral("Default Windows Playback Device")
                             : QString::fromStdString(device);
}

// Index "1" gives 2 * 1 + 1 = 3 and so "3 + 4". Text that is not a number counts as index 0 and
// gives "1 + 2".
std::string channelsFromIndex(const QString& index) {
  bool ok = false;
  const int k = index.toInt(&ok);
  // 64 bits, so the largest index still gives its pair.
  const long long first = 2LL * (ok ? k : 0) + 1;
  return std::to_string(first) + " + " + std::to_string(first + 1);
}

// Only the first number counts: "3 + 4" gives (3 - 1) / 2 = 1. Text without a leading number, or
// with one below 1, gives 0.
int indexFromChannels(const std::string& channels) {
  const long long n = kit::leadingNumber(channels);
  if (n < 1) return 0;
  const long long index = (n - 1) / 2;
  // The 64-bit number can give an index beyond an int, which is held at the largest int instead of
  // being cut.
  return index > INT_MAX ? INT_MAX : static_cast<int>(index);
}

namespace kit {

long long leadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is read and stepped over in one go, so at most one is taken: "+-5" stops at the minus
  // and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    // The limit is tested before multiplying, since a signed overflow would be undefined. With
    // 922337203685477580 held, a further 7 gives exactly LLONG_MAX, while an 8 passes the limit
    // and is held there. Once at the limit, the value stays there for the remaining digits.
    value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
  }
  // The value is at most LLONG_MAX, so its negation always fits.
  return negative ? -value : value;
}

}  // namespace kit

}  // namespace brv::zaro
