// The send-keys notation: plain characters, the prefixes "+" (Shift), "^"
// (Control) and "%" (Alt) for the next stroke or group, "{NAME}" and
// "{NAME n}" for named keys and repeats (at most 200), "{x}" for a
// character that has a meaning of its own, "(...)" for a group typed
// literally, and "~" for Enter.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brv {

struct KeyStroke {
  std::string name;         // upper-case key name of a named key; empty for a character
  std::uint32_t codePoint = 0;  // the character when `name` is empty
  bool shift = false;
  bool command = false;     // "^": Control here
  bool option = false;      // "%": Alt

  bool operator==(const KeyStroke&) const = default;
};

// The most strokes one text (or the queue of texts being typed) may hold.
inline constexpr std::size_t kMaxKeyStrokes = 2000;

// The strokes of a text. Throws ApiError "SendKeys: missing )", "SendKeys:
// missing }" or, past kMaxKeyStrokes, "SendKeys: too many keystrokes".
// Unknown key names are not checked here.
std::vector<KeyStroke> parseSendKeys(const QString& text);

// The number of strokes of a text; throws as parseSendKeys.
std::size_t sendKeysCount(const std::string& text);

// The X keysym a stroke types (without its modifiers): named keys from
// their table, characters as their Latin-1 or Unicode keysym. Nothing for
// an unknown key name.
std::optional<unsigned long> strokeKeysym(const KeyStroke& stroke);

// Throws ApiError "SendKeys: unknown key {NAME}" for the first stroke whose
// name the table lacks.
void checkKeyNames(const std::vector<KeyStroke>& strokes);

}  // namespace brv
