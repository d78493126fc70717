/*
 * Judges and converts the texts that were read, keeping no state of its own. The clock functions
 * build on each other: clockDirection first checks that two texts have the same shape and then
 * compares their parseClock values. Where no answer is possible the result is -1, 0 or an empty
 * string, which callers must test before using it. scoreboardOf alone looks outside its arguments,
 * at the inputs in the Store.
 */
#include "show/scoreocr/reading_rules.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include <QString>

#include "app/store.h"

namespace brv::ocr {

namespace {

bool hasDotOrColon(const std::string& s) { return s.find_first_of(".:") != std::string::npos; }

std::size_t colons(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += c == ':';
  return n;
}

bool letterOrDigit(char32_t c) {
  if (c < 128)
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  // A QChar holds a single 16-bit unit, so code points above 0xFFFF need the static overload.
  return c <= 0xFFFF ? QChar(static_cast<char16_t>(c)).isLetterOrNumber()
                     : QChar::isLetterOrNumber(c);
}

}  // namespace

// The names "Clock", "clock " and "" become "Clock", "clock_" and "Region 3"; the number is the
// region's position counted from one.
std::vector<std::string> columnNames(const std::vector<OcrRegion>& regions) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    std::string name = trimBlanks(regions[i].name);
    if (name.empty()) name = "Region " + std::to_string(i + 1);
    while (used.count(lowerAscii(name))) name += "_";
    used.insert(lowerAscii(name));
    names.push_back(std::move(name));
  }
  return names;
}

double parseClock(const std::string& text) {
  const std::string t = trimBlanks(text);
  if (t.empty()) return -1;
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = t.find(':', from);
    parts.push_back(t.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // Digits without a separator are split before the last two: "130" becomes 1 and 30, so 90000. Up
  // to two characters stay plain seconds, and "123.4" is left whole because of its dot.
  if (parts.size() == 1 && parts[0].find('.') == std::string::npos && parts[0].size() > 2) {
    const std::string whole = parts[0];
    parts = {whole.substr(0, whole.size() - 2), whole.substr(whole.size() - 2)};
  }
  double v = 0;
  for (const std::string& part : parts) {
    // A missing part, as in "1:" or ":30", makes the whole text invalid.
    if (part.empty()) return -1;
    const char* begin = part.c_str();
    char* end = nullptr;
    const double x = std::strtod(begin, &end);
    // strtod also accepts words such as "inf" and "nan", hence the check for a finite value.
    if (end == begin || !std::isfinite(x)) return -1;
    v = v * 60 + x;
  }
  return v * 1000;
}

int clockDirection(const std::string& a, const std::string& b, double elapsedMs) {
  if (a.empty() || b.empty() || a == b) return 0;
  // A bare "45" could be any number, and a change from "1:00" to "59.9" alters the format, so
  // neither gives a direction.
  if (!hasDotOrColon(a) || !hasDotOrColon(b) || colons(a) != colons(b)) return 0;
  const double x = parseClock(a), y = parseClock(b);
  // From "0:45" to "0:44" in 1000 ms is a step of 1000 within the 1300 allowed, giving -1; "0:40"
  // would be a jump of 5000 and gives 0. After more than 1500 ms nothing is concluded.
  if (elapsedMs <= 1500 && x >= 0 && y >= 0 && x != y && std::fabs(y - x) <= elapsedMs + 300)
    return x < y ? 1 : -1;
  return 0;
}

// Goes through whole code points, so a character made of two UTF-16 units is not split. "St.
// Louis" gives "STL".
std::string shortNameOf(const std::string& name) {
  QString out;
  for (const char32_t c : QString::fromStdString(name).toUcs4()) {
    if (out.size() >= 3) break;
    if (letterOrDigit(c)) out += QString::fromUcs4(&c, 1).toUpper();
  }
  return out.toStdString();
}

// Other characters are skipped, not treated as an end: "12-34" gives 1234. Leading zeros count
// towards the four digits, so "00012" gives -1.
int digitsNumber(const std::string& text) {
  int value = 0, count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (++count > 4) return -1;
    value = value * 10 + (c - '0');
  }
  return count == 0 ? -1 : value;
}

int letterDigitCount(const std::string& text) {
  int n = 0;
  for (const char32_t c : QString::fromStdString(text).toUcs4()) n += letterOrDigit(c);
  return n;
}

std::string scoreboardOf(const OcrReader& reader) {
  Store& store = Store::get();
  if (reader.scoreboard.empty()) {
    for (const InputState& in : std::as_const(store.production.inputs))
      if (in.type == "Scoreboard") return in.key;
    return {};
  }
  // A chosen key that names no scoreboard gives an empty result; it does not fall back to the
  // first scoreboard.
  const InputState* in = std::as_const(store).input(reader.scoreboard);
  return in && in->type == "Scoreboard" ? reader.scoreboard : std::string();
}

}  // namespace brv::ocr
