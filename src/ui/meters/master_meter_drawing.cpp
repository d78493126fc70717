/*
 * Turns levels into text, bar rows and coloured bands without keeping state of its own. paintMeter
 * maps the zone edges and the current level to rows with the same rounding, then fills each zone
 * only up to the lit top; the caller keeps the peak times between paints and supplies the current
 * time.
 */
#include "ui/meters/master_meter_drawing.h"

#include <QPainter>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ui/kit/meters.h"

namespace brv::meters {

namespace {

int nearest(double v) { return int(std::lround(v)); }

double levelOfDb(double db) { return std::pow(10.0, db / 20.0); }

// Rows from `top` to `bottom` of the bar from x0 to x1, inclusive corners.
void fillRows(QPainter& p, int x0, int x1, int top, int bottom, const QColor& colour) {
  p.fillRect(QRect(QPoint(x0, top), QPoint(x1, bottom)), colour);
}

}  // namespace

const std::array<MeterZone, 5>& meterZones() {
  // Each zone starts where the one before ends, so the bands meet without a gap. The outer limits
  // are only markers: paintMeter takes -200 as silence and 6 as the top of the bar.
  static const std::array<MeterZone, 5> zones{{
      {-200, -36, QColor("#008000"), QColor("#008080")},
      {-36, -18, QColor("#00C000"), QColor("#00C0C0")},
      {-18, -6, QColor("#00FF00"), QColor("#00FFFF")},
      {-6, -1, QColor("#FFFF00"), QColor("#FAFF74")},
      {-1, 6, QColor("#FF0000"), QColor("#FF0000")},
  }};
  return zones;
}

QString centreSourceIn(const nlohmann::json& blob) {
  std::string value = "Preview";
  if (blob.is_object()) {
    const auto it = blob.find("centreMeter");
    if (it != blob.end() && it->is_string()) value = it->get<std::string>();
  }
  if (value == "Solo" || value == "Off") return QString::fromStdString(value);
  return "Preview";
}

nlohmann::json withCentreSource(const nlohmann::json& blob, const QString& value) {
  nlohmann::json out = blob.is_object() ? blob : nlohmann::json::object();
  out["centreMeter"] = value.toStdString();
  return out;
}

QString dbText(float level) {
  // Keeps zero and negative levels away from the logarithm; a level of 0.5 gives "-6.0".
  if (level <= 1e-5f) return "-inf";
  return QString::number(20.0 * std::log10(double(level)), 'f', 1);
}

QString levelText(const QString& label, float left, float right, bool muted, bool centre) {
  QString text = QString("%1   L %2 dB   R %3 dB%4")
                     .arg(label, dbText(left), dbText(right), muted ? "   (muted)" : "");
  if (centre) text += "\nRight-click: Preview or Solo";
  return text;
}

int litTop(float level, int barHeight) {
  // A position of 0.25 on 80 rows gives row 60; position 0 gives 80, one past the last row, so
  // nothing is lit.
  return barHeight - nearest(Meter::position(level) * barHeight);
}

void paintMeter(QPainter& p, const MeterPaint& m, std::array<std::int64_t, 2>& peakAt,
                std::int64_t now) {
  const int w = m.width;
  int H = m.height;
  p.save();
  if (!m.letter.isNull()) {
    fillRows(p, 0, w - 1, 0, w - 1, QColor("#0A8F2F"));
    QFont font = p.font();
    font.setPixelSize(std::max(std::max(w, 11) - 3, 1));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, w, w), Qt::AlignCenter, QString(m.letter));
    // The bars start below the badge and a gap of 3 pixels; restore() undoes the shift.
    p.translate(0, w + 3);
    H = m.height - w - 3;
  }
  // With w = 11 the channels take columns 0 to 4 and 6 to 10, and column 5 stays unpainted between
  // them.
  const int half = std::max((w - 1) / 2, 2);
  const int lefts[2] = {0, half + 1};
  const int rights[2] = {half - 1, 2 * half};
  for (int ch = 0; ch < 2; ++ch) {
    const float v = m.levels[ch];
    const int x0 = lefts[ch], x1 = rights[ch];
    fillRows(p, x0, x1, 0, H - 1, m.trough);
    const int top = litTop(v, H);
    for (const MeterZone& zone : meterZones()) {
      const double lo = zone.lowDb < -150 ? 0.0 : levelOfDb(zone.lowDb);
      const int b = H - nearest(Meter::position(lo) * H);
      const int t = zone.highDb > 0 ? 0 : H - nearest(Meter::position(levelOfDb(zone.highDb)) * H);
      const int from = std::max(t, top);
      if (from < b) fillRows(p, x0, x1, from, b - 1, m.muted ? zone.muted : zone.normal);
    }
    if (v >= kPeakLevel) peakAt[ch] = now;
    // kNeverPeaked is tested first because subtracting INT64_MIN could overflow. A peak at 5000
    // shows through 6999.
    if (v >= kPeakLevel || (peakAt[ch] != kNeverPeaked && now - peakAt[ch] <= kPeakHoldMs))
      fillRows(p, x0, x1, 0, 1, QColor("#FF0000"));
  }
  p.restore();
}

}  // namespace brv::meters
