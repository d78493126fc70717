// The script editor's text box: a monospace plain-text editor with a
// line-number gutter, Enter that keeps (and after an opening line adds)
// indentation, Tab as four spaces and block indentation of a selection.
#pragma once

#include <QPlainTextEdit>

namespace brv {

class CodeEdit : public QPlainTextEdit {
 public:
  explicit CodeEdit(QWidget* parent = nullptr);
  ~CodeEdit() override;

  // The digit width of "9" times the digits of the block count (at least
  // 3), plus 12.
  int gutterWidth() const;
  QWidget* gutter() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Gutter;
  void newLine();
  void indentBlocks(bool outdent);
  void paintGutter(QPaintEvent* event);

  Gutter* gutter_;
};

}  // namespace brv
