/*
 * Puts a mixer panel, built as detached and so without the pin button, into a new window, then
 * turns to the main window's bottom tabs if a shell exists.
 */
#include "ui/mixer/audio_mixer_window.h"

#include <QVBoxLayout>

#include "ui/kit/shell.h"
#include "ui/kit/window.h"
#include "ui/mixer/audio_mixer.h"

namespace brv {

void openAudioMixerWindow(Engine& engine) {
  auto* window = new Window("Audio Mixer", 900, 420, shellWindow(), true);
  window->hideFooter();
  window->bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new AudioMixer(engine, true, window);
  panel->setObjectName("audioMixerPanel");
  window->bodyLayout->addWidget(panel);
  window->show();
  if (UiShell* shell = uiShell()) shell->showBottomTab(QString());
}

}  // namespace brv
