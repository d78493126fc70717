/*
 * Builds the widgets for one Custom input's declared controls and shows them in a tool window, one
 * per input. A user's action goes from the widget's signal to `applyValue` or `trigger`; a change
 * reported by the store or the hub leads to `refresh`, which reads definitions and values again
 * and passes each value to the closure stored for that control in `updaters_`. Those closures
 * leave alone a control the user is holding or typing in. Widgets are rebuilt only when the
 * definitions differ, which keeps drags and focus alive across plain value changes.
 */
#include "sources/custom/ui/control_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/status_hub.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window.h"

namespace brv::custom {

namespace {

using nlohmann::json;

constexpr int kPanelWidth = 470;

// Maps a value to 0..1 over the control's range; an empty or reversed range gives 0 and so avoids
// a division by zero. The result is not clamped: 12 in a range of 0 to 10 gives 1.2, so the knob's
// updater clamps it.
double norm(const ControlDef& c, double v) { return c.min < c.max ? (v - c.min) / (c.max - c.min) : 0.0; }
// The inverse of `norm`, without rounding to the control's step: 0.25 in a range of -1 to 1 gives
// -0.5.
double valueAt(const ControlDef& c, double n) { return c.min + n * (c.max - c.min); }
double numberOr(const json& v, double fallback) { return v.is_number() ? v.get<double>() : fallback; }

const char* kSheet =
    "QLabel{color:#D8DADD;background:transparent;}QLabel#grp{color:#8FA3B8;font-weight:bold;"
    "font-size:11px;padding-top:4px;}QLabel#val{color:#8FC7FF;font-size:11px;}QLabel#cap{color:#"
    "B8C0C8;font-size:11px;}QLineEdit,QDoubleSpinBox,QComboBox{background:#0A0F14;color:#E8EDF2;"
    "border:1px solid #3E4854;padding:2px 4px;min-height:20px;}QSlider::groove:horizontal{height:"
    "4px;background:#0A0F14;border:1px solid #3E4854;}QSlider::sub-page:horizontal{background:#"
    "0087FF;}QSlider::handle:horizontal{width:12px;margin:-6px 0;background:#D8DADD;border-"
    "radius:2px;}";

// A closed window deletes itself, which turns its QPointer null; the entry stays in the map and
// reads as "not open".
std::map<std::string, QPointer<QWidget>>& openPanels() {
  static std::map<std::string, QPointer<QWidget>> panels;
  return panels;
}

QLabel* named(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

void updatePanelWindow(const std::string& key, QWidget* window, QLabel* status) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) {
    // The window is set to delete itself on close, so removing an input also ends its panel and
    // the timer that calls this.
    window->close();
    return;
  }
  window->setWindowTitle(QStringLiteral("Custom Controls — %1 %2")
                             .arg(input->number)
                             .arg(QString::fromStdString(input->title)));
  status->setText(statusText(Hub::get().status(key)));
}

}  // namespace

QString statusText(const Status& s) {
  if (s.state.empty()) return QStringLiteral("Stopped");
  if (s.state == "running")
    return QStringLiteral("Running — %1×%2, %3 fps, script %4 ms per frame%5 — Python %6")
        .arg(s.width)
        .arg(s.height)
        .arg(s.fps, 0, 'f', 1)
        .arg(s.ms, 0, 'f', 1)
        .arg(s.audio ? QStringLiteral(", with sound") : QString())
        .arg(QString::fromStdString(s.python));
  if (s.state == "error") {
    const QStringList lines = QString::fromStdString(s.error).split(QLatin1Char('\n'));
    QString last;
    // Searches from the end for the last line that is not blank, which in a Python traceback names
    // the exception: "Traceback...\nValueError: x\n" shows as "Error: ValueError: x".
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (!it->trimmed().isEmpty()) {
        last = *it;
        break;
      }
    return QStringLiteral("Error: ") + last;
  }
  QString word = QString::fromStdString(s.state);
  // The state cannot be empty here, since that case returned at the top, so index 0 exists;
  // "starting" becomes "Starting…".
  word[0] = word[0].toUpper();
  return word + QStringLiteral("…");
}

// Called from widget signal handlers. Exceptions end here because Qt does not support them passing
// out of a slot; a refused value is only logged.
void applyValue(const std::string& key, const std::string& name, const json& value) {
  try {
    setValue(key, name, value);
  } catch (const std::exception& e) {
    qWarning("Custom: %s", e.what());
  }
}

// Digits after the point for the value labels. With a step, enough for its magnitude, at most 4: a
// step of 0.05 gives ceil(1.3) = 2. Without one the span decides: 0 to 1 shows 2 digits, 0 to 50
// shows 1, 0 to 100 shows none.
int valueDecimals(const ControlDef& c) {
  if (c.step >= 1) return 0;
  if (c.step > 0) return std::clamp(static_cast<int>(std::ceil(-std::log10(c.step))), 0, 4);
  const double span = std::abs(c.max - c.min);
  return span >= 100 ? 0 : span >= 10 ? 1 : 2;
}

// ---- KnobW ---------------------------------------------------------------

KnobW::KnobW(QWidget* parent) : QWidget(parent) {
  setFixedSize(58, 58);
  setCursor(Qt::SizeVerCursor);
  setFocusPolicy(Qt::NoFocus);
}

// Remembers where the drag began; moves are measured from this point and not from the previous
// event, so rounding does not add up.
void KnobW::mousePressEvent(QMouseEvent* event) {
  dragging = true;
  pressPosition = position;
  pressY = event->globalPosition().y();
}

void KnobW::mouseReleaseEvent(QMouseEvent*) { dragging = false; }

// Qt sends this in place of the second press, so no drag starts and a small hand movement
// afterwards cannot shift the knob off its default.
void KnobW::mouseDoubleClickEvent(QMouseEvent*) {
  dragging = false;
  position = defaultPosition;
  update();
  Q_EMIT moved(position);
}

void KnobW::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging) return;
  // Pixels for the whole range, five times as many with Shift. Screen y grows downwards, hence the
  // subtraction: from 0.5, dragging 40 pixels up gives 0.5 + 40/160 = 0.75.
  const double d = event->modifiers() & Qt::ShiftModifier ? 800.0 : 160.0;
  position = std::clamp(pressPosition - (event->globalPosition().y() - pressY) / d, 0.0, 1.0);
  update();
  Q_EMIT moved(position);
}

void KnobW::wheelEvent(QWheelEvent* event) {
  const double s = event->angleDelta().y() > 0 ? 1.0 : -1.0;
  const double t = event->modifiers() & Qt::ShiftModifier ? 0.005 : 0.02;
  position = std::clamp(position + s * t, 0.0, 1.0);
  update();
  Q_EMIT moved(position);
  // Keeps the event from going on to a parent, which might scroll as well.
  event->accept();
}

void KnobW::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  const QRectF arc(5, 5, w - 10, h - 10);
  QPen pen(QColor(QStringLiteral("#0A0F14")), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 3600 is 225
  // degrees, the lower left, and -4320 sweeps 270 degrees clockwise to the lower right.
  p.drawArc(arc, 3600, -4320);
  pen.setColor(QColor(QStringLiteral("#0087FF")));
  p.setPen(pen);
  p.drawArc(arc, 3600, static_cast<int>(-4320 * position));
  const QRectF body(11, 11, w - 22, h - 22);
  QRadialGradient gradient(QPointF(body.center().x(), body.top() + body.height() / 4), body.width());
  gradient.setColorAt(0, QColor(QStringLiteral("#4A5663")));
  gradient.setColorAt(1, QColor(QStringLiteral("#252C34")));
  p.setPen(QPen(QColor(QStringLiteral("#56626E")), 1));
  p.setBrush(gradient);
  p.drawEllipse(body);
  // The pointer's angle is measured clockwise from straight up, to agree with the arc: position 0
  // gives -135 degrees, 0.5 points up and 1 gives 135 degrees.
  const double a = (position * 270.0 - 135.0) * M_PI / 180.0;
  const QPointF dir(std::sin(a), -std::cos(a));
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(body.center() + dir * (0.16 * body.width()), body.center() + dir * (0.42 * body.width()));
}

// ---- XYPad ---------------------------------------------------------------

XYPad::XYPad(QWidget* parent) : QWidget(parent) {
  setFixedSize(116, 116);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::NoFocus);
}

void XYPad::mousePressEvent(QMouseEvent* event) {
  // Must be set before the call below, which ignores moves while no button is held. Passing the
  // press on makes a plain click set the point too.
  pressed = true;
  mouseMoveEvent(event);
}

void XYPad::mouseReleaseEvent(QMouseEvent*) { pressed = false; }

void XYPad::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed) return;
  // Takes off the one-pixel border on both sides: on the 116-pixel pad, pixel 58 gives 57/114 =
  // 0.5. The pointer may leave the pad during a drag, so the result is clamped. y is 0 at the top
  // and 1 at the bottom.
  x = std::clamp((event->position().x() - 1) / (width() - 2), 0.0, 1.0);
  y = std::clamp((event->position().y() - 1) / (height() - 2), 0.0, 1.0);
  update();
  Q_EMIT moved(x, y);
}

void XYPad::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width(), h = height();
  const QRectF r(1, 1, w - 2, h - 2);
  p.setPen(QPen(QColor(QStringLiteral("#3E4854")), 1));
  p.setBrush(QColor(QStringLiteral("#0A0F14")));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  for (double f : {0.25, 0.5, 0.75}) {
    p.drawLine(QPointF(r.left() + f * r.width(), r.top()), QPointF(r.left() + f * r.width(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + f * r.height()), QPointF(r.right(), r.top() + f * r.height()));
  }
  // Undoes the mapping of the mouse handler, so the dot lies under the pointer.
  const QPointF point(1 + x * (w - 2), 1 + y * (h - 2));
  p.setPen(QPen(QColor(0, 135, 255, 110), 1));
  p.drawLine(QPointF(point.x(), r.top()), QPointF(point.x(), r.bottom()));
  p.drawLine(QPointF(r.left(), point.y()), QPointF(r.right(), point.y()));
  p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  p.setBrush(QColor(QStringLiteral("#0087FF")));
  p.drawEllipse(point, 6, 6);
}

// ---- ControlPanel --------------------------------------------------------

ControlPanel::ControlPanel(const std::string& inputKey, QWidget* parent)
    : QWidget(parent), key(inputKey) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setStyleSheet(QString::fromLatin1(kSheet));
  // The hub emits from the thread that wrote the status, often a worker; the queued connection
  // moves the call to this widget's thread, where widgets may be touched.
  connect(&Hub::get(), &Hub::changed, this, [this](const QString& changed) {
    if (changed.toStdString() == key) refresh();
  }, Qt::QueuedConnection);
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) refresh();
  });
}

// Safe to call at any time from the GUI thread: it rebuilds only if needed, then writes the
// current values. When the input no longer exists it leaves the widgets as they are.
void ControlPanel::refresh() {
  if (!std::as_const(Store::get()).input(key)) return;
  const std::vector<ControlDef> controls = controlsOf(key);
  json defs = json::array();
  for (const ControlDef& c : controls) defs.push_back(toJson(c));
  // Definitions are compared in their JSON form. The test for missing content makes the first call
  // build even if there are no controls, so that the hint appears.
  if (defs != shownDefs_ || !content_) {
    shownDefs_ = defs;
    rebuild(controls);
  }
  const json params = paramsOf(key);
  // Runs after a rebuild as well, since new widgets do not yet show the stored values. Press
  // buttons and controls of unknown type have no updater, hence the lookup.
  for (const ControlDef& c : controls)
    if (auto it = updaters_.find(c.name); it != updaters_.end()) it->second(valueOf(params, c));
}

void ControlPanel::rebuild(const std::vector<ControlDef>& controls) {
  // The updaters hold plain pointers to the old widgets, so they go before those widgets do.
  updaters_.clear();
  if (content_) {
    layout()->removeWidget(content_);
    // Deletion waits for the event loop, because the rebuild may have been set off by a signal of
    // one of these widgets, whose handler is still running.
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (controls.empty()) {
    QLabel* hint = named(QStringLiteral("This script has no controls.\nDeclare them in the script "
                                        "(brv.knob, brv.slider, brv.button …) or add your own "
                                        "with Edit Controls."),
                         "cap");
    hint->setWordWrap(true);
    column->addWidget(hint);
  }
  // Groups in order of first appearance. Controls declared in groups A, B, A show as A, then B,
  // with both A controls together.
  std::vector<std::string> groups;
  for (const ControlDef& c : controls)
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) groups.push_back(c.group);
  // The handlers below outlive this call, so they capture copies of the key, the name and, where
  // needed, the whole definition; `controls` belongs to the caller.
  const std::string own = key;
  for (const std::string& group : groups) {
    if (!group.empty()) column->addWidget(named(QString::fromStdString(group).toUpper(), "grp"));
    auto* dials = new QGridLayout;
    dials->setContentsMargins(0, 0, 0, 0);
    dials->setHorizontalSpacing(8);
    dials->setVerticalSpacing(6);
    auto* buttons = new QGridLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(5);
    // Places used so far in this group: `k` counts dial columns at six to a row, `i` buttons at
    // four to a row, `j` caption rows. They also tell at the end which grids stayed empty.
    int k = 0, i = 0, j = 0;
    for (const ControlDef& c : controls) {
      if (c.group != group) continue;
      const QString label = QString::fromStdString(c.label);
      const std::string name = c.name;
      const auto dialCell = [&](QWidget* dial, QLabel* value, int span) {
        auto* cell = new QWidget;
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(1);
        v->addWidget(dial, 0, Qt::AlignHCenter);
        QLabel* caption = named(label, "cap");
        caption->setAlignment(Qt::AlignCenter);
        v->addWidget(caption);
        value->setAlignment(Qt::AlignCenter);
        v->addWidget(value);
        // After a knob (1 column) and a pad (2 columns) `k` is 3, so the next dial goes to row 0,
        // column 3; at 6 a new row begins.
        dials->addWidget(cell, k / 6, k % 6, 1, span, Qt::AlignTop);
        k += span;
        return cell;
      };
      const auto row = [&](QWidget* widget, int span) {
        QLabel* caption = named(label, "cap");
        caption->setMinimumWidth(90);
        rows->addWidget(caption, j, 0);
        if (widget) rows->addWidget(widget, j, 1, 1, span);
        // Moves on even when no widget was given, so code that adds something to the same row
        // after this call uses `j - 1`.
        ++j;
      };
      if (c.type == "knob") {
        auto* knob = new KnobW;
        knob->defaultPosition = norm(c, numberOr(c.defaultValue, c.min));
        knob->setToolTip(label + QStringLiteral(": drag up / down, Shift = fine, double-click = default"));
        QLabel* value = named(QString(), "val");
        dialCell(knob, value, 1);
        connect(knob, &KnobW::moved, this, [own, name, c](double n) { applyValue(own, name, valueAt(c, n)); });
        updaters_[name] = [knob, value, c](const json& v) {
          const double x = numberOr(v, c.min);
          // During a drag the hand decides the position, and a late value from the store must not
          // pull the knob back. The number below still follows the store.
          if (!knob->dragging) {
            knob->position = std::clamp(norm(c, x), 0.0, 1.0);
            knob->update();
          }
          value->setText(QString::number(x, 'f', valueDecimals(c)));
        };
      } else if (c.type == "xy") {
        auto* pad = new XYPad;
        QLabel* value = named(QString(), "val");
        dialCell(pad, value, 2)->setMinimumHeight(156);
        connect(pad, &XYPad::moved, this, [own, name](double x, double y) {
          applyValue(own, name, json::array({x, y}));
        });
        updaters_[name] = [pad, value](const json& v) {
          // Anything but a pair of numbers leaves the pad and its label unchanged.
          if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return;
          if (!pad->pressed) {
            pad->x = v[0].get<double>();
            pad->y = v[1].get<double>();
            pad->update();
          }
          value->setText(QStringLiteral("%1, %2").arg(v[0].get<double>(), 0, 'f', 2).arg(v[1].get<double>(), 0, 'f', 2));
        };
      } else if (c.type == "button" || c.type == "toggle") {
        auto* button = new Btn(label, c.type == "button" ? QStringLiteral("Button: sends a press to the script")
                                                         : QStringLiteral("Toggle"));
        button->setMinimumSize(96, 30);
        buttons->addWidget(button, i / 4, i % 4);
        ++i;
        connect(button, &QPushButton::clicked, this, [own, name] {
          try {
            trigger(own, name);
          } catch (const std::exception& e) {
            qWarning("Custom: %s", e.what());
          }
        });
        // A toggle takes its lit state from the stored value, and anything but true counts as off.
        // A press button has no state to show.
        if (c.type == "toggle")
          updaters_[name] = [button](const json& v) { button->setOn(v.is_boolean() && v.get<bool>()); };
      } else if (c.type == "slider") {
        auto* slider = new QSlider(Qt::Horizontal);
        // QSlider counts in whole numbers, so the range is cut into 1000 steps: in a range of 0 to
        // 10, position 250 means 2.5.
        slider->setRange(0, 1000);
        slider->setFocusPolicy(Qt::NoFocus);
        QLabel* value = named(QString(), "val");
        value->setMinimumWidth(44);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row(slider, 1);
        rows->addWidget(value, j - 1, 2);
        connect(slider, &QSlider::valueChanged, this, [own, name, c](int p) { applyValue(own, name, valueAt(c, p / 1000.0)); });
        updaters_[name] = [slider, value, c](const json& v) {
          const double x = numberOr(v, c.min);
          if (!slider->isSliderDown()) {
            // Without the block, setting the slider would emit `valueChanged` and write the
            // rounded position back: a stored 0.12345 in a range of 0 to 1 sits at position 123
            // and would turn into 0.123.
            const QSignalBlocker block(slider);
            slider->setValue(static_cast<int>(std::lround(norm(c, x) * 1000)));
          }
          value->setText(QString::number(x, 'f', valueDecimals(c)));
        };
      } else if (c.type == "number") {
        auto* box = new QDoubleSpinBox;
        box->setRange(c.min, c.max);
        box->setSingleStep(c.step > 0 ? c.step : 1);
        box->setDecimals(c.step >= 1 ? 0 : c.step > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(c.step))), 0, 4) : 2);
        // Typed digits are reported only on Enter or when the box loses focus, so typing 125 does
        // not send 1 and 12 first.
        box->setKeyboardTracking(false);
        row(box, 2);
        connect(box, &QDoubleSpinBox::valueChanged, this, [own, name](double v) { applyValue(own, name, v); });
        updaters_[name] = [box, c](const json& v) {
          // Leaves a half-typed number alone while the box has the focus.
          if (box->hasFocus()) return;
          const QSignalBlocker block(box);
          box->setValue(numberOr(v, c.min));
        };
      } else if (c.type == "choice") {
        auto* combo = new QComboBox;
        combo->setFocusPolicy(Qt::NoFocus);
        for (const std::string& option : c.options) combo->addItem(QString::fromStdString(option));
        row(combo, 2);
        // Connected after the options are added, because adding the first one selects it and the
        // signal would overwrite the stored value.
        connect(combo, &QComboBox::currentTextChanged, this, [own, name](const QString& t) { applyValue(own, name, t.toStdString()); });
        updaters_[name] = [combo](const json& v) {
          const QSignalBlocker block(combo);
          // In a combo box that cannot be edited, a text that is not among the options leaves the
          // selection as it was.
          combo->setCurrentText(v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString());
        };
      } else if (c.type == "text") {
        auto* edit = new QLineEdit;
        row(edit, 2);
        // `textEdited` fires for each change by the user but not for `setText`, so every keystroke
        // is applied.
        connect(edit, &QLineEdit::textEdited, this, [own, name](const QString& t) { applyValue(own, name, t.toStdString()); });
        updaters_[name] = [edit](const json& v) {
          if (edit->hasFocus()) return;
          const QSignalBlocker block(edit);
          edit->setText(v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString());
        };
      } else if (c.type == "color") {
        auto* swatch = new QPushButton;
        swatch->setFixedSize(64, 22);
        swatch->setFocusPolicy(Qt::NoFocus);
        // Adds the caption alone; the swatch then joins the same row, left-aligned so that it
        // keeps its place beside the caption.
        row(nullptr, 2);
        rows->addWidget(swatch, j - 1, 1, 1, 2, Qt::AlignLeft);
        connect(swatch, &QPushButton::clicked, this, [own, name, label, swatch] {
          // The tooltip doubles as the store of the current colour: the updater writes it, and the
          // dialog starts from it. An invalid result changes nothing.
          const QColor chosen = chooseColour(swatch, QColor(swatch->toolTip()), label);
          if (chosen.isValid())
            applyValue(own, name, chosen.name(QColor::HexRgb).toUpper().toStdString());
        });
        updaters_[name] = [swatch](const json& v) {
          const QString colour = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QStringLiteral("#FFFFFF");
          swatch->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid #D8DADD;}").arg(colour));
          swatch->setToolTip(colour);
        };
      } else {
        // A type not handled above still gets its caption, so the control is not silently missing.
        row(nullptr, 1);
      }
    }
    // The stretch after the grid takes the spare width, which keeps dials and buttons packed to
    // the left.
    const auto wrap = [column](QGridLayout* grid) {
      auto* line = new QHBoxLayout;
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(0);
      line->addLayout(grid);
      line->addStretch();
      column->addLayout(line);
    };
    // An empty grid was never added to a parent layout, so nothing else would free it.
    if (k > 0) wrap(dials); else delete dials;
    if (i > 0) wrap(buttons); else delete buttons;
    if (j > 0) {
      rows->setColumnStretch(1, 1);
      column->addLayout(rows);
    } else {
      delete rows;
    }
  }
  column->addStretch();
  layout()->addWidget(content_);
  if (onRebuilt) onRebuilt();
}

namespace {

// The panel window is 470 wide, or wider when its controls need it, and as
// tall as its controls.
void fitPanelWindow(QWidget* window) {
  window->adjustSize();
  if (window->width() < kPanelWidth) window->resize(kPanelWidth, window->height());
}

}  // namespace

void openControlPanel(const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return;
  // The lookup adds a null entry for a key not seen before. A panel already open is brought to the
  // front, so an input never gets a second one.
  if (QWidget* open = openPanels()[key]) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  QWidget* parent = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) {
      parent = w;
      break;
    }
  auto* window = new Window(QStringLiteral("Custom Controls — ") + QString::fromStdString(input->title),
                            kPanelWidth, 0, parent, true);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowFlag(Qt::Tool);
  window->hideFooter();
  auto* status = new QLabel;
  status->setStyleSheet(QStringLiteral("color:#8FA3B8;font-size:11px;"));
  status->setWordWrap(true);
  auto* panel = new ControlPanel(key);
  window->bodyLayout->addWidget(panel, 1);
  window->bodyLayout->addWidget(status, 0);
  updatePanelWindow(key, window, status);
  // Polling keeps the title and status current and notices a removed input. The timer is a child
  // of the window and ends with it.
  auto* timer = new QTimer(window);
  timer->setInterval(700);
  QObject::connect(timer, &QTimer::timeout, window, [key, window, status] { updatePanelWindow(key, window, status); });
  timer->start();
  // The delayed call can come after the window was closed and deleted; the guard is null then.
  QPointer<QWidget> guard(window);
  panel->onRebuilt = [guard] {
    // Waits for the event loop, so that the size is taken once the rebuild has returned and the
    // new widgets are in the layout.
    QTimer::singleShot(0, [guard] {
      if (guard) fitPanelWindow(guard);
    });
  };
  // Comes after `onRebuilt` is set, so the first build also asks for a fit.
  panel->refresh();
  openPanels()[key] = window;
  window->show();
  fitPanelWindow(window);
}

}  // namespace brv::custom
