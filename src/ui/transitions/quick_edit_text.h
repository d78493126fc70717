// The texts of the quick-edit panels: game-clock times and what a typed
// clock entry means.
#pragma once

#include <QString>

namespace brv {

// "mm:ss" of a time in milliseconds, rounded to whole seconds; minutes are
// not limited to two digits.
QString clockText(double ms);
// The time a typed entry gives: "m:s" or a number of seconds; text that is
// not a number counts as 0, three parts give 0. Never overflows.
double parseClockEntry(const QString& text);

}  // namespace brv
