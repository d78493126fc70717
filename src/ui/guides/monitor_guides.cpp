/*
 * Paints the scope, guides, overlays and alert banner over a monitor's picture, reading the
 * current choices from the store. Guide shapes are given as fractions of the picture rectangle and
 * turned into points by one helper, so they scale with the monitor. A safe-area value is plain
 * text: its prefix, a substring or the number after GRID picks the shapes. Both monitor painters
 * hold an OverlayPlaces while their overlays run, which is what lets placeOverlay stack the boxes.
 */
#include "ui/guides/monitor_guides.h"

#include <QPainter>
#include <algorithm>
#include <cctype>

#include "app/store.h"
#include "engine/status/alerts.h"
#include "ui/guides/overlay_places.h"
#include "ui/main/window_hooks.h"
#include "ui/scopes/scope.h"
#include "ui/transitions/tbar.h"

namespace brv::guides {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool scopeOn(const std::string& mode) { return !mode.empty() && mode != "None"; }

// The number of a "GRID n" value, clamped to +-kMaxGrid; false when the
// value is no grid.
bool gridNumber(const std::string& value, long long& n) {
  if (!startsWith(value, "GRID")) return false;
  std::size_t i = 4;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  n = 0;
  // The running value is held at 1000000, so a long row of digits cannot overflow; gridOf narrows
  // it to kMaxGrid. Text after the digits is ignored.
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
    n = std::min<long long>(n * 10 + (value[i] - '0'), 1000000);
  if (negative) n = -n;
  return true;
}

QPen guidePen(bool dashed) {
  return QPen(QColor(255, 255, 255, 200), 1, dashed ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap,
              Qt::BevelJoin);
}

// Fraction 1 lands on left + width, one past QRect::right().
QPointF at(const QRect& r, double fx, double fy) {
  return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy);
}

}  // namespace

Grid gridOf(const std::string& value) {
  long long n = 0;
  if (!gridNumber(value, n)) return {};
  if (n == 8) return {8, 4.5};
  if (n == 16) return {4, 4};
  if (n == 32) return {8, 4};
  // Zero and negative numbers pass through, and the loops in drawGuides then draw no line.
  const double capped = double(std::clamp<long long>(n, -kMaxGrid, kMaxGrid));
  return {capped, capped};
}

void drawGuideRect(QPainter& painter, const QRect& rect, bool dashed, double fx, double fy,
                   double fw, double fh) {
  painter.setPen(guidePen(dashed));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(at(rect, fx, fy), QSizeF(rect.width() * fw, rect.height() * fh)));
}

void drawGuideLine(QPainter& painter, const QRect& rect, double fx1, double fy1, double fx2,
                   double fy2) {
  painter.setPen(guidePen(false));
  painter.drawLine(at(rect, fx1, fy1), at(rect, fx2, fy2));
}

void drawGuides(QPainter& painter, const QRect& rect, const std::string& value) {
  if (value == "None") return;
  painter.setPen(guidePen(false));
  const bool smpte = startsWith(value, "SMPTE");
  if (smpte || startsWith(value, "90%")) {
    drawGuideRect(painter, rect, false, 0.05, 0.05, 0.9, 0.9);
    drawGuideRect(painter, rect, false, 0.1, 0.1, 0.8, 0.8);
  }
  if (smpte) {
    drawGuideLine(painter, rect, 0.48, 0.5, 0.52, 0.5);
    drawGuideLine(painter, rect, 0.5, 0.47, 0.5, 0.53);
  }
  // Looked for anywhere in the value, so it adds to the rectangles above. On a 16:9 picture a 4:3
  // area is 0.75 of the width, which leaves 0.125 at each side.
  if (value.find("4:3") != std::string::npos)
    drawGuideRect(painter, rect, true, 0.125, 0, 0.75, 1);
  const Grid grid = gridOf(value);
  if (grid.columns >= 2)
    for (int k = 1; k < grid.columns; ++k)
      drawGuideLine(painter, rect, k / grid.columns, 0, k / grid.columns, 1);
  // Rows may be fractional: 4.5 gives lines at 1/4.5 to 4/4.5 of the height, and the last row is
  // half as tall as the others.
  for (int k = 1; k < grid.rows; ++k) drawGuideLine(painter, rect, 0, k / grid.rows, 1, k / grid.rows);
  // On 16:9 a square is 9/16 = 0.5625 of the width, and a 9:16 area is 9/16 of that again,
  // 0.31640625; each is centred.
  if (value == "Square 1:1") drawGuideRect(painter, rect, false, 0.21875, 0, 0.5625, 1);
  if (value == "Vertical 9:16") drawGuideRect(painter, rect, false, 0.341796875, 0, 0.31640625, 1);
}

// The two branches meet at 216, where 216 / 12 is 18. A height of 360 gives 30, and from 408 up it
// stays 34.
int bannerHeight(int height) { return height < 216 ? 18 : std::min(height / 12, 34); }

QRect alertBannerRect(const QRect& rect) {
  const int w = rect.width(), c = bannerHeight(rect.height());
  return QRect(rect.left() + w / 10, rect.top() + 6, (8 * w) / 10, c);
}

void drawAlertBanner(QPainter& painter, const QRect& rect, const std::string& text) {
  const QRect banner = alertBannerRect(rect);
  const int c = banner.height();
  painter.fillRect(banner, QColor(200, 0, 0, 224));
  QFont font = painter.font();
  font.setPixelSize(std::max((2 * c) / 3, 1));
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(banner, Qt::AlignCenter, QString::fromStdString(text));
}

void paintOverlays(QPainter& painter, const QRect& rect, bool output) {
  for (const auto& overlay : MonitorOverlayRegistry::list()) {
    painter.save();
    overlay(painter, rect, output);
    painter.restore();
  }
}

void paintPreview(QPainter& painter, const QRect& rect) {
  // Not used by name: its lifetime alone makes it the current set of places for the overlays
  // below.
  const OverlayPlaces places;
  const UiState& ui = Store::get().production.ui;
  if (scopeOn(ui.waveform)) scope::draw(painter, rect, ui.waveform);
  drawGuides(painter, rect, ui.safeArea);
  paintOverlays(painter, rect, false);
}

void paintOutput(QPainter& painter, const QRect& rect) {
  const OverlayPlaces places;
  // The banner's place is kept while the alert lasts, in both halves of
  // its blink, so that the boxes below it stand still.
  const std::string alert = currentAlert();
  // Taken before the overlays run, because placeOverlay moves only the later box. The banner
  // itself is painted after them and so lies on top.
  if (!alert.empty()) placeOverlay(alertBannerRect(rect));
  paintOverlays(painter, rect, true);
  if (!alert.empty() && alertBlinkOn()) {
    painter.save();
    drawAlertBanner(painter, rect, alert);
    painter.restore();
  }
}

void updateScope() {
  const std::string& mode = Store::get().production.ui.waveform;
  if (scopeOn(mode)) scope::update(mode);
}

}  // namespace brv::guides
