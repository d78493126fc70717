// The vertical splitter between the monitors and the lower area. Dragging
// the monitors away leaves a labelled 12-pixel strip; a double-click on it
// brings them back at the height they last had.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

namespace brv {

class MonitorSplitter : public QSplitter {
  Q_OBJECT
 public:
  explicit MonitorSplitter(QWidget* parent);
  int lastMonitorsHeight = 0;

  bool monitorsCollapsed() const;
  // Remembers the monitors' height while they have one.
  void rememberMonitorsHeight();
  // Handle width, tooltip and remembered height after a change of sizes.
  void updateHandle();
  // Shows collapsed monitors again: the remembered height, or 5/9 of the
  // splitter, within the panes' minimum sizes. Nothing while shown.
  void restoreMonitors();

 protected:
  QSplitterHandle* createHandle() override;
};

class MonitorSplitHandle : public QSplitterHandle {
  Q_OBJECT
 public:
  explicit MonitorSplitHandle(MonitorSplitter* splitter);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  MonitorSplitter* owner_;
};

}  // namespace brv
