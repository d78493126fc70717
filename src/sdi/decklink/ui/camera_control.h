// The Blackmagic camera control window: lens, gain, colour, tally
// brightness, white balance, shutter, one-shot commands and a free line,
// each sent as "DeckLinkCameraControl" on the running DeckLink outputs.
#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace brv {
class Engine;
}

namespace brv::decklink {

void openCameraControl(Engine& engine, int camera);
QWidget* cameraControlWindow();
void sendCameraControl(Engine& engine, QComboBox& chooser, QLabel* result, const QString& parameter, const QString& value);

}  // namespace brv::decklink
