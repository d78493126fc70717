// The master meter's parts that need no widget: the colour zones, the centre
// source read from the "monitors" settings blob, the tooltip text and the
// painting of the two bars. Pure functions.
#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

class QPainter;

namespace brv::meters {

struct MeterZone {
  double lowDb;
  double highDb;
  QColor normal;
  QColor muted;
};
// The five zones, quietest first.
const std::array<MeterZone, 5>& meterZones();

// The centre meter's source in a "monitors" blob: "Solo", "Off", or
// "Preview" for anything else (a blob that is not an object included).
QString centreSourceIn(const nlohmann::json& blob);
// The blob with its "centreMeter" set to `value`; a blob that is not an
// object becomes an empty object first.
nlohmann::json withCentreSource(const nlohmann::json& blob, const QString& value);

// "-inf" at 1e-5 or less, else the level in dB with one decimal.
QString dbText(float level);
// "label   L -6.0 dB   R -inf dB   (muted)", with the right-click hint on a
// second line for the centre meter.
QString levelText(const QString& label, float left, float right, bool muted, bool centre);

// At or above this level a channel's peak mark shows, and for 2 s after.
inline constexpr float kPeakLevel = 0.891f;
inline constexpr std::int64_t kPeakHoldMs = 1999;

// What one paint of a meter shows.
struct MeterPaint {
  int width = 0;
  int height = 0;
  std::array<float, 2> levels{0, 0};
  bool muted = false;
  QChar letter;  // null: no badge
  QColor trough;
};
// A channel that never reached the peak level.
inline constexpr std::int64_t kNeverPeaked = INT64_MIN;
// Paints the bars; `peakAt` (per channel, kNeverPeaked at first) is moved to
// `now` for a channel at the peak level.
void paintMeter(QPainter& painter, const MeterPaint& meter, std::array<std::int64_t, 2>& peakAt,
                std::int64_t now);
// The first lit row of a bar `barHeight` tall at `level`.
int litTop(float level, int barHeight);

}  // namespace brv::meters
