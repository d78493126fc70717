// A spin box of whole numbers (milliseconds, frames) whose text is read as
// every number is read (readNumberValue): a point or a comma before a
// fraction in every locale, the fraction rounded (halves away from zero),
// and no character typed is dropped. A text that is no number, or lies
// outside the box's range, changes nothing: when its editing ends (Return,
// or the focus leaving) refused() names it with the reason, and the box
// shows its value again.
#pragma once

#include <QSpinBox>

namespace brv {

class NumberSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit NumberSpinBox(QWidget* parent = nullptr);

  // Why `text` (with the box's prefix and suffix or without) is not taken,
  // quoting it; empty when it is.
  QString refusal(const QString& text) const;

 Q_SIGNALS:
  void refused(const QString& reason);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString typedPart(const QString& text) const;
};

}  // namespace brv
