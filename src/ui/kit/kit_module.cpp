#include "ui/kit/kit_module.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPoint>
#include <QTimer>
#include <QVariant>
#include <nlohmann/json.hpp>

#include "app/edit_authors.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/settings_tabs.h"
#include "app/registries/status_bar_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/show_replace_words.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/status/alerts.h"
#include "state/test_hooks.h"
#include "ui/kit/add_input_menu.h"
#include "ui/kit/door_status.h"
#include "ui/kit/input_dialogs.h"
#include "ui/kit/last_preset_status.h"
#include "ui/kit/news_channel.h"
#include "ui/kit/output_toggles.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/snapshot_dialog.h"
#include "ui/kit/toast.h"
#include "ui/kit/tools_menu.h"
#include "ui/kit/wayback_status.h"
#include "ui/kit/wheel_guard.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"

namespace brv::uikit {

namespace {

// The harness's list of what can be opened: window ids, Add Input pages
// and the Tools menu's titles.
QString dialogsJson() {
  nlohmann::json j;
  j["dialogs"] = nlohmann::json::array();
  for (const auto& [id, opener] : DialogRegistry::map()) j["dialogs"].push_back(id.toStdString());
  j["inputPages"] = nlohmann::json::array();
  for (const InputPage& page : InputPageRegistry::list())
    j["inputPages"].push_back(page.name.toStdString());
  j["settingsTabs"] = nlohmann::json::array();
  for (const SettingsTab& tab : SettingsTabRegistry::list())
    j["settingsTabs"].push_back(tab.title.toStdString());
  j["tools"] = nlohmann::json::array();
  for (const Tool& tool : allTools()) j["tools"].push_back(tool.title.toStdString());
  return QString::fromStdString(j.dump());
}

// The shared actions a test script can start by name; each starts on the
// next turn of the event loop, so the script goes on and answers it.
std::map<std::string, std::function<void()>> scriptActions(Engine& engine) {
  return {
      {"inputSearch", [] { openInputSearch(); }},
      {"categoryNames", [] { openCategoryNames(0); }},
      {"newPreset", [] { presetNew(); }},
      {"openPreset", [] { presetOpen(); }},
      {"savePresetAs", [] { presetSave(true); }},
      {"lastPreset", [] { presetLast(); }},
      {"snapshot", [] { takeSnapshotDialog(); }},
      {"addInputMenu", [&engine] { showAddInputMenu(engine.inputList(), QPoint(400, 600)); }},
      {"externalMenu", [&engine] { showExternalMenu(engine.functions(), QPoint(400, 600)); }},
      {"toggleRecording", [&engine] { toggleOutput(engine.functions(), "Recording"); }},
  };
}

}  // namespace

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  installWheelGuard();
  StatusBarRegistry::add(&makeLastPresetStatus);
  StatusBarRegistry::add(&makeWaybackStatus);
  StatusBarRegistry::add(&makeDoorStatus);
  DialogRegistry::add("telegram", [] { openTelegramChannel(); });
  // What replaces the show on air in a function (the operator's Undo of a
  // remote caller's open) asks the operator first.
  setReplaceAsker([](const QString& question) { return askYesNo(question, "Brivane"); });
  // A new status alert beeps when the audio settings ask for sounds.
  statusAlerts().setBeep([] { QApplication::beep(); });

  TestHooks::add("uiAction", [&engine](const std::string& name) {
    const auto actions = scriptActions(engine);
    const auto it = actions.find(name);
    if (it == actions.end()) return std::string("unknown");
    QTimer::singleShot(0, qApp, asCurrentAuthor(it->second));
    return std::string("ok");
  });
  TestOperations::add("openDialog", [](const QVariantList& a) {
    openDialogByName(a.value(0).toString());
    return QVariant();
  });
  TestOperations::add("dialogs", [](const QVariantList&) { return QVariant(dialogsJson()); });
  TestHooks::add("toolsMenu", [](const std::string&) {
    return toolsMenuOutline().join(QLatin1Char('|')).toStdString();
  });
  TestOperations::add("openToolsMenu", [](const QVariantList& a) {
    showToolsMenu(a.value(0).toPoint());
    return QVariant();
  });
  TestOperations::add("selectWindowTab", [](const QVariantList& a) {
    auto* window = qobject_cast<TabbedWindow*>(a.value(0).value<QObject*>());
    if (!window) return QVariant(false);
    const QString tab = a.value(1).toString();
    window->select(tab);
    return QVariant(window->current() == tab);
  });
}

void shutdown() { setReplaceAsker({}); }

}  // namespace brv::uikit
