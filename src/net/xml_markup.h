// The small pieces the state document and its input elements are written
// with: words, attributes, elements and the shown volume and meter values.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "net/xml_text.h"

namespace brv::net::markup {

inline const char* word(bool b) { return b ? "True" : "False"; }

inline void attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out.append(name);
  out += "=\"";
  appendXmlEscaped(out, value);
  out += '"';
}

inline void attr(std::string& out, std::string_view name, int value) {
  attr(out, name, std::to_string(value));
}

inline void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out.append(name);
  out += '>';
  out.append(text);
  out += "</";
  out.append(name);
  out += '>';
}

// The gain curve of a fader position (0-100): its fourth power, 0 to 1.
inline double faderCurve(double fader) {
  const double f = std::clamp(fader, 0.0, 100.0) / 100.0;
  return f * f * f * f;
}

// Volume as shown: 100 times the curve, 7 significant digits.
inline std::string volumeText(double fader) { return xmlNumber(100.0 * faderCurve(fader), 7); }

inline std::string meterText(double level) { return xmlNumber(std::max(level, 0.0), 7); }

}  // namespace brv::net::markup
