// The LED kinds of activators and, for each kind, the values its
// controllers understand (the velocity or controller value sent), with a
// name and the colour the activator editor shows for each. Pure data.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace brv {

// The 14 LED kinds, "Off" first and "X-Keys Button LED" last.
extern const QStringList kActivatorTypes;

struct ActivatorValue {
  int value = 0;  // 0-127
  QString name;   // may be empty: the number alone labels it
  QColor colour;
};

// The value list of a kind in display order (not sorted; never empty).
// Unknown kinds, and the kinds without a table of their own, get the
// generic ramp 0-127. Names are compared exactly.
std::vector<ActivatorValue> activatorValues(const QString& kind);
// "Fader", "Behringer CMD Encoder Ring" and "Behringer CMD Pitch Meter":
// their feedback follows the event's value.
bool isFaderType(const QString& kind);

}  // namespace brv
