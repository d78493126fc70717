// The monitors panel's two level meters: which shows, with which badge, and
// where.
#include <QLayout>

#include "app/store.h"
#include "ui/meters/master_meter.h"
#include "ui/monitors/monitor_geometry.h"
#include "ui/monitors/monitors_panel.h"

namespace brv {

// Both meters are children of the panel itself, not of a column, so placeMeter sets them in the
// panel's own coordinates.
void MonitorsPanel::buildMeters() {
  masterMeter = new MasterMeter(engine_, this, MasterMeter::Master);
  centreMeter = new MasterMeter(engine_, this, MasterMeter::Centre);
  masterMeter->setObjectName("masterMeter");
  centreMeter->setObjectName("centreMeter");
  centreMeter->setLetter(true);
}

void MonitorsPanel::refreshMeters() {
  const bool shown = Store::get().settings.audio.showMasterMeter;
  masterMeter->setVisible(shown);
  // True when the transition panel is hidden or sits below, which leaves no middle column; each
  // meter then stands beside its own picture.
  const bool beside = !panelShown_ || panelAtBottom();
  masterMeter->setLetter(beside);
  centreMeter->setVisible(beside && shown && MasterMeter::centreSource() != "Off");
  // Comes after the visibility calls, because placeMeter skips a hidden master meter.
  placeMeter();
}

void MonitorsPanel::placeMeter() {
  const auto byEdges = [](int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
  };
  if (panelShown_ && !panelAtBottom()) {
    if (!masterMeter->isVisibleTo(this)) return;
    // Runs a pending layout now, so that the child geometries read below are current.
    transitionPanel->layout()->activate();
    // Used as they stand when the transition panel shows no child.
    int top = 0, bottom = 120;
    bool any = false;
    for (QWidget* child : transitionPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisibleTo(transitionPanel)) continue;
      const QRect g = child->geometry();
      top = any ? std::min(top, g.top()) : g.top();
      bottom = any ? std::max(bottom, g.bottom()) : g.bottom();
      any = true;
    }
    const QRect panel = transitionPanel->geometry();
    // A QRect made from two corners includes both: with panel.right() at 499 the meter covers x
    // 505 to 515, 11 pixels wide.
    masterMeter->setGeometry(
        byEdges(panel.right() + 6, panel.top() + top, panel.right() + 16, panel.top() + bottom));
    return;
  }
  const QRect pc = previewColumn->geometry(), oc = outputColumn->geometry();
  centreMeter->setGeometry(byEdges(pc.right() + 7, pc.top() + 19, pc.right() + 17, pc.bottom() - 26));
  masterMeter->setGeometry(byEdges(oc.right() + 6, oc.top() + 19, oc.right() + 16, oc.bottom() - 26));
}

}  // namespace brv
