/*
 * Lays two labels over a painted background and rewrites a text or style only when it differs, so
 * repeated calls to set with the same input cost little. The number colour last applied is
 * remembered, which is how a changed theme colour is noticed on the next set.
 */
#include "ui/monitors/monitor_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/kit/theme.h"

namespace brv {

MonitorHeader::MonitorHeader(bool preview, QWidget* parent)
    : QWidget(parent), isPreview(preview) {
  setFixedHeight(19);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  numberLabel = new QLabel(this);
  numberLabel->setMinimumWidth(19);
  numberLabel->setAlignment(Qt::AlignCenter);
  titleLabel = new QLabel(this);
  titleLabel->setStyleSheet("color:#fff;padding-left:5px;");
  layout->addWidget(numberLabel, 0);
  // The title takes the spare width, so buttons added to this layout later end up at the right
  // edge.
  layout->addWidget(titleLabel, 1);
  applyNumberColour();
}

void MonitorHeader::applyNumberColour() {
  numberColour_ = isPreview ? theme::previewNum : theme::outputNum;
  numberLabel->setStyleSheet(QString("background:%1;color:#fff;font-weight:600;padding:0 4px;")
                                 .arg(numberColour_.name()));
}

void MonitorHeader::set(int number, const QString& title) {
  // A number below 1 leaves the box blank.
  const QString n = number >= 1 ? QString::number(number) : QString();
  if (numberLabel->text() != n) numberLabel->setText(n);
  if (titleLabel->text() != title) titleLabel->setText(title);
  if ((isPreview ? theme::previewNum : theme::outputNum) != numberColour_) {
    applyNumberColour();
    // The style sheet covers only the number box; the strip behind it needs its own repaint.
    update();
  }
}

void MonitorHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), isPreview ? theme::preview : theme::output);
}

}  // namespace brv
