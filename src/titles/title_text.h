// Live title texts: dates and times of day, countdown spans, placeholders
// ("{0:HH:mm}", "{0:3:00 PM|HH:mm:ss}") inside field text, and the countdown
// text, colour and blink phase of a title input. Pure functions of their
// inputs; nothing here draws.
#pragma once

#include <QDateTime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/input_records.h"

namespace brv {

// The colour a countdown text takes now (empty: its own) and whether it is
// in the off phase of its blinking.
struct CountdownStage {
  std::string colour;
  bool hidden = false;
};

std::string formatTitleDate(const QDateTime& when, const std::string& format);
// Whole seconds of `ms` (never negative) into the first HH, mm and ss; the
// largest of them carries the units the format leaves out ("mm:ss" of 1.5 h
// is "90:00").
std::string formatCountdown(double ms, const std::string& format);
std::string expandTitlePlaceholders(const std::string& text, const QDateTime& now);

// "now" is a time on the title clock in milliseconds.
std::optional<std::string> titleCountdownText(const Countdown& c, double now);
std::string titleCountdownDisplay(const Countdown& c, double now);
CountdownStage titleCountdownStage(const Countdown& c, double now);

// The named clock formats the title editor offers: (display name, field text).
const std::vector<std::pair<std::string, std::string>>& titleClockFormats();

}  // namespace brv
