/*
 * Connects the replay UI to the application through the input list's after-card hook, the dialog
 * registry and the main window's panel factory. Registration only stores callbacks; widgets are
 * built when one is called, so each callback looks up the engine, shell or main window at that
 * moment and returns early where the engine or shell is missing.
 */
#include "show/replay/ui/replay_windows.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "show/replay/fly_worker.h"
#include "show/replay/replay_engine.h"
#include "show/replay/ui/fly_calibration.h"
#include "show/replay/ui/replay_dialogs.h"
#include "show/replay/ui/replay_mini.h"
#include "show/replay/ui/replay_panel.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "ui/cards/input_card_list.h"
#include "ui/kit/button.h"
#include "ui/kit/shell.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::replayui {

QWidget* replayAfterCard(const std::string& key, QWidget* parent) {
  ReplayEngine* replay = engine();
  const InputState* a = replay ? replay->inputA() : nullptr;
  if (!a || a->key != key) return nullptr;
  return new ReplayMini(parent);
}

void toggleReplayPanel() {
  UiShell* shell = uiShell();
  if (!shell) return;
  const UiState& ui = Store::get().production.ui;
  // With replayVisible set but another tab in front, this asks for Replay rather than hiding the
  // area.
  shell->showBottomTab(ui.replayVisible && ui.bottomTab == "Replay" ? QString() : QString("Replay"));
}

void calibrateFlyCamera1(QWidget* parent) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  FlyCamera record;
  // The loop runs on after a match, so the last record wins: for cameras 1, 2, 1 the dialog starts
  // from the third. With no match it starts from a default record.
  for (const FlyCamera& c : replay->cfg()->fly.cameras)
    if (c.camera == 1) record = c;
  record.camera = 1;
  if (!openFlyCalibration(parent, 1, record)) return;
  replay->editCfg(
      [&](ReplaySource& c) {
        bool replaced = false;
        // No early exit here either: for cameras 1, 2, 1 the first and third both take the result.
        // Only a list without camera 1 grows.
        for (FlyCamera& cam : c.fly.cameras)
          if (cam.camera == 1) {
            cam = record;
            replaced = true;
          }
        if (!replaced) c.fly.cameras.push_back(record);
      },
      true);
}

QString flyDebianPackages() { return "python3-numpy python3-opencv"; }

void openFlyPythonSetup(QWidget* parent) {
  auto* window = new Window("Python for Fly-throughs", 520, 0, parent, true);
  // One arg call fills both %1 places, so the package list and the command cannot differ.
  auto* text = new QLabel(
      QString("The fly-through worker runs on the system's Python 3 (or the interpreter set in "
              "the \"freezefly\" settings) with these packages:\n\n    %1\n\nInstall them with "
              "the system's package manager, for example:\n\n    sudo apt-get install %1\n\nThen "
              "press Start on the Fly-throughs page.")
          .arg(flyDebianPackages()));
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  window->bodyLayout->addWidget(text);
  Btn* close = window->addFooterButton("Close", true);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  window->show();
}

namespace {

// The open window of a replay dialog, found by its object name.
QObject* openWindowNamed(const char* name) {
  // Qt lists hidden top-level widgets too, so the visibility test keeps a closed but undeleted
  // window from counting as open.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

}  // namespace

void registerReplayWindows() {
  InputCardList::afterCard() = &replayAfterCard;
  // Looked up on each call, so no window pointer is kept from registration.
  const auto main = []() -> QWidget* { return MainWindow::instance(); };
  DialogRegistry::add("replaySettings", [main] { openReplaySettings(main()); });
  DialogRegistry::add("replayExport", [main] { openReplayExport(main(), false); });
  DialogRegistry::add("replayFlyPython", [main] {
    FlyWorker::get().stop();
    openFlyPythonSetup(main());
  });
  DialogRegistry::add("replayFlyCalibration", [main] { calibrateFlyCamera1(main()); });
  DialogRegistry::add("replayExportLast", [main] { openReplayExport(main(), true); });
  DialogRegistry::add("replayShowHide", [] { toggleReplayPanel(); });
  // The lookup works only if the dialog's object name equals its id. Capturing the pointer by
  // value is enough, as string literals outlive the stored callbacks.
  for (const char* id : {"replaySettings", "replayExport", "replayFlyCalibration"})
    DialogRegistry::addWindow(id, [id] { return openWindowNamed(id); });
  MainWindow::replayPanelFactory() = [](Engine& host, QWidget* parent) -> QWidget* {
    return createReplayPanel(host, parent);
  };
}

}  // namespace brv::replayui
