#include "ui/kit/window_registry.h"

#include <QVBoxLayout>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/mixer/audio_mixer.h"

namespace brv {

QString comingInNextBuild(const QString& id) { return id + ": coming in the next build"; }

void openDialogByName(const QString& id) {
  if (!DialogRegistry::open(id)) showToast(comingInNextBuild(id), 2500);
}

void openSettings(const QString& page) {
  if (const auto& open = UiCatalog::openSettings())
    open(page);
  else
    showToast(comingInNextBuild("settings"), 2500);
}

void toggleDialogByName(const QString& id) {
  if (!DialogRegistry::toggle(id)) showToast(comingInNextBuild(id), 2500);
}

void openAudioMixerWindow(Engine& engine) {
  MainWindow* main = MainWindow::instance();
  auto* window = new Window("Audio Mixer", 900, 420, main, true);
  window->hideFooter();
  window->bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new AudioMixer(engine, true, window);
  panel->setObjectName("audioMixerPanel");
  window->bodyLayout->addWidget(panel);
  window->show();
  if (main) main->showBottomTab(QString());
}

}  // namespace brv
