/*
 * Paints the speaker's picture from another input's deck and publishes it. apply() reads the
 * settings and empties the stored signature; update() then looks the deck up afresh each time and
 * builds a signature from the slide, count, layout, notes size, time and title. If that matches
 * the stored one, the update ends there and the last picture stands. Otherwise the whole canvas is
 * painted anew, with slide pictures and notes fetched from the deck source.
 */
#include "sources/presentation/presenter_view_source.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTime>
#include <algorithm>

#include "app/store.h"
#include "engine/sources/source_manager.h"
#include "sources/presentation/presentation_source.h"
#include "state/input_state.h"

namespace brv::presentation {

namespace {

// Sized in pixels rather than points, so text keeps its proportion to the fixed canvas at any DPI.
QFont arial(int px, bool bold = false) {
  QFont f("Arial");
  f.setPixelSize(px);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  return f;
}

}  // namespace

PresenterViewSource::PresenterViewSource(const InputState& input, SourceManager& sources)
    : Source(input) {
  // The default finder keeps a reference to `sources`, which therefore has to outlive its use
  // here.
  findSource = [&sources](const std::string& key) { return sources.source(key); };
  timeText = [] { return QTime::currentTime().toString("HH:mm:ss"); };
  apply(input);
}

// A parameter that is missing or of the wrong JSON type gets its default, not its earlier value.
// Types are tested first because get() throws on a mismatch.
void PresenterViewSource::apply(const InputState& input) {
  const nlohmann::json params = input.source.params && input.source.params->is_object()
                                    ? *input.source.params
                                    : nlohmann::json::object();
  const auto it = [&](const char* k) { return params.find(k); };
  deck_ = it("deck") != params.end() && it("deck")->is_string() ? it("deck")->get<std::string>() : "";
  layout_ = it("layout") != params.end() && it("layout")->is_string()
                ? QString::fromStdString(it("layout")->get<std::string>())
                : QString("SlidesNotes");
  double size = 44;
  if (it("notesSize") != params.end() && it("notesSize")->is_number()) size = it("notesSize")->get<double>();
  // Clamped while still a double, as casting an out-of-range value to int is undefined: 1e12 gives
  // 140, 44.7 gives 44.
  notesSize_ = static_cast<int>(std::clamp(size, 16.0, 140.0));
  clock_ = it("clock") != params.end() && it("clock")->is_boolean() ? it("clock")->get<bool>() : true;
  // A signature built in update() contains separators, so an empty one never matches and the next
  // update repaints.
  signature_.clear();
}

void drawSlidePane(QPainter& p, int count, PresentationSource& deck, int index, const QRect& pane,
                   const QString& label) {
  p.fillRect(pane, QColor("#15191E"));
  // On the last of 10 slides the "Next" pane asks for index 10 and ends up here.
  if (index < 0 || index >= count) {
    p.setFont(arial(30));
    p.setPen(QColor("#6B7580"));
    p.drawText(pane, Qt::AlignCenter, "End of the presentation");
  } else {
    const QImage picture = deck.slidePicture(index, pane.size());
    if (!picture.isNull())
      p.drawImage(pane.x() + (pane.width() - picture.width()) / 2,
                  pane.y() + (pane.height() - picture.height()) / 2, picture);
  }
  if (!label.isEmpty()) {
    p.setFont(arial(24, true));
    p.setPen(QColor("#9AA3AD"));
    // The label lies above the pane, so a layout must leave 34 pixels free there: a pane at y 150
    // has its label from y 116.
    p.drawText(QRect(pane.x(), pane.y() - 34, pane.width(), 29), Qt::AlignLeft | Qt::AlignBottom, label);
  }
}

void PresenterViewSource::update(double, const InputState&) {
  const InputState* deckInput = std::as_const(Store::get()).input(deck_);
  // Null when the input is gone, no source is found for it, or the source found is of another
  // kind.
  PresentationSource* deck =
      deckInput ? dynamic_cast<PresentationSource*>(findSource ? findSource(deck_) : nullptr) : nullptr;
  int current = -1, count = 0;
  if (deck) {
    // Read once, so that the signature, the counter and the panes of one picture use the same
    // numbers.
    current = deck->currentSlide();
    count = deck->itemCount();
  }
  const QString time = clock_ ? timeText() : QString();
  QString signature = QString("%1|%2|%3|%4|%5|%6")
                          .arg(QString::fromStdString(deck_))
                          .arg(current)
                          .arg(count)
                          .arg(layout_)
                          .arg(notesSize_)
                          .arg(time);
  if (deckInput) signature += QString::fromStdString(deckInput->title);
  if (signature == signature_) return;
  signature_ = signature;

  QImage image(1920, 1080, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // Without a slide to show, these two full-canvas layouts fall through to the branch with the
  // header and its message.
  if ((layout_ == "Next" || layout_ == "Current") && deck && current >= 0) {
    const int shown = current + (layout_ == "Next" ? 1 : 0);
    if (shown < count) {
      const QImage slide = deck->slidePicture(shown, QSize(1920, 1080));
      if (!slide.isNull()) p.drawImage((1920 - slide.width()) / 2, (1080 - slide.height()) / 2, slide);
    } else {
      p.setFont(arial(40));
      p.setPen(QColor("#6B7580"));
      p.drawText(image.rect(), Qt::AlignCenter, "End of the presentation");
    }
  } else {
    p.setFont(arial(40, true));
    p.setPen(QColor("#FFD54A"));
    p.drawText(QRect(30, 10, 600, 60), Qt::AlignLeft | Qt::AlignVCenter,
               current < 0 || count < 1 ? QString::fromUtf8("\u2013")
                                        : QString("%1 / %2").arg(current + 1).arg(count));
    if (clock_) {
      p.setPen(Qt::white);
      p.drawText(QRect(1290, 10, 600, 60), Qt::AlignRight | Qt::AlignVCenter, time);
    }
    p.setFont(arial(26));
    p.setPen(QColor("#9AA3AD"));
    const QString title = deckInput ? QFontMetrics(p.font()).elidedText(
                                          QString::fromStdString(deckInput->title), Qt::ElideMiddle, 640)
                                    : QString("No presentation");
    p.drawText(QRect(640, 10, 640, 60), Qt::AlignCenter, title);
    // Slide 3 of 10 has `current` 2 and fills 3 * 1920 / 10 = 576 pixels; the last slide fills the
    // full width.
    if (count > 0)
      p.fillRect(QRect(0, 76, current < 0 ? 0 : static_cast<int>((current + 1) * 1920.0 / count), 4),
                 QColor("#FFD54A"));
    if (!deck || current < 0) {
      p.setFont(arial(48, true));
      p.setPen(QColor("#9AA3AD"));
      p.drawText(image.rect(), Qt::AlignCenter,
                 deckInput ? QString::fromUtf8("Loading presentation\u2026")
                           : QString::fromUtf8("Choose the presentation: right-click \u25B8 Presenter View"));
    } else {
      // A rectangle the layout leaves unset stays null, and its part is skipped below. The final
      // branch also takes layout names not matched before it.
      QRect now, next, notes;
      if (layout_ == "CurrentNext") {
        now = {30, 150, 1140, 641};
        next = {1200, 150, 690, 388};
      } else if (layout_ == "CurrentNotes") {
        now = {30, 150, 900, 506};
        notes = {970, 110, 920, 940};
      } else if (layout_ == "Notes") {
        notes = {60, 110, 1800, 930};
      } else {
        now = {30, 150, 900, 506};
        next = {30, 720, 600, 338};
        notes = {970, 110, 920, 940};
      }
      if (!now.isNull()) drawSlidePane(p, count, *deck, current, now, "Now");
      if (!next.isNull()) drawSlidePane(p, count, *deck, current + 1, next, "Next");
      if (!notes.isNull()) {
        QString text = deck->slideNotes(current);
        const bool placeholder = text.isEmpty();
        if (placeholder) text = "No notes for this slide";
        int size = notesSize_;
        // Shrinks the notes by 2 pixels at a time until the wrapped text fits, measured in a very
        // tall rectangle to get its full height. From 44 the smallest size reached is 18, from 45
        // it is 17; longer text is drawn at that size all the same.
        while (size > 18) {
          const QRect need = QFontMetrics(arial(size)).boundingRect(
              QRect(0, 0, notes.width(), 100000), Qt::TextWordWrap, text);
          if (need.height() <= notes.height()) break;
          size -= 2;
        }
        p.setFont(arial(size));
        p.setPen(placeholder ? QColor("#6B7580") : QColor(Qt::white));
        p.drawText(notes, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
      }
    }
  }
  // Painting ends before the image is copied, since copying a QImage with an active painter makes
  // a deep copy instead of sharing its pixels.
  p.end();
  picture_ = image;
  publishImage(image);
}

}  // namespace brv::presentation
