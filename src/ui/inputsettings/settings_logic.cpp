/*
 * Turns input state into the texts, flags and rectangles that the settings pages show. The
 * functions work on their arguments, apart from triggerRowTexts, which looks inputs up in the
 * Store, and setMixFlag, which changes the input it is given. setMixFlag and mixFlag share one
 * layout: row 1 is the input's own flags and rows 2 to 16 are entries 0 to 14 of mixAuto. The PTZ
 * helpers decide by words inside the device type's text, so renaming a type can change how it is
 * treated.
 */
#include "ui/inputsettings/settings_logic.h"

#include <QRegularExpression>
#include <cmath>

#include "app/store.h"
#include "state/input_state.h"
#include "ui/kit/stored_choice.h"

namespace brv {

QString formatPlayTime(double ms) {
  // Written as a negation so that NaN becomes 0 too.
  if (!(ms > 0)) ms = 0;
  // Cut, not rounded, to hundredths. 3723450 ms gives 372345, which splits into 01:02:03.45.
  const long long total = static_cast<long long>(ms / 10.0);  // hundredths
  const long long cs = total % 100, s = (total / 100) % 60, m = (total / 6000) % 60;
  const long long h = total / 360000;
  const auto two = [](long long v) { return QString::number(v).rightJustified(2, '0'); };
  return QString("%1:%2:%3.%4").arg(two(h), two(m), two(s), two(cs));
}

namespace {

double snapRate(double measured) {
  static const double rates[] = {23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60};
  // The first rate within 1.5 % wins. 49.6 is too far from 48 but within 0.75 of 50, so it gives
  // 50; 27 matches none and is returned as it is.
  for (double r : rates)
    if (std::abs(measured - r) <= r * 0.015) return r;
  return measured;
}

}  // namespace

SourceFormatText sourceFormat(const InputState& in, double engineFps, double measuredFps,
                              int frameWidth, int frameHeight) {
  int w = in.width, h = in.height;
  double fps = in.fps > 0 ? in.fps : engineFps;
  if (measuredFps > 0) {
    if (frameWidth > 0 && frameHeight > 0) {
      w = frameWidth;
      h = frameHeight;
    }
    // Interlaced rates are shown in fields, two per counted frame: 25 measured compares as 50.
    const double measured = in.interlaced ? measuredFps * 2 : measuredFps;
    if (std::abs(measured - fps) > fps * 0.03) fps = snapRate(measured);
  }
  SourceFormatText out;
  // A height below 2 counts as 1, which avoids a division by zero when the size is unknown.
  const double r = double(w) / (h < 2 ? 1 : h);
  if (std::abs(r - 16.0 / 9.0) < 0.03)
    out.aspect = "Widescreen";
  else if (std::abs(r - 4.0 / 3.0) < 0.03)
    out.aspect = "Normal";
  else
    out.aspect = QString("%1:1").arg(QString::number(r, 'f', 2));
  out.resolution = QString("%1x%2").arg(w).arg(h);
  QString rate = QString::number(fps, 'f', 2);
  // Drops zeros at the end, and the point if nothing is left after it: "25.00" becomes "25", while
  // "29.97" stays.
  rate.remove(QRegularExpression("\\.?0+$"));
  out.frameRate = rate + (in.interlaced ? "i" : "p");
  return out;
}

void setMixFlag(InputState& in, int row, int column, bool on) {
  // Padding comes before the tick, even for row 1, so new entries take the input's flags as they
  // were. They match what mixFlag shows for a missing entry, so no other cell changes.
  while (in.mixAuto.size() < 15) {
    MixAuto entry;
    entry.audio = false;
    entry.play = in.autoPlay;
    entry.restart = in.autoRestart;
    entry.pause = in.autoPause;
    in.mixAuto.push_back(entry);
  }
  if (row == 1) {
    bool* flags[] = {&in.audio.autoMix, &in.autoPlay, &in.autoRestart, &in.autoPause};
    if (column >= 1 && column <= 4) *flags[column - 1] = on;
    return;
  }
  if (row < 2 || row - 2 >= static_cast<int>(in.mixAuto.size())) return;
  MixAuto& e = in.mixAuto[row - 2];
  bool* flags[] = {&e.audio, &e.play, &e.restart, &e.pause};
  if (column >= 1 && column <= 4) *flags[column - 1] = on;
}

bool mixFlag(const InputState& in, int row, int column) {
  if (column < 1 || column > 4) return false;
  if (row == 1) {
    const bool flags[] = {in.audio.autoMix, in.autoPlay, in.autoRestart, in.autoPause};
    return flags[column - 1];
  }
  if (row - 2 >= 0 && row - 2 < static_cast<int>(in.mixAuto.size())) {
    const MixAuto& e = in.mixAuto[row - 2];
    const bool flags[] = {e.audio, e.play, e.restart, e.pause};
    return flags[column - 1];
  }
  // A mix without an entry shows the input's own flags, with audio off.
  const bool flags[] = {false, in.autoPlay, in.autoRestart, in.autoPause};
  return flags[column - 1];
}

QStringList triggerRowTexts(const InputTrigger& t) {
  QString input;
  // The fixed values are tested before the lookup, so "0" and "-1" are not resolved as inputs.
  if (t.input.empty() || t.input == "Self")
    input = "Self";
  else if (t.input == "0")
    input = "Preview";
  else if (t.input == "-1")
    input = "Output";
  else if (const InputState* in = std::as_const(Store::get()).resolve(t.input))
    input = QString("%1 %2").arg(in->number).arg(QString::fromStdString(in->title));
  else
    input = missingInputText(QString::fromStdString(t.input));
  return {QString::fromStdString(t.trigger),
          QString::fromStdString(t.function),
          input,
          QString::number(t.duration, 'g', 6),
          QString::number(t.delay, 'g', 6),
          QString::fromStdString(t.value),
          QString::number(t.mix)};
}

QString ptzSpeedText(int slider) { return QString::number(slider / 100.0, 'g', 6); }

QRectF ptzShownRect(const Position& p, const QRectF& r) {
  const double zx = p.zoom * p.zoomX, zy = p.zoom * p.zoomY;
  // Also refuses NaN, and guards the divisions below.
  if (!(zx > 0) || !(zy > 0)) return {};
  const double dx = p.panX / (2 * zx), dy = p.panY / (2 * zy);
  // The part is 1/zoom of the frame in size. With zoom 2 and panX 0.5, dx is 0.125, so on a 320
  // wide frame it starts at 40 and is 160 wide. A positive panX moves it left, a positive panY
  // down.
  const QRectF v(r.left() + r.width() * (0.5 - dx - 0.5 / zx),
                 r.top() + r.height() * (0.5 + dy - 0.5 / zy), r.width() / zx, r.height() / zy);
  return v.intersected(r);
}

bool ptzNetworked(const QString& type) { return type.contains("VISCA") || type.contains("CGI"); }

bool ptzAddressValid(const QString& address) {
  static const QRegularExpression form(
      "^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(?::([0-9]{1,5}))?$");
  const QRegularExpressionMatch m = form.match(address);
  if (!m.hasMatch()) return false;
  // The pattern allows five digits, so the limit is checked here: 65535 passes, 65536 fails.
  return m.captured(1).isEmpty() || m.captured(1).toInt() <= 65535;
}

QString ptzAddressHint(const QString& type) {
  // The makers are tested before VISCA because "Sony VISCA over IP" contains both words.
  if (type.contains("Panasonic")) return "192.168.1.100";
  if (type.contains("Sony")) return "192.168.1.100:52381";
  if (type.contains("VISCA")) return "192.168.1.100:1259";
  return {};
}

}  // namespace brv
