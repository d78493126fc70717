/*
 * Paints the level bar and the lamp, and builds the on/off button and the input pickers used by
 * the automation windows. The bar and lamp draw purely from their public fields, which the setters
 * change before asking for a repaint. The button holds no state of its own: it asks its callback
 * after a click and on a timer. The pickers store an input's key as item data, so filling and
 * reading a combo box agree on the key rather than on the visible text.
 */
#include "control/automation/ui/automation_widgets.h"

#include <QComboBox>
#include <QPainter>
#include <QRadialGradient>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "app/store.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"

namespace brv::automation {

namespace {

// Halves go away from zero: 39.5 becomes 40 and -39.5 becomes -40.
int roundAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

LevelBar::LevelBar(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(80);
  setFixedHeight(14);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect f(0, 0, width() - 1, height() - 1);  // right = width - 2, bottom = height - 2
  const int s = f.right() - f.left();
  p.fillRect(f, QColor(0, 0, 0));
  p.setPen(QPen(QColor(0x3E, 0x48, 0x54), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f);
  const int top = f.top() + 1;
  const int bottom = f.bottom();
  if (!reduction) {
    const double span = 0.0 - floor;
    // Maps dB to a pixel offset on a scale from floor to 0, clamped at both ends. With a width of
    // 160, s is 158, so -30 on a floor of -60 gives 0.5 * 158 = 79. A floor of 0 or more gives 0
    // instead of a division by zero.
    auto pos = [&](double v) {
      const double frac = span > 0 ? std::clamp((v - floor) / span, 0.0, 1.0) : 0.0;
      return roundAway(frac * s);
    };
    const int t = pos(value);
    if (t >= 1) {
      struct Zone {
        double lo, hi;
        QColor bright, dim;
      };
      const Zone zones[] = {{floor, -18, QColor("#1DB51D"), QColor("#2F6B2F")},
                            {-18, -6, QColor("#3CD43C"), QColor("#3B7F3B")},
                            {-6, -1, QColor("#E6C619"), QColor("#E6C619")},
                            {-1, 0, QColor("#E02020"), QColor("#E02020")}};
      // Each zone starts one pixel after the previous one ends and is cut at the level. With s =
      // 158, floor -60 and a level of -30, the first zone fills 1 to 79; the next would start at
      // 112, so x1 < x0 skips it.
      for (const Zone& z : zones) {
        const int x0 = f.left() + 1 + pos(z.lo);
        const int x1 = f.left() + std::min(pos(z.hi), t);
        if (x1 < x0 || bottom < top) continue;
        p.fillRect(QRect(QPoint(x0, top), QPoint(x1, bottom)), highlight ? z.bright : z.dim);
      }
    }
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    // Scale lines every 12 dB strictly above the floor: -12, -24, -36 and -48 for a floor of -60.
    for (double v = -12; v > floor; v -= 12) {
      const int x = f.left() + 1 + pos(v);
      p.drawLine(x, top, x, bottom);
    }
    if (showMarker) {
      p.setPen(QPen(QColor("#FFD24A"), 2));
      const int x = f.left() + 1 + pos(marker);
      p.drawLine(x, f.top(), x, f.bottom());
    }
    return;
  }
  // Both numbers are negative, so the ratio runs from 0 to 1. A value of -5 on a floor of -20
  // gives 0.25; with s = 158 that is 39.5, rounded to 40 pixels, filling 119 to 158 from the
  // right.
  const double r = floor < 0 ? std::clamp(value, floor, 0.0) / floor : 0.0;
  const int t = roundAway(r * s);
  if (t >= 1)
    p.fillRect(QRect(QPoint(f.right() - t + 1, top), QPoint(f.right(), bottom)),
               highlight ? QColor("#F07818") : QColor("#8A5A2A"));
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  for (double v = -6; v > floor; v -= 6) {
    const int x = f.right() - roundAway(v / floor * s);
    p.drawLine(x, top, x, bottom);
  }
}

Led::Led(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

void Led::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1.5 pixel inset on each side keeps the smoothed outline inside the widget.
  const double w = width() - 3.0;
  const double h = height() - 3.0;
  QRadialGradient gradient(QPointF(1.5 + 0.35 * w, 1.5 + 0.35 * h), 0.7 * w);
  gradient.setColorAt(0, color.lighter(150));
  gradient.setColorAt(1, color);
  p.setBrush(gradient);
  p.setPen(QPen(QColor(0, 0, 0, 160), 1));
  p.drawEllipse(QRectF(1.5, 1.5, w, h));
}

Btn* bigToggle(const QString& title, std::function<bool()> isOn, std::function<void()> toggle,
               QWidget* parent, const QString& objectName) {
  auto* button = new Btn(QString(), QStringLiteral("Turn %1 on or off").arg(title), parent);
  button->setObjectName(objectName);
  button->setMinimumSize(200, 40);
  QFont font = button->font();
  font.setPixelSize(14);
  font.setWeight(QFont::Bold);
  button->setFont(font);
  // Captured by value because the click and timer connections outlive this call. Text and state
  // are set only when they differ, so the polling leaves an unchanged button alone.
  auto refresh = [button, title, isOn] {
    const bool on = isOn();
    const QString text = QStringLiteral("%1  %2").arg(title.toUpper(),
                                                      on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (button->text() != text) button->setText(text);
    if (button->isOn() != on) button->setOn(on);
  };
  refresh();
  QObject::connect(button, &QPushButton::clicked, button, [refresh, toggle] {
    toggle();
    refresh();
  });
  auto* timer = new QTimer(button);
  timer->setInterval(200);
  QObject::connect(timer, &QTimer::timeout, button, refresh);
  timer->start();
  return button;
}

void fillInputCombo(QComboBox* combo, const std::string& key, const QString& noneText) {
  // Without the block, clearing and refilling would report selection changes the user never made.
  const QSignalBlocker block(combo);
  combo->clear();
  // The none item carries an empty string as its data, so comboKey returns an empty key for it,
  // just as it does when nothing is selected.
  if (!noneText.isEmpty()) combo->addItem(noneText, QString());
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    combo->addItem(QStringLiteral("%1 %2").arg(input.number).arg(QString::fromStdString(input.title)),
                   QString::fromStdString(input.key));
  selectStoredInput(combo, QString::fromStdString(key));
}

std::string comboKey(const QComboBox* combo) {
  const QVariant data = combo->currentData();
  return data.isValid() ? data.toString().toStdString() : std::string();
}

}  // namespace brv::automation
