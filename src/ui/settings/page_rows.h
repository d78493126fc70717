// Rows of the pages whose every field is listed: a labelled row that lives
// in a widget of its own, so an advanced row can be hidden whole, and the
// note on fields kept only for exchanged settings files.
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace brv {

inline constexpr int kRowLabelWidth = 175;

// A labelled row in a widget of its own, added to the page; the caller adds
// the controls and the stretch.
inline QHBoxLayout* formRow(QVBoxLayout* page, const QString& label, QWidget** holder = nullptr,
                            int labelWidth = kRowLabelWidth) {
  auto* widget = new QWidget;
  auto* row = new QHBoxLayout(widget);
  row->setSpacing(8);
  row->setContentsMargins(0, 1, 0, 1);
  auto* text = new QLabel(label);
  text->setFixedWidth(labelWidth);
  row->addWidget(text);
  page->addWidget(widget);
  if (holder) *holder = widget;
  return row;
}

// A control that shows a kept value the program does not use.
inline void storedOnly(QWidget* control) {
  control->setEnabled(false);
  control->setToolTip("Kept for settings files exchanged with other programs; Brivane does not "
                      "use it");
}

}  // namespace brv
