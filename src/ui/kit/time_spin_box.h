// A spin box of seconds whose text is read as every time and duration is
// read (readTimeValue): "1:30" is 90 s, "1,5" and "1.5" are 1.5 s in every
// locale, and no character typed is dropped. A text that does not read, or
// lies outside the box's range, changes nothing: when its editing ends
// (Return, or the focus leaving) refused() names it with the reason, and
// the box shows its value again.
#pragma once

#include <QDoubleSpinBox>

namespace brv {

class TimeSpinBox : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit TimeSpinBox(QWidget* parent = nullptr);

  // Why `text` is not taken, quoting it; empty when it is.
  QString refusal(const QString& text) const;

 Q_SIGNALS:
  void refused(const QString& reason);
  // Each change the operator makes to the text, as it is typed.
  void typed(const QString& text);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  double valueFromText(const QString& text) const override;
  void fixup(QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace brv
