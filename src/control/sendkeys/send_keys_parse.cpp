/*
 * Parses the send-keys notation in one pass over the text's code points and maps the resulting
 * strokes to X keysyms. Prefixes set flags in the Parser, which copies them into each stroke it
 * adds until the next character, group or "~" has been handled and clears them. Names are stored
 * upper-case and unaliased without a lookup; checkKeyNames() later finds unknown ones through
 * strokeKeysym().
 */
#include "control/sendkeys/send_keys_parse.h"

#include <X11/keysym.h>

#include <algorithm>
#include <map>

#include "state/api_error.h"

namespace brv {

namespace {

constexpr int kMaxRepeat = 200;

const std::map<std::string, unsigned long>& namedKeys() {
  static const std::map<std::string, unsigned long> keys = [] {
    std::map<std::string, unsigned long> k = {
        {"ENTER", XK_Return}, {"TAB", XK_Tab},     {"ESC", XK_Escape}, {"SPACE", XK_space},
        {"BS", XK_BackSpace}, {"DEL", XK_Delete},  {"INS", XK_Insert}, {"HOME", XK_Home},
        {"END", XK_End},      {"PGUP", XK_Prior},  {"PGDN", XK_Next},  {"UP", XK_Up},
        {"DOWN", XK_Down},    {"LEFT", XK_Left},   {"RIGHT", XK_Right}};
    // The function keys' keysyms are consecutive, so F1 is XK_F1 + 0 and F16 is XK_F1 + 15.
    for (int i = 1; i <= 16; ++i) k["F" + std::to_string(i)] = XK_F1 + static_cast<unsigned long>(i - 1);
    return k;
  }();
  return keys;
}

// Expects upper-case input and gives the spelling used in namedKeys(); other names pass unchanged,
// so an error can quote them.
std::string alias(const std::string& name) {
  if (name == "BACKSPACE" || name == "BKSP") return "BS";
  if (name == "DELETE") return "DEL";
  if (name == "INSERT") return "INS";
  if (name == "RETURN") return "ENTER";
  if (name == "ESCAPE") return "ESC";
  return name;
}

// Reads "n" of "{NAME n}": digits with an optional sign, limited to
// 0..200; nothing when the text is no integer.
std::optional<int> repeatCount(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  int i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value.
    if (!text[i].isDigit() || text[i].unicode() > 127) return std::nullopt;
    // Capped at every digit, so a long number cannot overflow: "250" goes 2, 25, 200.
    value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), kMaxRepeat);
  }
  // A negative count becomes 0, and the group then types nothing.
  if (text[0] == '-') value = 0;
  return static_cast<int>(value);
}

class Parser {
 public:
  std::vector<KeyStroke> strokes;

  void character(std::uint32_t cp) {
    KeyStroke s;
    s.codePoint = cp;
    add(std::move(s));
  }
  void named(std::string name) {
    KeyStroke s;
    s.name = std::move(name);
    add(std::move(s));
  }
  void clear() { shift = command = option = false; }

  bool shift = false, command = false, option = false;

 private:
  void add(KeyStroke s) {
    // Checked before each stroke is added, so repeats stop at the limit instead of building a huge
    // list first.
    if (strokes.size() >= kMaxKeyStrokes) throw ApiError("SendKeys: too many keystrokes");
    s.shift = shift;
    s.command = command;
    s.option = option;
    strokes.push_back(std::move(s));
  }
};

}  // namespace

std::vector<KeyStroke> parseSendKeys(const QString& text) {
  // Code points rather than UTF-16 units, so a character outside the basic plane is one stroke and
  // "{x}" sees a group of size 1.
  const QList<uint> cps = text.toUcs4();
  const qsizetype n = cps.size();
  Parser p;
  for (qsizetype i = 0; i < n; ++i) {
    const uint c = cps[i];
    // Prefixes add up: "^+a" is one stroke with both flags. A prefix at the end of the text has no
    // effect.
    if (c == '%') p.option = true;
    else if (c == '+') p.shift = true;
    else if (c == '^') p.command = true;
    else if (c == '~') {
      p.named("ENTER");
      p.clear();
    } else if (c == '(') {
      // The first ")" ends the group, so groups do not nest. In "+(a~)" both "a" and "~" are typed
      // as characters with Shift.
      const qsizetype close = cps.indexOf(uint(')'), i + 1);
      if (close < 0) throw ApiError("SendKeys: missing )");
      for (qsizetype j = i + 1; j < close; ++j) p.character(cps[j]);
      p.clear();
      i = close;
    } else if (c == '{') {
      // A "}" right after the brace is content: "{}}" types "}", while "{}" alone lacks its
      // closing brace.
      const qsizetype from = (i + 1 < n && cps[i + 1] == '}') ? i + 2 : i + 1;
      const qsizetype close = cps.indexOf(uint('}'), from);
      if (close < 0) throw ApiError("SendKeys: missing }");
      QList<uint> group = cps.mid(i + 1, close - i - 1);
      int count = 1;
      const qsizetype space = group.lastIndexOf(uint(' '));
      // A space at index 0 is the key itself, as in "{ }". "{a 3}" has its space at 1, giving
      // count 3 and group "a"; a tail that is no integer stays part of the name.
      if (space >= 1) {
        const QList<uint> tail = group.mid(space + 1);
        if (auto r = repeatCount(QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size()))) {
          count = *r;
          group.resize(space);
        }
      }
      if (group.size() == 1) {
        for (int k = 0; k < count; ++k) p.character(group[0]);
      } else {
        const std::string name = alias(
            QString::fromUcs4(reinterpret_cast<const char32_t*>(group.constData()), group.size())
                .toUpper()
                .toStdString());
        for (int k = 0; k < count; ++k) p.named(name);
      }
      p.clear();
      i = close;
    } else {
      p.character(c);
      p.clear();
    }
  }
  return std::move(p.strokes);
}

std::size_t sendKeysCount(const std::string& text) {
  return parseSendKeys(QString::fromStdString(text)).size();
}

std::optional<unsigned long> strokeKeysym(const KeyStroke& stroke) {
  if (!stroke.name.empty()) {
    const auto& keys = namedKeys();
    const auto it = keys.find(stroke.name);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  }
  const std::uint32_t c = stroke.codePoint;
  if (c == '\t') return XK_Tab;
  if (c == '\n' || c == '\r') return XK_Return;
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;  // Latin-1 keysyms
  // For example, U+20AC becomes 0x010020AC.
  return 0x01000000UL | c;                                              // Unicode keysyms
}

void checkKeyNames(const std::vector<KeyStroke>& strokes) {
  // A character stroke always has a keysym, so only named ones can fail.
  for (const KeyStroke& s : strokes)
    if (!strokeKeysym(s)) throw ApiError("SendKeys: unknown key {" + s.name + "}");
}

}  // namespace brv
