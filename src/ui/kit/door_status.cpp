/*
 * Builds a label that follows the list of shut doors. The notifier's signal reruns one refresh,
 * which rebuilds both the text and the tooltip from the whole list, so no state of single doors is
 * kept here. A click reads the list afresh.
 */
#include "ui/kit/door_status.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QString>
#include <QStringList>

#include "app/registries/door_states.h"
#include "ui/kit/problem_status.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

// Opens the Settings page of the first shut door on a click.
class OpenPageOnClick : public QObject {
 public:
  explicit OpenPageOnClick(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // Asked at the click, so a door that has opened since the last refresh is not the one acted
      // on.
      const std::vector<DoorState> shut = DoorStates::shut();
      if (!shut.empty() && !shut.front().page.isEmpty()) openSettings(shut.front().page);
      // A left release is consumed even when the first door names no page.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QWidget* makeDoorStatus(QWidget* parent) {
  ProblemStatus status =
      makeProblemStatus(parent, QString(), "doorStatus", [](const QString& why) { return why; });
  QLabel* label = status.label;
  label->setCursor(Qt::PointingHandCursor);
  label->installEventFilter(new OpenPageOnClick(label));
  const auto refresh = [label, show = status.show] {
    QStringList names, reasons;
    for (const DoorState& door : DoorStates::shut()) {
      names << door.name;
      QString line = door.name + ": " + door.reason();
      if (!door.page.isEmpty())
        line += QString::fromUtf8(" \u2014 give it another port in Settings \u25B8 ") + door.page;
      reasons << line;
    }
    label->setText(QString::fromUtf8("\u26A0 ") + names.join(", ") + " shut");
    show(reasons.join("\n"));
  };
  // The label is the connection's context, so the refresh ends with it.
  QObject::connect(&DoorStates::notifier(), &DoorNotifier::changed, label, refresh);
  // Doors that were shut before the connection existed show through this first call.
  refresh();
  return label;
}

}  // namespace brv
