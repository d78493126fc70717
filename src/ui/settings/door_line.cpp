/*
 * Builds a label and binds it to the door registry: one refresh reads the door's current state and
 * sets text, colour and visibility, once at creation and again on every change signal.
 */
#include "ui/settings/door_line.h"

#include <QLabel>

#include "app/registries/door_states.h"

namespace brv {

QLabel* doorLine(const QString& door, const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setWordWrap(true);
  const auto refresh = [label, door] {
    const DoorState state = DoorStates::of(door);
    QString text, colour = QStringLiteral("#8A939C");
    switch (state.listening) {
      case DoorState::Listening::Yes:
        text = QStringLiteral("Listening on ") + state.port;
        break;
      case DoorState::Listening::Starting:
        text = QStringLiteral("Starting on ") + state.port;
        break;
      case DoorState::Listening::No:
        text = QStringLiteral("Not listening: ") + state.reason() +
               QStringLiteral(". Give it another port and press OK.");
        colour = QStringLiteral("#FF8A80");
        break;
      // The text stays empty, which hides the label below.
      case DoorState::Listening::Disabled:
        break;
    }
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
    label->setVisible(!text.isEmpty());
  };
  // With the label as context, the connection ends when the label is destroyed.
  QObject::connect(&DoorStates::notifier(), &DoorNotifier::changed, label, refresh);
  refresh();
  return label;
}

}  // namespace brv
