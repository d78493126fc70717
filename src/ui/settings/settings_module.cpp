/*
 * Plugs the Settings window into the registries the rest of the program uses. init publishes the
 * device lists and the ways to open the window and its dialogs; shutdown withdraws the window's
 * openers and the device lists before it deletes a window still open.
 */
#include "ui/settings/settings_module.h"

#include <QVariant>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "outputs/external/external_registry.h"
#include "state/test_hooks.h"
#include "ui/kit/window_registry.h"
#include "ui/settings/output_dialogs.h"
#include "ui/settings/settings_window.h"

namespace brv::settingsui {

namespace {

// Set by init and cleared by shutdown; outside that span playbackDevices returns an empty list.
Engine* theEngine = nullptr;

Choices playbackDevices() {
  Choices out;
  if (!theEngine || !theEngine->audioEngine()) return out;
  for (const AudioEngine::DeviceInfo& device : theEngine->audioEngine()->playbackDevices()) {
    const QString name = QString::fromStdString(device.name);
    out.emplace_back(name, name);
  }
  return out;
}

Choices rendererDevices() {
  Choices out;
  for (const auto& entry : ExternalRendererRegistry::entries()) {
    // A renderer without a device function adds nothing to the list.
    if (!entry.devices) continue;
    for (const auto& device : entry.devices())
      out.emplace_back(QString::fromStdString(device.id), QString::fromStdString(device.label));
  }
  return out;
}

}  // namespace

void init(ModuleContext& context) {
  theEngine = &context.engine;
  SettingsEnvironment::get().playbackDevices = playbackDevices;
  SettingsEnvironment::get().rendererDevices = rendererDevices;
  UiCatalog::openSettings() = [](const QString& page) { openSettingsWindow(page); };
  // Looks the window up at each call, so it yields null while none exists.
  DialogRegistry::addWindow(QString::fromLatin1(kSettingsWindowId),
                            []() -> QObject* { return settingsWindow(); });
  for (int i = 0; i < 8; ++i)
    DialogRegistry::add(QString("outputSettings:%1").arg(i), [i] { openOutputSettings(i); });
  for (int i = 0; i < 2; ++i)
    DialogRegistry::add(QString("customiseLayout:%1").arg(i), [i] { openCustomiseLayout(i); });
  TestOperations::add("openSettings", [](const QVariantList& a) {
    openSettingsWindow(a.value(0).toString());
    return QVariant();
  });
}

void shutdown() {
  UiCatalog::openSettings() = nullptr;
  DialogRegistry::windows().erase(QString::fromLatin1(kSettingsWindowId));
  SettingsEnvironment::get().playbackDevices = nullptr;
  SettingsEnvironment::get().rendererDevices = nullptr;
  // Deleting the window may write levels back to the store, so the store must still be usable
  // here. The engine pointer is cleared only afterwards.
  if (SettingsWindow* window = settingsWindow()) delete window;
  theEngine = nullptr;
}

}  // namespace brv::settingsui
