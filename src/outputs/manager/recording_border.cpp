/*
 * Draws a red frame just inside a rectangle, and gives RecordingMarks its test for which keys are
 * being recorded.
 */
#include "outputs/manager/recording_border.h"

#include <QPainter>
#include <QPen>

#include "app/registries/recording_marks.h"
#include "app/store.h"
#include "outputs/manager/outputs.h"

namespace brv::out {

void paintRecordingBorder(QPainter& painter, const QRect& area) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor("#FF2A2A"), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // The 2-wide pen straddles its path, so a 1 inset keeps it inside: for x 0 to 100 the path runs
  // 1 to 99.
  painter.drawRect(area.adjusted(1, 1, -1, -1));
  painter.restore();
}

void installRecordingMarks() {
  RecordingMarks::recorded() = [](const std::string& key) {
    // "Output" falls through to recordsPicture when the recording flag is off.
    if (key == "Output" && Store::get().production.outputStatus.recording) return true;
    return Outputs::get().recordsPicture(key);
  };
}

}  // namespace brv::out
