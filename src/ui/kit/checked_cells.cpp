/*
 * Refuses a bad text at two gates that share one question, refusal(): the key press that would
 * commit it, and the commit itself. createEditor leaves the edited cell on the editor as a
 * property, since an event filter is handed just the widget, and refusal() reads it back. A text
 * that passes goes on to the base class unchanged.
 */
#include "ui/kit/checked_cells.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>

#include "ui/kit/toast.h"

namespace brv {

namespace {

// The cell an editor edits, kept on the editor.
constexpr const char* kCheckedCell = "brvCheckedCell";

}  // namespace

CheckedCellDelegate::CheckedCellDelegate(Check check, QObject* parent)
    : QStyledItemDelegate(parent), check_(std::move(check)) {}

QWidget* CheckedCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // A persistent index follows its cell when rows are inserted or removed during the edit, and
  // turns invalid when the cell itself goes.
  if (editor) editor->setProperty(kCheckedCell, QVariant::fromValue(QPersistentModelIndex(index)));
  return editor;
}

QString CheckedCellDelegate::refusal(const QObject* editor) const {
  const auto* line = qobject_cast<const QLineEdit*>(editor);
  // An editor that is no QLineEdit is accepted unchecked, as is every text when no check was
  // given.
  if (!line || !check_) return {};
  const QModelIndex index = line->property(kCheckedCell).value<QPersistentModelIndex>();
  return index.isValid() ? check_(index, line->text()) : QString();
}

void CheckedCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
  // A key press that eventFilter let through is checked again here; a loss of focus is checked
  // here alone.
  if (const QString why = refusal(editor); !why.isEmpty()) {
    showFieldToast(why, 2500, editor);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

bool CheckedCellDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab)
      if (const QString why = refusal(watched); !why.isEmpty()) {
        // The editor stays open on the value the cell holds, selected so
        // that typing replaces it, and the reason shows beside it.
        auto* line = static_cast<QLineEdit*>(watched);
        // refusal() gives a reason only for a QLineEdit with a valid cell, so the cast and this
        // index hold.
        const QModelIndex index = line->property(kCheckedCell).value<QPersistentModelIndex>();
        setEditorData(line, index);
        line->selectAll();
        showFieldToast(why, 2500, line);
        return true;
      }
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace brv
