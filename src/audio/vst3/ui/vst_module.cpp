/*
 * Connects the PluginManager with the engine, the dialogs and the settings through callbacks. The
 * mix asks the manager for its plug-ins, and the manager asks the engine to rebuild the mix.
 * init() installs these callbacks before it starts the scan and applies the audio, and shutdown()
 * takes back the call hook and the settings watch.
 */
#include "audio/vst3/ui/vst_module.h"

#include <QWidget>
#include <memory>

#include "app/registries/plugin_host.h"
#include "app/registries/settings_tabs.h"
#include "app/store.h"
#include "audio/vst3/plugin_manager.h"
#include "engine/engine.h"
#include "engine/mix/mix_builder.h"
#include "audio/vst3/ui/vst_editor.h"
#include "audio/vst3/ui/vst_functions.h"
#include "audio/vst3/ui/vst_tab.h"

namespace brv::vst {

namespace {

// The hook's id means something only to the engine in gFunctions, so the two are set together.
FunctionEngine::HookId gHook = 0;
FunctionEngine* gFunctions = nullptr;
QMetaObject::Connection gWatcher;

}  // namespace

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  PluginManager* manager = PluginManager::get();
  // Captures the engine by reference, so the engine must outlive the manager's use of this
  // callback.
  manager->setRebuildMix([&engine] { engine.applyAudio(); });
  engine.mix().setPluginFactory(
      [](const std::string& owner, const PluginSlot& slot) -> std::shared_ptr<AudioPlugin> {
        return PluginManager::get()->obtain(owner, slot);
      });
  context.addFunctions("Audio", functions());
  gFunctions = &engine.functions();
  gHook = engine.functions().addCallHook(&handleHookCall);

  PluginHostApi& api = PluginHostApi::get();
  api.list = [] {
    std::vector<PluginInfo> out;
    for (const AvailablePlugin& a : PluginManager::get()->available())
      out.push_back({a.name, a.vendor, a.path, a.uid, a.subCategories});
    return out;
  };
  api.rescan = [] { PluginManager::get()->scan(true); };
  api.showEditor = [](const std::string& owner, const PluginSlot& slot) {
    PluginManager::get()->showEditor(owner, slot);
  };
  VstPlugin::setEditorOpener([](VstPlugin& plugin, void* controller, const std::string& title,
                                std::function<void()> onClosed) -> QObject* {
    return openEditorWindow(plugin, controller, QString::fromStdString(title), std::move(onClosed));
  });
  VstPlugin::setOwnerTitle(&ownerTitle);

  // A scan follows every real change of the folder list.
  auto snapshot = std::make_shared<std::vector<std::string>>(Store::get().settings.vst.folders);
  gWatcher = QObject::connect(&Store::get(), &Store::settingsChanged, manager, [snapshot] {
    const std::vector<std::string>& now = Store::get().settings.vst.folders;
    // settingsChanged also fires for other settings; without this comparison each of them would
    // start a scan.
    if (now == *snapshot) return;
    *snapshot = now;
    PluginManager::get()->scan(false);
  });

  // A static initialiser runs once per process, so a second init() does not add the page again.
  static const bool tabAdded = SettingsTabRegistry::add({"VST Plugins", &createVstTab, {}, "music"});
  (void)tabAdded;
  manager->scan(false);
  // Comes after setPluginFactory(), so that the mix built here can obtain its plug-ins.
  engine.applyAudio();
}

void shutdown() {
  // Makes a shutdown without a manager do nothing.
  if (!PluginManager::exists()) return;
  PluginManager::get()->shutdownAll();
  QObject::disconnect(gWatcher);
  if (gFunctions) gFunctions->removeCallHook(gHook);
  gFunctions = nullptr;
}

}  // namespace brv::vst
