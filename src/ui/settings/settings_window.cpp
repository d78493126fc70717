/*
 * Runs the Settings window over a working copy of the stored settings. The constructor copies and
 * completes the store's settings, registers the pages and fills the controls; from then on a
 * control changes the copy and refreshAll brings the others into line, until OK stores it. Two
 * things bypass the copy: previewed levels, which are put back in the store when the window closes
 * without OK, and the shortcut, activator and script lists, which are edited in the store directly
 * unless an import is pending for them.
 */
#include "ui/settings/settings_window.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <map>

#include "app/registries/settings_tabs.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "ui/kit/button.h"
#include "ui/settings/settings_completion.h"

namespace brv {

// Points into the open window's working copy, so it is valid only while that window lives; the
// destructor clears it together with the hook below.
AppSettings* openSettingsCopy = nullptr;
std::function<void()> settingsRefreshHook;
// Tells revertLevels that the store's levels need putting back; while it is false, closing the
// window leaves them alone.
bool levelsPreviewed = false;

namespace {

// The QPointer turns null by itself when the window is destroyed, so callers never see a dangling
// window.
QPointer<SettingsWindow>& openWindow() {
  static QPointer<SettingsWindow> window;
  return window;
}

std::vector<ScreenInfo> platformScreens() {
  std::vector<ScreenInfo> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens())
    out.push_back({screen->name(), screen->geometry(), screen == primary});
  return out;
}

template <class List>
std::vector<std::pair<int, int>> levelPairs(const List& list) {
  std::vector<std::pair<int, int>> out;
  for (const auto& entry : list) out.emplace_back(entry.blackLevel, entry.whiteLevel);
  return out;
}

// Both lengths bound the loop because the list may have grown or shrunk since the levels were
// saved. With two pairs saved and four entries now, the last two keep their levels.
template <class List>
void putLevels(const std::vector<std::pair<int, int>>& saved, List& list) {
  for (std::size_t i = 0; i < saved.size() && i < list.size(); ++i) {
    list[i].blackLevel = saved[i].first;
    list[i].whiteLevel = saved[i].second;
  }
}

}  // namespace

SettingsEnvironment& SettingsEnvironment::get() {
  // Screens work from the start; the two device lists stay empty functions until the module's init
  // sets them, so they need a check before a call.
  static SettingsEnvironment environment{platformScreens, {}, {}};
  return environment;
}

// Defines which parts belong to the window: OK, Default, import and export all copy through here.
// A section edited in the window but absent from this list would be lost on OK. Shortcuts,
// activators, scripts and streaming are left out and travel separately.
void copyWindowSections(const AppSettings& from, AppSettings& to) {
  to.display = from.display;
  to.outputs = from.outputs;
  to.options = from.options;
  to.performance = from.performance;
  to.decoders = from.decoders;
  to.recording = from.recording;
  to.external = from.external;
  to.audio = from.audio;
  to.audioOutputs = from.audioOutputs;
  to.web = from.web;
  to.tally = from.tally;
  to.alerts = from.alerts;
  to.ffmpegPath = from.ffmpegPath;
  to.showAdvanced = from.showAdvanced;
}

QString settingsPageTitle(const QString& pageId) {
  static const std::map<QString, QString> titles = {
      {"display", "Display"},
      {"outputs", "Outputs / NDI / OMT / SRT"},
      {"options", "Options"},
      {"performance", "Performance"},
      {"decoders", "Decoders"},
      {"recording", "Recording"},
      {"external", "External Output"},
      {"audio", "Audio"},
      {"audioOutputs", "Audio Outputs"},
      {"web", "Web Controller"},
      {"tally", "Tally Lights"},
      {"shortcuts", "Shortcuts"},
      {"activators", "Activators"},
      {"scripting", "Scripting"},
      {"alerts", "Alerts"},
      {"about", "About"},
      {"vst", "VST Plugins"},
  };
  const auto it = titles.find(pageId);
  // An unknown id is returned unchanged, so a page can also be named by its title.
  return it == titles.end() ? pageId : it->second;
}

void openSettingsWindow(const QString& pageId) {
  QPointer<SettingsWindow>& window = openWindow();
  // Only a visible window is reused, with its unsaved edits; otherwise a new one starts from the
  // current store.
  if (window && window->isVisible()) {
    window->raise();
    window->activateWindow();
  } else {
    window = new SettingsWindow;
    window->show();
  }
  if (pageId.isEmpty()) return;
  window->select(settingsPageTitle(pageId));
}

SettingsWindow* settingsWindow() { return openWindow().data(); }

SettingsWindow::SettingsWindow() : TabbedWindow("Settings", 940, 640, nullptr, true, false) {
  const AppSettings& stored = Store::get().settings;
  working = stored;
  completeSettings(working);
  // Taken from the store rather than the completed copy, so each pair matches an entry the store
  // really has. They are what revertLevels restores.
  savedLevels = {levelPairs(stored.display.fullscreen), levelPairs(stored.external.outputs),
                 levelPairs(stored.outputs.slots)};
  // Cleared so that a flag left by an earlier window cannot make this one revert levels nobody
  // previewed here.
  levelsPreviewed = false;
  // finished follows both accept and reject; revertLevels tells them apart by the accepted flag,
  // which ok sets before it calls accept.
  connect(this, &QDialog::finished, this, [this] { revertLevels(); });
  openSettingsCopy = &working;
  settingsRefreshHook = [this] { refreshAll(); };
  setTabWidth(210);

  page("Display", [this] { return buildDisplay(); }, "monitor");
  page("Outputs / NDI / OMT / SRT", [this] { return buildOutputs(); }, "grid");
  page("Options", [this] { return buildOptions(); }, "gear");
  page("Performance", [this] { return buildPerformance(); }, "stats");
  page("Decoders", [this] { return buildDecoders(); }, "play");
  page("Recording", [this] { return buildRecording(); }, "record");
  page("External Output", [this] { return buildExternal(); }, "swap");
  page("Audio", [this] { return buildAudio(); }, "speaker");
  page("Audio Outputs", [this] { return buildAudioOutputs(); }, "headphones");
  page("Web Controller", [this] { return buildWeb(); }, "search");
  page("Tally Lights", [this] { return buildTally(); }, "safe");
  page("Shortcuts", [this] { return buildShortcuts(); }, "menu");
  page("Activators", [this] { return buildActivators(); }, "auto");
  page("Scripting", [this] { return buildScripting(); }, "edit");
  for (const SettingsTab& tab : SettingsTabRegistry::list()) page(tab.title, tab.build, tab.icon);
  page("Alerts", [this] { return buildAlerts(); }, "info");
  page("About", [this] { return buildAbout(); }, "info");

  addFooter();
  setSizeGripEnabled(true);
  refreshAll();
}

SettingsWindow::~SettingsWindow() {
  // Covers a window destroyed without having finished. After a normal close this does nothing,
  // since the first call cleared levelsPreviewed.
  revertLevels();
  // A newer window may have taken over these globals already; the older one must not clear them
  // when it goes.
  if (openSettingsCopy == &working) {
    openSettingsCopy = nullptr;
    settingsRefreshHook = nullptr;
  }
}

void SettingsWindow::addFooter() {
  Btn* importButton = addFooterButton("Import", false, true);
  Btn* exportButton = addFooterButton("Export", false, true);
  Btn* defaultButton = addFooterButton("Default", false, true);
  advancedBox = new QCheckBox("Show Advanced Settings");
  advancedBox->setStyleSheet("color:#D8DADD;margin-right:14px;");
  footerLayout->addWidget(advancedBox);
  Btn* okButton = addFooterButton("OK", true);
  Btn* cancelButton = addFooterButton("Cancel");
  connect(importButton, &QPushButton::clicked, this, [this] { doImport(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { doExport(); });
  connect(defaultButton, &QPushButton::clicked, this, [this] { doDefault(); });
  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(advancedBox, &QCheckBox::toggled, this, [this](bool on) { setAdvanced(on); });
  refreshers.push_back([this] {
    // Without the blocker, showing a stored true would run setAdvanced and ask the operator to
    // confirm a choice already made.
    const QSignalBlocker blocker(advancedBox);
    advancedBox->setChecked(working.showAdvanced);
  });
}

void SettingsWindow::page(const QString& title, std::function<QWidget*()> build,
                          const QString& icon) {
  addLazyPage(title, std::move(build), icon, [this] { refreshAll(); });
}

void SettingsWindow::refreshAll() {
  // A refresher may add none, but index-based iteration stays valid if a
  // page is built while refreshing.
  for (std::size_t i = 0; i < refreshers.size(); ++i) refreshers[i]();
}

void SettingsWindow::revertLevels() {
  // After OK the store already holds the accepted levels, so restoring the saved ones would undo
  // them.
  if (!accepted && levelsPreviewed) {
    const SavedLevels saved = savedLevels;
    Store::get().updateSettings([saved](AppSettings& settings) {
      putLevels(saved.fullscreen, settings.display.fullscreen);
      putLevels(saved.external, settings.external.outputs);
      putLevels(saved.slots, settings.outputs.slots);
    });
  }
  levelsPreviewed = false;
}

const std::vector<Shortcut>& SettingsWindow::shownShortcuts() const {
  // An imported list takes precedence even when it is empty, because the test is whether the
  // import holds one. The reference points into the import or the store, so it should not be kept
  // across a change to either.
  return pendingImport.shortcuts ? *pendingImport.shortcuts : Store::get().settings.shortcuts;
}
const std::vector<Activator>& SettingsWindow::shownActivators() const {
  return pendingImport.activators ? *pendingImport.activators : Store::get().settings.activators;
}
const std::vector<Script>& SettingsWindow::shownScripts() const {
  return pendingImport.scripts ? *pendingImport.scripts : Store::get().settings.scripts;
}

// Tries the change on a copy of the settings that carries the lists as shown, and returns the size
// refusal if there is one. Neither the store nor the pending import is touched.
std::optional<std::string> SettingsWindow::listsRefusal(
    const std::function<void(AppSettings&)>& change) const {
  AppSettings would = Store::get().settings;
  would.shortcuts = shownShortcuts();
  would.activators = shownActivators();
  would.scripts = shownScripts();
  change(would);
  return settingsSizeRefusal(would);
}

// With an import pending, the edit lands in the imported list and waits for OK. Otherwise it goes
// to the store at once, and Cancel does not take it back.
void SettingsWindow::editShortcuts(const std::function<void(std::vector<Shortcut>&)>& change) {
  if (pendingImport.shortcuts)
    change(*pendingImport.shortcuts);
  else
    Store::get().updateSettings([&change](AppSettings& s) { change(s.shortcuts); });
  refreshAll();
}
// Each list is decided on its own: after a JSON import that holds only scripts, activator edits
// still go straight to the store.
void SettingsWindow::editActivators(const std::function<void(std::vector<Activator>&)>& change) {
  if (pendingImport.activators)
    change(*pendingImport.activators);
  else
    Store::get().updateSettings([&change](AppSettings& s) { change(s.activators); });
  refreshAll();
}
void SettingsWindow::editScripts(const std::function<void(std::vector<Script>&)>& change) {
  if (pendingImport.scripts)
    change(*pendingImport.scripts);
  else
    Store::get().updateSettings([&change](AppSettings& s) { change(s.scripts); });
  refreshAll();
}

}  // namespace brv
