// The transport bars' arithmetic: time texts, the seek mapping of the
// position bar, the wheel step and what the bar shows for an input. Pure
// functions.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace brv::transport {

// "hh:mm:ss" of the whole seconds of max(ms, 0); hours grow past two digits.
QString formatTime(double ms);
// "position / duration / remaining" (remaining up to the mark out when one
// is set), only the position without a duration; `listPrefix` goes first.
QString timeText(double position, double duration, double markOut, const QString& listPrefix);
// "3/5  " for the third of five items.
QString listPrefix(int selectedIndex, int itemCount);

// The position a press at `x` on a bar `width` pixels wide seeks to.
double seekPosition(double x, int width, double duration);
// The position after a wheel turn of `delta` (positive: forward): one frame,
// ten with Shift, kept within 0..duration.
double wheelPosition(double position, double duration, double frameMs, int delta, bool shift);

// What a transport bar shows for the input on its monitor.
struct Shown {
  bool shown = false;     // position bar and time
  bool controls = false;  // restart, play/pause, loop
  bool listLike = false;  // previous and next
};
// `playable`/`items`: the input's type flags; `exists` false for no input.
Shown shownFor(bool exists, bool playable, bool items, bool isOutput, bool controlsUnderOutput);

// One entry of the mark menu.
struct MarkItem {
  QString text;  // empty: a separator
  bool enabled = true;
  std::string function;
};
std::vector<MarkItem> markItems(double position, double markIn, double markOut);

}  // namespace brv::transport
