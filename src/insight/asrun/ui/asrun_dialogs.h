// The as-run exports saved through a file dialog, the YouTube Chapters
// dialog and the Screen Time page with its painted chart.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "insight/asrun/asrun_log.h"

class QComboBox;
class QTableWidget;

namespace brv::insight {

// Whole seconds as "HH:MM:SS" (hours may pass 99); negative gives zero.
QString fmtDuration(double ms);
// A time (ms since the epoch) as local "HH:mm:ss".
QString hhmmss(double ms);
// Fills a range combo box with the three report ranges (data = the range)
// and selects `current` (the first when no item has it).
void fillRanges(QComboBox* combo, int current);

// Asks for a file and saves the export `kind` ("csv", "edl", "fcpxml",
// "screentime") of the range there; any other kind does nothing.
void exportWithDialog(QWidget* parent, const QString& kind, int range);

// Opens (or raises, keeping its range) the one YouTube Chapters dialog.
void openYouTubeChapters(int range);
QWidget* youTubeChaptersDialog();

// How long each input was on program: bars, longest first.
class ScreenTimeChart : public QWidget {
 public:
  using QWidget::QWidget;
  ~ScreenTimeChart() override;
  std::vector<asrun::ScreenTimeRow> rows;
  // The bar length of row `i` for a widget `width` wide.
  int barLength(std::size_t i, int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

struct ScreenTimeView {
  QComboBox* range = nullptr;
  QTableWidget* table = nullptr;
  ScreenTimeChart* chart = nullptr;
};

// The Screen Time page (table over chart), filled by fillScreenTime.
QWidget* buildScreenTimePage(ScreenTimeView& view);
void fillScreenTime(const ScreenTimeView& view);

}  // namespace brv::insight
