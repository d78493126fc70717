// A table's cells that refuse a text they cannot read, instead of storing
// what it reads as (a 0 for an unreadable number): Return, Enter or Tab in
// such a cell's editor keep the editor open, put the cell's value back into
// it and say why beside it, and an editor that loses its focus on such a
// text leaves the cell as it was, saying why.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace brv {

class CheckedCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Why `text` cannot go into the cell at `index`; empty when it can.
  using Check = std::function<QString(const QModelIndex& index, const QString& text)>;
  explicit CheckedCellDelegate(Check check, QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Why the text of `editor` cannot go into the cell it edits; empty when
  // it can or when it is no text editor.
  QString refusal(const QObject* editor) const;
  Check check_;
};

}  // namespace brv
