// One of the seven coloured squares of the filter bar: a click filters the
// input list by its category, a double-click renames the categories, an
// input dropped on it takes the category, and a custom name is drawn in it.
#pragma once

#include <QString>
#include <QWidget>

namespace brv {

// The drag format of an input: the bytes of its key.
inline constexpr const char* kInputMimeType = "application/x-brivane-input";

class CategorySquare : public QWidget {
  Q_OBJECT
 public:
  CategorySquare(int index, QWidget* parent);

  int index() const { return index_; }
  bool selected = false;
  bool dropHover() const { return dropHover_; }
  const QString& name() const { return name_; }
  // Stores the shown name and sizes the square to it; nothing when equal.
  void setName(const QString& name);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int index_;
  bool dropHover_ = false;
  QString name_;
};

// The category's name: the production's name when it has one at `index`,
// else the built-in one.
QString categoryName(int index);

}  // namespace brv
