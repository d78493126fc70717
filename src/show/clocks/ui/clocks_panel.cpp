// The strip of production clocks under the T-bar and the status-bar label.
#include "show/clocks/ui/clocks_panel.h"

#include <QBoxLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/store.h"
#include "show/clocks/prod_clock.h"
#include "show/rundown/rundown.h"
#include "show/rundown/ui/show_widgets.h"
#include "ui/kit/window_registry.h"
#include "ui/transitions/tbar.h"

namespace brv::show {

namespace {

int panelsShown = 0;  // strips alive; while one is, the status label stays hidden

bool clocksOn() { return Store::get().settings.options.transitionDisplay.productionClocks; }

void openProductionClocks() { openDialogByName(QStringLiteral("productionClocks")); }

// Tiles and status label both read through here, so they agree on the time source, the rundown's
// wall time, and pick up the settings as they are at that moment. The index goes straight into a
// two-element array and must be 0 or 1.
ClockReading readingNow(int index) {
  return readClock(loadClocks()[index], Rundown::get().wallNow());
}

// Lives in the same box layout as the T-bar. panelsShown follows the strip's life, not its
// visibility: a strip hidden by the option still counts, and the status label stays away until the
// strip is destroyed.
class ClocksPanel : public QWidget {
 public:
  ClocksPanel(QBoxLayout* host, QWidget* parent) : QWidget(parent), host_(host) {
    ++panelsShown;
    setObjectName(QStringLiteral("productionClocks"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(3);
    for (int i = 0; i < 2; ++i) {
      tiles_[i] = new ClockView(i, 34, this);
      layout_->addWidget(tiles_[i]);
    }
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    connect(&Store::get(), &Store::settingsChanged, this, [this] { refresh(); });
    timer_.start();
    refresh();
  }

  ~ClocksPanel() override { --panelsShown; }

  // Runs every 100 ms and again on each settings change, so the steps compare first and touch a
  // widget when something differs. The polling is also what notices a new direction of the host
  // layout, for which no signal is connected here.
  void refresh() {
    const bool on = clocksOn();
    // isVisibleTo tells whether the strip would show once its parent does. Plain isVisible is
    // false inside a hidden window, and setVisible would then be called on every tick.
    if (isVisibleTo(parentWidget()) != on) setVisible(on);
    const bool across = host_ && host_->direction() == QBoxLayout::LeftToRight;
    const auto direction = across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The layout starts as LeftToRight, so in a horizontal host the comparison alone would skip
    // the first pass and the tiles would keep their 80 px minimum width instead of 120.
    if (layout_->direction() != direction || !directionSet_) {
      directionSet_ = true;
      layout_->setDirection(direction);
      for (ClockView* t : tiles_) t->setMinimumWidth(across ? 120 : 80);
    }
    const int h = clockTileHeight(clocksSize());
    for (ClockView* t : tiles_)
      if (t->height() != h || t->minimumHeight() != h) t->setFixedHeight(h);
    if (on)
      for (ClockView* t : tiles_) t->refresh();
  }

 private:
  QBoxLayout* host_;
  QBoxLayout* layout_;
  ClockView* tiles_[2];
  QTimer timer_;
  bool directionSet_ = false;
};

// The timer runs on while the label is hidden; that is how the label notices that the option was
// switched on or that the last strip has gone, about 200 ms later at most.
class ClocksStatus : public QLabel {
 public:
  explicit ClocksStatus(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setStyleSheet(QStringLiteral("background:transparent;"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Production Clocks — click to configure"));
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
    hide();
  }

  void tick() {
    if (clocksOn() && panelsShown == 0) {
      const QString html = productionClocksStatusHtml();
      if (text() != html) setText(html);
      if (isHidden()) show();
    } else if (!isHidden()) {
      hide();
    }
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { openProductionClocks(); }

 private:
  QTimer timer_;
};

}  // namespace

void drawFit(QPainter& painter, const QRectF& rect, const QString& text, int pixelSize, bool bold,
             const QColor& colour, Qt::Alignment alignment) {
  int size = std::max(1, pixelSize);
  QFont font = displayFont(size, bold);
  // Each pass takes a tenth off and truncates, so the size falls by at least one pixel and the
  // loop ends: 17, 15, 13, 11, 9, 8, 7, 6. A size of 6 or less on entry is not reduced, and text
  // still too wide is elided below.
  while (size > 6 && QFontMetricsF(font).horizontalAdvance(text) > rect.width()) {
    size = std::max(6, static_cast<int>(size * 0.9));
    font = displayFont(size, bold);
  }
  const QFontMetricsF metrics(font);
  const QString shown = metrics.horizontalAdvance(text) > rect.width()
                            ? metrics.elidedText(text, Qt::ElideRight, rect.width())
                            : text;
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(rect, alignment | Qt::TextSingleLine, shown);
}

// A name it does not know counts as "Normal" and gives 34.
int clockTileHeight(const QString& size) {
  if (size == QLatin1String("Extra Large")) return 64;
  if (size == QLatin1String("Large")) return 48;
  return 34;
}

ClockView::ClockView(int index, int height, QWidget* parent) : QWidget(parent), index_(index) {
  setFixedHeight(height);
  setMinimumWidth(80);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // a long caption never widens it
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Production Clock %1 — double-click to configure").arg(index + 1));
}

void ClockView::refresh() {
  const ClockReading r = readingNow(index_);
  const bool inverted = loadClocks()[index_].inverted;
  // Holds all that paintEvent draws from, so a change of state, colour or inversion repaints even
  // when the digits stay the same. It is also what shown() returns.
  const QString signature = r.caption + r.text + r.colour.name() + (r.running ? "1" : "0") +
                            (inverted ? "i" : "");
  if (signature == shown_) return;
  shown_ = signature;
  update();
}

void ClockView::mouseDoubleClickEvent(QMouseEvent*) { openProductionClocks(); }

// Takes a fresh reading instead of using shown_, so a repaint asked for by the window system shows
// the current time as well.
void ClockView::paintEvent(QPaintEvent*) {
  const ClockReading r = readingNow(index_);
  const bool inverted = loadClocks()[index_].inverted;
  QColor background("#0A0F14"), border("#3E4854"), digits, caption("#7F8890");
  if (!inverted) {
    digits = r.running ? r.colour : QColor("#5C6670");
  } else {
    background = r.running ? r.colour : QColor("#3E4854");
    border = background;
    // Lightness runs from 0 to 255; above 150 black digits are used, otherwise white. The grey of
    // a stopped clock, #3E4854, has a lightness of 73 and so gets white.
    digits = background.toHsl().lightness() > 150 ? QColor("#000000") : QColor("#FFFFFF");
    caption = digits;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  p.setPen(QPen(border, 1));
  p.setBrush(background);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
  // Everything scales with the tile height: at 34 px the caption starts at 8 px and the digits at
  // 17, at 64 px they start at 15 and 32. drawFit then shrinks them to the width.
  drawFit(p, QRectF(4, 1, w - 8, 0.34 * h), r.caption, std::max(7, int(0.24 * h)), true, caption);
  drawFit(p, QRectF(3, 0.3 * h, w - 6, 0.68 * h), r.text, std::max(8, int(0.5 * h)), true, digits);
}

// Gives up silently unless the T-bar sits directly in a box layout; productionClocksInstalled then
// stays false and the status label can take over.
void installProductionClocks(QMainWindow* window) {
  if (!window) return;
  TBar* tbar = window->findChild<TBar*>();
  if (!tbar || !tbar->parentWidget()) return;
  auto* box = qobject_cast<QBoxLayout*>(tbar->parentWidget()->layout());
  if (!box) return;
  const int i = box->indexOf(tbar);
  if (i < 0) return;
  int p = i + 1;
  // A label directly after the T-bar is squeezed to zero height but keeps its place in the layout,
  // so the strip goes behind it: with the T-bar at 2 and the label at 3, the strip lands at 4.
  // Past the end itemAt gives null and the strip is appended.
  if (QLayoutItem* item = box->itemAt(p); item && qobject_cast<QLabel*>(item->widget())) {
    item->widget()->setMinimumHeight(0);
    item->widget()->setMaximumHeight(0);
    p = i + 2;
  }
  auto* panel = new ClocksPanel(box, tbar->parentWidget());
  box->insertWidget(p, panel, 0);
}

bool productionClocksInstalled() { return panelsShown > 0; }

QWidget* createProductionClocksStatus(QWidget* parent) { return new ClocksStatus(parent); }

QString productionClocksStatusHtml() {
  QStringList parts;
  for (int i = 0; i < 2; ++i) {
    const ClockReading r = readingNow(i);
    // Captions are free text, hence the escaping. The three values go into one arg call because
    // chained calls would also replace a marker such as %3 that stands inside a caption.
    parts << QStringLiteral("<span style='color:#7F8890'>%1</span> <b style='color:%2'>%3</b>")
                 .arg(r.caption.toHtmlEscaped(), r.running ? r.colour.name() : QStringLiteral("#5C6670"),
                      r.text.toHtmlEscaped());
  }
  return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

}  // namespace brv::show
