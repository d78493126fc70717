// The texts every rundown display shares: durations and countdowns, their
// parsing, input labels, the transition choices and the colour of a
// remaining time.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <string>
#include <vector>

namespace brv::show {

struct TransitionChoice {
  QString label;      // what the user sees
  std::string value;  // what a segment stores and calls
};

// Whole seconds as "MM:SS" below an hour, else "H:MM:SS"; "-" for negative
// values of a second or more, "+" for positive ones when `plus`.
QString fmtDuration(double ms, bool plus);
// As fmtDuration without sign, positive values rounded up to the second.
QString fmtCountdown(double ms);
// Whole seconds from "h:mm:ss", "m:ss", "12.5", "45s" or "1h 2m 3s", as
// readTimeValue reads a time; -1 when the text is no duration.
double parseDuration(const QString& text);
// "3 Camera 1" for the input the reference names, "⚠ <ref>" when none.
QString inputLabel(const std::string& key);
// Cut, Fade, Transition 1-4, Preview only, the effects, Stinger 1-8.
const std::vector<TransitionChoice>& transitionChoices();
QString transitionLabel(const std::string& value);
// "HH:mm:ss" of instants in the local zone, converting to local time once
// per hour of the instants met (the displays format many at a time).
class ClockTexts {
 public:
  QString text(qint64 epochMs);

 private:
  std::map<qint64, int> offsets_;  // hour since the epoch -> offset in s
};

// Neutral for an open segment, red when over, orange in the last 30 s,
// green before.
QColor remainingColour(double ms, bool open);

// Whether a step's transition uses the step's transition duration: every one
// but Cut, Preview and the names beginning with Transition or Stinger.
inline bool takesDuration(const std::string& t) {
  return t != "Cut" && t != "Preview" && t.rfind("Transition", 0) != 0 &&
         t.rfind("Stinger", 0) != 0;
}

}  // namespace brv::show
