/*
 * Decides whether a feature still counts as new and draws the dot that says so. isNewFeature reads
 * the settings and stores the time of the first question; a Dot watches its widget through an
 * event filter and calls seenFeature on a click or a long enough hover, after which isNewFeature
 * answers no. The settings are opened afresh for each access, so the Dot and the free functions
 * have no cached copy to keep in step.
 */
#include "ui/marks/new_features.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QSettings>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include "app/paths.h"

namespace brv {

namespace {

constexpr const char* kOff = "newFeatures/off";
constexpr const char* kSeen = "newFeatures/seen";

// QSettings objects of one process that name the same file share their data, so a value written
// through one temporary is there for the next.
QSettings store() { return QSettings(Paths::prefsFile("layout"), QSettings::IniFormat); }

std::function<std::int64_t()>& clock() {
  static std::function<std::int64_t()> c;
  return c;
}

std::int64_t now() { return clock() ? clock()() : QDateTime::currentMSecsSinceEpoch(); }

QString idText(const char* id) { return id ? QString::fromUtf8(id) : QString(); }

// The marker on a new feature's widget.
class Dot : public QWidget {
 public:
  Dot(QWidget* marked, const char* id) : QWidget(marked), marked_(marked), id_(idText(id)) {
    // Clicks and hovers pass through to the marked widget, whose own Enter, Leave and press events
    // drive the dot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(9, 9);
    setToolTip("New in this version");
    marked->installEventFilter(this);
    timer_.setSingleShot(true);
    timer_.setInterval(marks::kRestMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { noticed(); });
    place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != marked_) return false;
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Resize:
        place();
        break;
      case QEvent::Enter:
        timer_.start();
        break;
      case QEvent::Leave:
        timer_.stop();
        break;
      case QEvent::MouseButtonPress:
        noticed();
        break;
      default:
        break;
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(QColor("#FFD21F"));
    p.drawEllipse(QRectF(0.5, 0.5, 8, 8));
  }

 private:
  void place() {
    move(std::max(rightEdge() - width() - 1, 0), 1);
    raise();
  }
  // Where the marked widget's own face ends on the right: a box with an
  // arrow or step buttons there keeps them clear, and the dot sits inside
  // its frame, left of them.
  int rightEdge() const {
    if (const auto* combo = qobject_cast<const QComboBox*>(marked_)) {
      // initStyleOption is protected, so the fields are filled by hand to match the real box. A
      // missing arrow, or one at column 0, falls through to the full width.
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      option.subControls = QStyle::SC_All;
      const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxArrow, combo);
      if (arrow.isValid() && arrow.left() > 0) return arrow.left() - 1;
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(marked_)) {
      QStyleOptionSpinBox option;
      option.initFrom(spin);
      option.buttonSymbols = spin->buttonSymbols();
      option.frame = spin->hasFrame();
      option.subControls = QStyle::SC_All;
      const QRect up =
          spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
      if (up.isValid() && up.left() > 0) return up.left() - 1;
    }
    return marked_->width();
  }
  void noticed() {
    // The hidden dot stays a child of the widget and may report again on later clicks; seenFeature
    // ignores repeats.
    seenFeature(id_.toUtf8().constData());
    hide();
  }

  QWidget* marked_;
  QString id_;
  QTimer timer_;
};

}  // namespace

bool newFeaturesOff() { return store().value(kOff, false).toBool(); }

void setNewFeaturesOff(bool off) { store().setValue(kOff, off); }

// While the marks are off it returns before anything is stored, so the thirty days do not start. A
// feature first asked about at time 1000 is new up to 2592000999 and old from 2592001000; a clock
// set back leaves it new.
bool isNewFeature(const char* id) {
  if (newFeaturesOff()) return false;
  const QString name = idText(id);
  if (store().value(kSeen).toStringList().contains(name)) return false;
  const std::int64_t t = now();
  const QString key = "newFeatures/first/" + name;
  if (store().contains(key)) return t - store().value(key).toLongLong() < marks::kNewForMs;
  store().setValue(key, qint64(t));
  return true;
}

void seenFeature(const char* id) {
  QStringList seen = store().value(kSeen).toStringList();
  const QString name = idText(id);
  if (seen.contains(name)) return;
  seen << name;
  store().setValue(kSeen, seen);
}

void markNew(QWidget* widget, const char* id) {
  if (!widget || !isNewFeature(id)) return;
  // Owned by the widget as its child and deleted with it.
  new Dot(widget, id);
}

QString newSuffix(const char* id) {
  return isNewFeature(id) ? QString::fromUtf8("  \u25CF") : QString();
}

namespace marks {
// An empty function brings the system clock back.
void setClock(std::function<std::int64_t()> c) { clock() = std::move(c); }
}  // namespace marks

}  // namespace brv
