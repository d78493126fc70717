// The arithmetic and wording of the Input Settings pages, apart from their
// widgets: times, measured formats, the per-mix automation table, trigger
// rows and the PTZ tab's speed and shown region.
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <string>

namespace brv {

struct InputState;
struct InputTrigger;
struct Position;

// Milliseconds as "HH:MM:SS.CC" (negative counts as 0; hours unbounded).
QString formatPlayTime(double ms);

// What the General tab shows of the source's format.
struct SourceFormatText {
  QString aspect;      // "Widescreen", "Normal" or "1.25:1"
  QString resolution;  // "1920x1080"
  QString frameRate;   // "25p", "29.97p", "50i"
};
// `measuredFps` above 0 (a live source's count) replaces the stored rate
// when more than 3 % off it, snapped to a standard rate within 1.5 %;
// `frameWidth`/`frameHeight` above 0 replace the stored size.
SourceFormatText sourceFormat(const InputState& in, double engineFps, double measuredFps = 0,
                              int frameWidth = 0, int frameHeight = 0);

// One tick of the mix table (row 1..16, column 1..4: audio, play, restart,
// pause): pads "mixAuto" to 15 entries first, then sets the flag.
void setMixFlag(InputState& in, int row, int column, bool on);
// The flag a cell of the mix table shows.
bool mixFlag(const InputState& in, int row, int column);

// The seven texts of a trigger's row after its "On" tick.
QStringList triggerRowTexts(const InputTrigger& trigger);

// The PTZ speed text of a slider position 1..100 ("0.5", "1", "0.07").
QString ptzSpeedText(int slider);
// The part of `r` that a position shows of the full frame; empty when the
// zoom is not above 0.
QRectF ptzShownRect(const Position& p, const QRectF& r);
// Networked PTZ device types (their commands go to an address).
bool ptzNetworked(const QString& type);
// A camera address: a host name or address, with an optional port.
bool ptzAddressValid(const QString& address);
// The address hint of a device type.
QString ptzAddressHint(const QString& type);

}  // namespace brv
