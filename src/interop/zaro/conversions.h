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

namespace brv::zaroio {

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

}  // namespace brv::zaroio
