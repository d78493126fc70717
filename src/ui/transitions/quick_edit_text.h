// The texts of the quick-edit panels: game-clock times and what a typed
// clock entry means.
#pragma once

#include <QString>
#include <optional>

namespace brv {

// "mm:ss" of a time in milliseconds, rounded to whole seconds; minutes are
// not limited to two digits.
QString clockText(double ms);
// The seconds a typed entry gives, read as every function reads a time
// ("m:s", "h:m:s" or seconds); nothing for a text that does not read, so
// that the clock is never set to 0 by a typing slip. At most a hundred years.
std::optional<double> parseClockEntry(const QString& text);

}  // namespace brv
