/*
 * Paints an input's status marks straight onto the caller's painter, in a fixed order in which
 * later marks cover earlier ones: progress, slides, triggers, badges, recording border, error box,
 * level bars. The input's record is read afresh from the store on each call, the slide count comes
 * from its source and the levels from the run-time status. The text helpers share function-local
 * fonts, metrics and laid-out texts that have no lock, so painting belongs on one thread.
 */
#include "ui/cards/thumb_overlay.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "app/registries/tile_badges.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "ui/cards/card_support.h"
#include "ui/kit/meters.h"

namespace brv {

// Times come in milliseconds. A mark-out of zero or less means none, and one past the end is cut
// to the duration: position 30000, duration 100000 and mark-out 90000 leave 60 seconds,
// "00:01:00".
QString remainingTimeText(double position, double duration, double markOut) {
  const double end = markOut > 0 ? std::min(duration, markOut) : duration;
  const double left = std::max(0.0, (end - position) / 1000.0);
  // Tested before the cast, because converting a double too large for the integer type is
  // undefined; such a length, infinity included, reads as zero.
  const long long s = left > 1e12 ? 0 : static_cast<long long>(left);
  return QString("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar('0'))
      .arg(s / 60 % 60, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

// Wraps round at both ends: of 5 slides, 7 gives 2 and -1 gives 4. The count is added before the
// second remainder because % keeps the sign of a negative index; a count below 1 has to leave
// first, or it would divide by zero.
int slideIndex(int selected, int count) {
  if (count < 1) return 0;
  const int index = ((selected % count) + count) % count;
  return std::clamp(index, 0, count - 1);
}

// Silence is answered first, as the logarithm of zero is minus infinity. The limits are exclusive
// and tried from the loudest down: a level of 0.5 is about -6.02 dB, so it misses yellow and gets
// the bright green.
QColor levelColour(double level) {
  if (level <= 0) return QColor("#008000");
  const double db = 20.0 * std::log10(level);
  if (db > -1) return QColor("#FF0000");
  if (db > -6) return QColor("#FFFF00");
  if (db > -18) return QColor("#00FF00");
  if (db > -36) return QColor("#00C000");
  return QColor("#008000");
}

namespace {

// A rectangle from inclusive corners.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// The 10-pixel fonts of the marks, made once: every thumbnail paints them
// on every frame it shows.
const QFont& markFont(bool bold) {
  static const QFont fonts[2] = {[] {
                                   QFont f;
                                   f.setPixelSize(10);
                                   return f;
                                 }(),
                                 [] {
                                   QFont f;
                                   f.setPixelSize(10);
                                   f.setBold(true);
                                   return f;
                                 }()};
  return fonts[bold ? 1 : 0];
}

const QFontMetrics& markMetrics(bool bold) {
  static const QFontMetrics metrics[2] = {QFontMetrics(markFont(false)),
                                          QFontMetrics(markFont(true))};
  return metrics[bold ? 1 : 0];
}

void setPixelFont(QPainter& p, int, bool bold) { p.setFont(markFont(bold)); }

// One line centred in a box. The texts are laid out once and kept: the
// same few hundred texts (times, slide counts, "T") come back every frame.
void drawCentred(QPainter& p, const QRect& box, const QString& text, bool bold) {
  // One cache for each weight, since the same text has another layout in bold.
  static std::unordered_map<QString, QStaticText> laidOut[2];
  auto& cache = laidOut[bold ? 1 : 0];
  auto it = cache.find(text);
  if (it == cache.end()) {
    // Emptied whole once it has passed 1024 texts, which bounds its memory; this happens before
    // the insertion, so the iterator used below stays valid.
    if (cache.size() > 1024) cache.clear();
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    // Laid out in the mark font so that the size read below fits it. Callers set the same weight
    // on the painter first, because the text is drawn in the painter's font.
    line.prepare(QTransform(), markFont(bold));
    it = cache.emplace(text, std::move(line)).first;
  }
  const QSizeF size = it->second.size();
  p.drawStaticText(QPointF(box.x() + (box.width() - size.width()) / 2.0,
                           box.y() + (box.height() - size.height()) / 2.0),
                   it->second);
}

// Paints the recording badge at the left and the timecode at the right, from what the registered
// hook reports; without a hook, or when it returns false, nothing is drawn. An empty timecode
// rectangle means there is no timecode to draw or to avoid.
void paintBadges(QPainter& p, int W, const InputState& in, bool meters) {
  InputTileBadges::Info info;
  const auto& get = InputTileBadges::get();
  if (!get || !get(in.key, info)) return;
  // The triggers badge covers x 3 to 16, so with triggers the recording badge starts at 20.
  const int left = in.triggers.empty() ? 3 : 20;
  // With meters the timecode box ends at W - 11, clear of the level bars that start at W - 8;
  // without them it ends at W - 4.
  const int offset = meters ? -17 : -10;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  setPixelFont(p, 10, true);
  QFont tcFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  tcFont.setPixelSize(10);
  tcFont.setBold(true);
  QRect tc;
  if (!info.timecode.empty()) {
    // Measured from a full-length pattern, so the box keeps its width whatever the timecode reads.
    const int w = QFontMetrics(tcFont).horizontalAdvance("00:00:00:00");
    tc = corners(W - 1 + offset - w, 3, W - 1 + offset + 7, 16);
  }
  if (info.rec) {
    QString label = "CAM REC";
    int bw = p.fontMetrics().horizontalAdvance(label) + 10;
    // When the two boxes would meet, the label is shortened first; only if that is not enough does
    // the timecode move down to a second row, y 19 to 32.
    if (!tc.isEmpty() && left + 4 + bw > tc.left()) {
      label = "REC";
      bw = p.fontMetrics().horizontalAdvance(label) + 10;
      if (left + 4 + bw > tc.left()) tc = corners(tc.left(), 19, tc.right(), 32);
    }
    // An active recording shows steadily. A blinking idle badge shows in every other half second,
    // counting the clock in nanoseconds, and changes only when the thumbnail is painted again.
    const bool shown =
        info.recActive || !info.recBlink ||
        (std::chrono::steady_clock::now().time_since_epoch().count() / 500000000) % 2 == 0;
    if (shown) {
      const QRect badge = corners(left, 3, left + bw - 1, 16);
      p.setBrush(info.recActive ? QColor("#E0141E") : QColor(70, 76, 84, 230));
      p.drawRoundedRect(badge, 3, 3);
      p.setPen(info.recActive ? QColor(Qt::white) : QColor("#B4BAC0"));
      p.drawText(badge, Qt::AlignCenter, label);
      p.setPen(Qt::NoPen);
    }
  }
  if (!tc.isEmpty()) {
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(tc, 3, 3);
    p.setPen(Qt::white);
    p.setFont(tcFont);
    p.drawText(tc, Qt::AlignCenter, QString::fromStdString(info.timecode));
  }
  p.restore();
}

}  // namespace

void paintSlideCounter(QPainter& p, int W, int H, int selected, int n) {
  if (n < 1) return;
  const int index = slideIndex(selected, n);
  // The bar covers the slides up to and including the shown one: the first of 4 in a width of 200
  // fills x 0 to 49, and the last fills the whole width.
  p.fillRect(corners(0, H - 3, int(double(index + 1) * W / n) - 1, H - 1), QColor("#2E9BFF"));
  setPixelFont(p, 10, true);
  const QString text = QString("%1 / %2").arg(index + 1).arg(n);
  // The box is 8 pixels wider than its text, 4 on either side.
  const QRect box = corners(4, H - 18, markMetrics(true).horizontalAdvance(text) + 11, H - 5);
  p.fillRect(box, QColor(0, 0, 0, 170));
  p.setPen(Qt::white);
  drawCentred(p, box, text, true);
  setPixelFont(p, 10, false);
}

void paintThumbOverlay(const Engine& engine, QPainter& p, int W, int H, const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return;
  if (in->duration > 0) {
    const double fraction = std::clamp(in->position / in->duration, 0.0, 1.0);
    // At position zero the right corner is -1, which makes the rectangle empty and paints no bar.
    p.fillRect(corners(0, H - 3, int(fraction * W) - 1, H - 1), QColor("#FF8C00"));
    const QRect box = corners(W - 58, H - 18, W - 5, H - 5);
    p.fillRect(box, QColor(0, 0, 0, 150));
    setPixelFont(p, 10, false);
    p.setPen(Qt::white);
    drawCentred(p, box, remainingTimeText(in->position, in->duration, in->markOut), false);
  }
  if (in->type == "PDF" || in->type == "Photos" || in->type == "PowerPoint") {
    const Source* source = engine.sources().source(key);
    // No source counts as no slides, and the counter then paints nothing.
    const int n = source ? source->itemCount() : 0;
    paintSlideCounter(p, W, H, in->selectedIndex, n);
  }
  if (!in->triggers.empty()) {
    // One enabled trigger is enough for the green badge; grey means that all of them are off.
    const bool any = std::any_of(in->triggers.begin(), in->triggers.end(),
                                 [](const InputTrigger& t) { return t.enabled; });
    // This block does not save the painter, so the hint is put back by hand for the marks that
    // follow.
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(any ? QColor("#0A8F2F") : QColor(70, 76, 84, 230));
    const QRect badge = corners(3, 3, 16, 16);
    p.drawRoundedRect(badge, 3, 3);
    p.setBrush(Qt::NoBrush);
    setPixelFont(p, 10, true);
    p.setPen(any ? QColor(Qt::white) : QColor("#B4BAC0"));
    drawCentred(p, badge, "T", true);
    p.setRenderHint(QPainter::Antialiasing, antialiased);
    setPixelFont(p, 10, false);
  }
  const bool meters = in->hasAudio && Store::get().settings.audio.showMeterNextToInputs;
  paintBadges(p, W, *in, meters);
  if (const auto& recorded = RecordingMarks::recorded(); recorded && recorded(key))
    if (const auto& border = RecordingMarks::paintBorder()) border(p, QRect(0, 0, W, H));
  if (in->error) {
    const QRect box = corners(4, H / 2 - 14, W - 5, H / 2 + 13);
    p.fillRect(box, QColor(139, 0, 0, 220));
    setPixelFont(p, 10, false);
    p.setPen(Qt::white);
    p.drawText(box.adjusted(3, 0, -3, 0), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromStdString(*in->error));
  }
  if (meters) {
    // Kept in a local while the iterator into its meters is in use.
    const auto status = runTimeStatus(engine);
    const auto it = status->meters.inputs.find(key);
    // An input without a meter entry counts as silent on both sides.
    const double levels[2] = {it == status->meters.inputs.end() ? 0.0 : it->second[0],
                              it == status->meters.inputs.end() ? 0.0 : it->second[1]};
    for (int side = 0; side < 2; ++side) {
      // Bars grow up from the bottom edge, each 3 pixels wide with a pixel between them. Muting
      // changes only the colour; the height still follows the level.
      const int h = int(Meter::position(levels[side]) * H);
      const int x = side == 0 ? W - 8 : W - 4;
      p.fillRect(corners(x, H - h, x + 2, H - 1),
                 in->audio.muted ? QColor("#00C0C0") : levelColour(levels[side]));
    }
  }
}

}  // namespace brv
