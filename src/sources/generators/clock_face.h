// What a Clock input shows at one moment: the texts to draw, the value that
// drives hands, rings and bars, and the state flags that pick colours,
// blinking and hiding; with the operations that make it from the params
// and, for the running modes, from a value in seconds.
#pragma once

#include <QString>

#include "sources/generators/gen_params.h"

namespace brv::gen {

struct ClockFace {
  QString text;          // the main time text (an overtime "-" is not in it)
  QString ampm;          // "AM" / "PM" in the 12-hour time of day
  QString date;          // the date line when shown
  double seconds = 0;    // the value behind hands and redraws
  double progress = -1;  // 0..1 for bars and rings; -1: none
  double span = 0;       // seconds a full bar stands for while above zero
  bool overtime = false;
  bool warn = false;
  bool blinkZone = false;
  bool hidden = false;
  bool blinkOff = false;
};

// A duration as "mm:ss", "hh:mm:ss", "Nd hh:mm:ss", with tenths or without
// seconds; negative values show as zero.
QString formatDuration(double seconds, bool alwaysHours, bool showSeconds, bool tenths,
                       bool roundUp);
void countdownFace(ClockFace& face, const Params& params, double remaining, double span,
                   double sinceZero);
void stopwatchFace(ClockFace& face, const Params& params, double elapsed);
// "Time of Day", "Countdown To" and "Time Since" from the wall clock; the
// remaining seconds of "Countdown To" go through `remaining` when given.
ClockFace wallClockFace(const Params& params, double* remaining);
// The offset in minutes of a time zone text ("UTC+05:30"); false for local
// time.
bool zoneOffset(const std::string& zone, int& minutes);

}  // namespace brv::gen
