// The look the audio graphs share: the dark vertical gradient behind them
// and their 10 px text.
#pragma once

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace brv {

// Fills the widget with the graph background and sets the graph font;
// returns that font.
inline QFont beginGraph(QPainter& p, const QWidget& widget) {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, widget.height());
  background.setColorAt(0, QColor("#1B2027"));
  background.setColorAt(1, QColor("#0E1115"));
  p.fillRect(widget.rect(), background);
  QFont f = widget.font();
  f.setPixelSize(10);
  p.setFont(f);
  return f;
}

}  // namespace brv
