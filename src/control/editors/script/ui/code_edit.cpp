/*
 * Draws line numbers beside a plain-text editor and replaces its Enter and Tab handling with
 * indentation by blocks. The gutter is a child widget lying in the left viewport margin; the
 * editor's signals scroll or repaint it, and its paint event comes back to the editor, which walks
 * the visible blocks. The margin and the gutter's geometry both come from gutterWidth(), so they
 * must change together.
 */
#include "control/editors/script/ui/code_edit.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>

namespace brv {

// Holds no drawing code: firstVisibleBlock(), contentOffset() and the block geometry are protected
// in QPlainTextEdit, so the editor itself has to paint. As a child of the editor it is deleted
// with it.
class CodeEdit::Gutter : public QWidget {
 public:
  explicit Gutter(CodeEdit* editor) : QWidget(editor), editor_(editor) {}
  ~Gutter() override = default;

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->paintGutter(event); }

 private:
  CodeEdit* editor_;
};

namespace {

const QString kIndent = QStringLiteral("    ");

QFont editorFont() {
  QFont font("Menlo");
  font.setStyleHint(QFont::Monospace);
  // Menlo is not installed here: the fall-back is a monospace family.
  font.setFamilies({"Menlo", "DejaVu Sans Mono"});
  font.setPointSize(12);
  return font;
}

}  // namespace

CodeEdit::CodeEdit(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
  setObjectName("scriptCode");
  setFont(editorFont());
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(' ') * 4);
  setStyleSheet("QPlainTextEdit{background:#fff;color:#000;border:1px solid #7A7A7A;}");
  setViewportMargins(gutterWidth(), 0, 0, 0);
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
  // A non-zero dy is a vertical scroll, and the gutter's pixels move by the same amount to stay
  // level with the text; otherwise just the strip beside the changed text is repainted.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0)
      gutter_->scroll(0, dy);
    else
      gutter_->update(0, rect.y(), gutter_->width(), rect.height());
  });
  // The current line's number is bold, so a cursor move has to repaint both the old and the new
  // line.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { gutter_->update(); });
}

CodeEdit::~CodeEdit() = default;

QWidget* CodeEdit::gutter() const { return gutter_; }

int CodeEdit::gutterWidth() const {
  int digits = 1;
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  return fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits) + 12;
}

// Qt also delivers the viewport's own resizes here, so a margin changed by a new block count
// resizes the gutter too.
void CodeEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  gutter_->setGeometry(QRect(area.left(), area.top(), gutterWidth(), area.height()));
}

void CodeEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (mods & (Qt::ControlModifier | Qt::MetaModifier)) {
      QPlainTextEdit::keyPressEvent(event);
      return;
    }
    newLine();
    return;
  }
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (mods & Qt::ShiftModifier))) {
    indentBlocks(true);
    return;
  }
  if (key == Qt::Key_Tab) {
    QTextCursor cursor = textCursor();
    const QTextDocument* doc = document();
    // A selection inside one line is replaced by the four spaces; one that spans lines is kept and
    // its lines are shifted instead.
    const bool oneBlock =
        doc->findBlock(cursor.selectionStart()) == doc->findBlock(cursor.selectionEnd());
    if (oneBlock)
      cursor.insertText(kIndent);
    else
      indentBlocks(false);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// Looks only at the text left of the cursor. "  If a Then" gives the new line six blanks, its own
// two plus four, while "  If a Then b" gives two, because Then must end the text.
void CodeEdit::newLine() {
  static const QRegularExpression leading("^\\s*");
  static const QRegularExpression opens(
      "(\\bThen\\s*$|^\\s*(For|While|Do|Sub|Function|Select|Else|ElseIf|Case|Try)\\b|\\{\\s*$)",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression closes("^\\s*End\\b", QRegularExpression::CaseInsensitiveOption);
  QTextCursor cursor = textCursor();
  const QString before = cursor.block().text().left(cursor.positionInBlock());
  QString indent = leading.match(before).captured(0);
  if (opens.match(before).hasMatch() && !closes.match(before).hasMatch()) indent += kIndent;
  cursor.insertText("\n" + indent);
  setTextCursor(cursor);
}

void CodeEdit::indentBlocks(bool outdent) {
  QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  int end = cursor.selectionEnd();
  QTextDocument* doc = document();
  if (cursor.hasSelection() && doc->findBlock(end).position() == end && end > start) --end;
  const int first = doc->findBlock(start).blockNumber();
  const int last = doc->findBlock(end).blockNumber();
  QTextCursor edit(doc);
  // The edit block makes the whole shift one undo step. Blocks are looked up by number because
  // each insertion or removal moves the positions after it, but not the numbering.
  edit.beginEditBlock();
  for (int n = first; n <= last; ++n) {
    const QTextBlock block = doc->findBlockByNumber(n);
    edit.setPosition(block.position());
    if (!outdent) {
      edit.insertText(kIndent);
      continue;
    }
    const QString text = block.text();
    // Outdenting takes at most four leading blanks, or one tab: "  x" loses two, and a line
    // without indentation is left alone.
    int remove = 0;
    if (text.startsWith(' '))
      while (remove < 4 && remove < text.size() && text[remove] == ' ') ++remove;
    else if (text.startsWith('\t'))
      remove = 1;
    if (remove > 0) {
      edit.setPosition(block.position() + remove, QTextCursor::KeepAnchor);
      edit.removeSelectedText();
    }
  }
  edit.endEditBlock();
}

void CodeEdit::paintGutter(QPaintEvent* event) {
  QPainter p(gutter_);
  const QRect area = event->rect();
  p.fillRect(area, QColor("#F0F0F0"));
  p.setPen(QColor("#DADADA"));
  p.drawLine(gutter_->width() - 1, area.top(), gutter_->width() - 1, area.bottom());
  QTextBlock block = firstVisibleBlock();
  // Block geometry is in document coordinates; contentOffset() moves it to the viewport's, which
  // the gutter shares vertically. From here each block's top is the bottom of the one before.
  int top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + static_cast<int>(blockBoundingRect(block).height());
  const int current = textCursor().blockNumber();
  QFont normal = font();
  normal.setWeight(QFont::Normal);
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  const int lineHeight = fontMetrics().height();
  while (block.isValid() && top <= area.bottom()) {
    if (block.isVisible() && bottom >= area.top()) {
      const bool here = block.blockNumber() == current;
      p.setFont(here ? bold : normal);
      p.setPen(here ? QColor(Qt::black) : QColor("#8A8A8A"));
      p.drawText(0, top, gutter_->width() - 6, lineHeight, Qt::AlignRight,
                 QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + static_cast<int>(blockBoundingRect(block).height());
  }
}

}  // namespace brv
