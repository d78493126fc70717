/*
 * Lets the monitors pane, index 0, be dragged down to zero height and brought back. The handle
 * drives the splitter: a press records the height before the drag can change it, a release picks
 * the thin or the labelled handle, and a double-click restores the pane. Whether the pane is
 * collapsed is read from the current sizes each time; only the last height is stored.
 */
#include "ui/main/monitor_splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace brv {

MonitorSplitter::MonitorSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {}

QSplitterHandle* MonitorSplitter::createHandle() { return new MonitorSplitHandle(this); }

bool MonitorSplitter::monitorsCollapsed() const {
  // Before the splitter is laid out every size is 0: that is not collapsed.
  const QList<int> s = sizes();
  return s.size() >= 2 && s[0] == 0 && s[1] > 0;
}

void MonitorSplitter::rememberMonitorsHeight() {
  if (!monitorsCollapsed() && count() > 1) lastMonitorsHeight = sizes().value(0);
}

void MonitorSplitter::updateHandle() {
  rememberMonitorsHeight();
  const bool collapsed = monitorsCollapsed();
  setHandleWidth(collapsed ? 12 : 3);
  if (count() >= 2 && handle(1)) {
    handle(1)->setToolTip(
        collapsed ? "Preview and Output are hidden: drag down or double-click to show them"
                  : QString());
    handle(1)->update();
  }
}

void MonitorSplitter::restoreMonitors() {
  const QList<int> s = sizes();
  if (s.size() < 2 || s[0] > 0) return;
  setHandleWidth(3);
  const int total = s[0] + s[1];
  // With no remembered height, a total of 900 gives 500.
  const int target = lastMonitorsHeight > 0 ? lastMonitorsHeight : total * 5 / 9;
  const int low = widget(0)->minimumSize().height();
  // Raising high to at least low lets the monitors' minimum win when both panes cannot fit.
  const int high = std::max(low, total - widget(1)->minimumSizeHint().height());
  const int height = target < low ? low : std::min(target, high);
  setSizes({height, total - height});
  updateHandle();
  // setSizes does not emit splitterMoved, so listeners are told here as if the handle had been
  // dragged.
  Q_EMIT splitterMoved(height, 1);
}

MonitorSplitHandle::MonitorSplitHandle(MonitorSplitter* splitter)
    : QSplitterHandle(Qt::Vertical, splitter), owner_(splitter) {
  // Hover makes Qt repaint the handle as the mouse enters or leaves, which keeps the underMouse()
  // colour in paintEvent current.
  setAttribute(Qt::WA_Hover);
}

void MonitorSplitHandle::mousePressEvent(QMouseEvent* event) {
  owner_->rememberMonitorsHeight();
  QSplitterHandle::mousePressEvent(event);
}

void MonitorSplitHandle::mouseReleaseEvent(QMouseEvent* event) {
  QSplitterHandle::mouseReleaseEvent(event);
  owner_->updateHandle();
}

void MonitorSplitHandle::mouseDoubleClickEvent(QMouseEvent*) { owner_->restoreMonitors(); }

void MonitorSplitHandle::paintEvent(QPaintEvent* event) {
  if (!owner_->monitorsCollapsed()) {
    QSplitterHandle::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.fillRect(rect(), QColor(underMouse() ? "#25313D" : "#161C22"));
  const QColor grey("#8A9099");
  const int h = height();
  for (int x : {10, 13, 16, 19, 22, 25}) p.fillRect(x, h / 2 - 1, 2, 2, grey);
  QFont f = font();
  f.setPixelSize(9);
  p.setFont(f);
  p.setPen(grey);
  p.drawText(QRect(34, 0, width() - 34, h), Qt::AlignLeft | Qt::AlignVCenter, "Preview / Output");
}

}  // namespace brv
