// What the two monitors draw over their pictures: on the Preview the
// waveform monitor, the safe-area guides or grid and the registered
// overlays; on the Output the registered overlays and the blinking alert
// banner. The choices come from the production's ui record on every call.
// GUI thread only.
#pragma once

#include <QRect>
#include <string>

class QPainter;

namespace brv::guides {

// The largest number of grid columns and rows drawn: a grid value from a
// preset or a remote caller cannot ask for millions of lines.
inline constexpr int kMaxGrid = 64;

// The columns and rows of a "GRID n" value (scanned like "GRID %d"); both 0
// when the value is no grid. "GRID 8" means 8 x 4.5 (square cells on
// 16:9), "GRID 16" 4 x 4, "GRID 32" 8 x 4; others n x n, capped at kMaxGrid.
struct Grid {
  double columns = 0;
  double rows = 0;
};
Grid gridOf(const std::string& value);

// One guide rectangle or line in fractions of the picture rectangle, with
// the guide pen (dashed when asked).
void drawGuideRect(QPainter& painter, const QRect& rect, bool dashed, double fx, double fy,
                   double fw, double fh);
void drawGuideLine(QPainter& painter, const QRect& rect, double fx1, double fy1, double fx2,
                   double fy2);
// The guides of a safe-area value; "None" draws nothing.
void drawGuides(QPainter& painter, const QRect& rect, const std::string& value);

// The alert banner's height for a picture `height` pixels tall.
int bannerHeight(int height);
// Where the alert banner stands on the picture.
QRect alertBannerRect(const QRect& rect);
// The banner with `text` at the top of the picture.
void drawAlertBanner(QPainter& painter, const QRect& rect, const std::string& text);

// The registered monitor overlays, each between a save and a restore.
void paintOverlays(QPainter& painter, const QRect& rect, bool output);

// The painters of the two monitors.
void paintPreview(QPainter& painter, const QRect& rect);
void paintOutput(QPainter& painter, const QRect& rect);
// Offers the waveform monitor the newest frame while a mode is chosen.
void updateScope();

}  // namespace brv::guides
