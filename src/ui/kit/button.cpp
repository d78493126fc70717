/*
 * Draws push buttons in the application theme, either by direct painting or through Qt's style
 * sheet machinery. The setters keep each state twice, as a member for the direct painter and as a
 * dynamic property for the sheet's selectors, then call repolish. paintsItself is asked again at
 * every repolish and paint, so a button can change route during its life, and sheetStale_
 * remembers polishing that was put off meanwhile. The split button joins two such buttons and
 * turns their clicks into its own signals.
 */
#include "ui/kit/button.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui/kit/theme.h"

namespace brv {

namespace {

struct Face {
  QColor background, border, text;
};

// The face the application sheet gives a push button outside light pages:
// its rules applied in the sheet's cascade order (more specific rules last,
// equally specific ones in the order they are written).
Face sheetFace(QStyle::State state, bool on, bool live, bool preview, bool centre, bool warn) {
  static const QColor white(0xFF, 0xFF, 0xFF), black(0, 0, 0), disabledText(0x5C, 0x66, 0x70),
      previewFace(0xCC, 0x70, 0x18), previewBorder(0xFF, 0x8C, 0x00), warnFace(0xE8, 0xC0, 0x00),
      warnBorder(0xFF, 0xE0, 0x40);
  const bool checked = state & QStyle::State_On;
  // Later lines override earlier ones, so their order is the precedence. A centre button that is
  // on takes the on face, loses its background and border to the centre colours, then gets them
  // back from the centre-and-on line. The disabled rule changes only the text, so a disabled live
  // button stays in the live colours, while warn, coming later, sets black text even when
  // disabled.
  Face f{theme::button, theme::buttonBorder, theme::text};
  if (state & QStyle::State_MouseOver) f.background = theme::buttonHover;
  if (state & QStyle::State_Sunken) f.background = theme::buttonPressed;
  if (preview) f = {previewFace, previewBorder, white};
  if (checked || on) f = {theme::on, theme::onBorder, white};
  if (live) f = {theme::live, theme::liveBorder, white};
  if (!(state & QStyle::State_Enabled)) f.text = disabledText;
  if (centre) f.background = theme::centreButton, f.border = theme::centreBorder;
  if (warn) f = {warnFace, warnBorder, black};
  if (centre && (checked || on)) f.background = theme::on, f.border = theme::onBorder;
  if (centre && live) f.background = theme::live, f.border = theme::liveBorder;
  if (centre && warn) f = {warnFace, warnBorder, black};
  return f;
}

}  // namespace

Btn::Btn(const QString& text, const QString& tooltip, QWidget* parent)
    : QPushButton(text, parent) {
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  // Without focus, a click on the button does not take the keyboard away from the field being
  // typed in.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

// `member` is the button's own flag, changed in place. The property must be set before repolish,
// because polishing matches the sheet's selectors against it. An unchanged value returns early and
// costs no polish.
void Btn::setState(bool& member, const char* property, bool value) {
  if (member == value) return;
  member = value;
  setProperty(property, value);
  repolish();
}

void Btn::repolish() {
  if (paintsItself()) {
    // The direct painter reads the members, so the sheet need not be evaluated now; paintEvent
    // catches up if the button later goes back to Qt's painting.
    sheetStale_ = true;
  } else {
    sheetStale_ = false;
    style()->unpolish(this);
    style()->polish(this);
  }
  update();
}

bool Btn::paintsItself() const {
  // sheetFace covers only a plain text button in the application's style, so a flat button or one
  // with an icon or a menu is left to Qt.
  if (style() != QApplication::style() || isFlat() || !icon().isNull() || menu()) return false;
  // A style sheet on the button or any ancestor could alter the look, and an ancestor with the
  // "light" property has other rules, so either rules out direct painting.
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    if (!w->styleSheet().isEmpty()) return false;
    if (w != this && w->property("light").toBool()) return false;
  }
  return theme::isThemeSheet(qApp->styleSheet());
}

void Btn::setOn(bool value) { setState(on_, "on", value); }
void Btn::setLive(bool value) { setState(live_, "live", value); }
void Btn::setPreview(bool value) { setState(preview_, "preview", value); }
void Btn::setWarn(bool value) { setState(warn_, "warn", value); }

void Btn::setCentre(bool value) {
  centre_ = value;
  setProperty("centre", value);
  repolish();
}

void Btn::paintEvent(QPaintEvent* event) {
  if (!paintsItself()) {
    // The properties changed while the button painted itself, so the sheet is applied again before
    // Qt draws from it.
    if (sheetStale_) {
      sheetStale_ = false;
      style()->unpolish(this);
      style()->polish(this);
    }
    QPushButton::paintEvent(event);
    return;
  }
  QStyleOptionButton option;
  initStyleOption(&option);
  const Face face = sheetFace(option.state, on_, live_, preview_, centre_, warn_);
  QPainter p(this);
  const QRect r = rect();
  // Background over the whole box, then the one-pixel border.
  p.fillRect(r, face.background);
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), face.border);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), face.border);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), face.border);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), face.border);
  // The label inside the border and the sheet's padding (1 px, 7 px).
  QRect label = r.adjusted(8, 2, -8, -2);
  if (option.state & (QStyle::State_On | QStyle::State_Sunken))
    label.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                    style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  p.setPen(face.text);
  p.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

void Btn::mousePressEvent(QMouseEvent* event) {
  // A right press ends here and never reaches QPushButton, so it cannot lead to clicked.
  if (event->button() == Qt::RightButton) {
    Q_EMIT rightClicked();
    event->accept();
    return;
  }
  QPushButton::mousePressEvent(event);
}

SplitBtn::SplitBtn(const QString& text, const QString& tooltip, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  main = new Btn(text, tooltip, this);
  arrow = new Btn(QString::fromUtf8("▾"), QString(), this);
  arrow->setFixedWidth(14);
  // The usual 8 px on each side would use up more than the 14 px width, so the side padding is
  // removed. Having its own sheet also means that the arrow is painted by Qt, not by sheetFace.
  arrow->setStyleSheet("padding: 1px 0px;");
  layout->addWidget(main);
  layout->addWidget(arrow);
  connect(main, &QPushButton::clicked, this, [this] { Q_EMIT clicked(); });
  // A right click on the main part opens the menu at the pointer; the arrow opens it at its own
  // lower left corner.
  connect(main, &Btn::rightClicked, this, [this] { Q_EMIT menuRequested(QCursor::pos()); });
  connect(arrow, &QPushButton::clicked, this,
          [this] { Q_EMIT menuRequested(arrow->mapToGlobal(QPoint(0, arrow->height()))); });
}

}  // namespace brv
