// Conversions between zAro's value forms and the system's: audio levels
// (fader positions, decibels), frame rates (frame durations in 100 ns
// ticks), colours (signed ARGB numbers, colour words), paths, and two
// writers that change a child element only when its value really changes.
// Pure functions; none throws.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

// Qt text of a std::string, and of an element or attribute name written as
// a literal.
inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline QString name(const char* text) { return QString::fromLatin1(text); }

// The attribute as an int, else the fallback text's; 0 when neither reads.
inline int attrInteger(const XNode& node, const char* attr, const char* fallback) {
  const QString text = node.hasAttr(name(attr)) ? node.attr(name(attr)) : name(fallback);
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// An element holding only text.
inline XNode leaf(const QString& name, const QString& text) {
  XNode node;
  node.name = name;
  node.text = text;
  node.selfClosing = false;
  return node;
}

double faderFromAmp(double amp);
double ampFromFader(double fader);
double dbFromAmp(double amp, double floor);
double ampFromDb(double db);

// The frame-rate name of a tick count text; `interlaced` asks for the
// interlaced name where the duration has one.
std::string rateFromTicks(const QString& ticks, bool interlaced);
// The tick count text of a frame-rate name; `interlaced` (may be null)
// receives whether the name is an interlaced one.
QString ticksFromRate(const std::string& name, bool* interlaced);

// "#RRGGBB" of the low 24 bits; `alpha` (may be null) receives bits 24-31.
QString hexFromArgb(std::int64_t argb, int* alpha);
// The sign-extended 32-bit ARGB of a colour text with the given alpha;
// black for a text that names no colour.
std::int64_t argbFromHex(const QString& text, int alpha);
// "#RRGGBB" of any colour text; "#FFFFFF" when it names none.
QString hexFromHtml(const QString& text);

bool isUrl(const QString& text);
QString zaroNativePath(const QString& path);
// The text after the last backslash or slash.
QString fileName(const QString& path);

// Gives the child `name` the text unless it already has exactly that text
// and no children of its own.
void putText(XNode& parent, const QString& name, const QString& text);
// Gives the child `name` the round-trip float text unless its number
// already equals the value (as a float, or within 1e-6 of the larger of
// |value| and 1).
void putTextF(XNode& parent, const QString& name, double value);

}  // namespace brv::zaro
