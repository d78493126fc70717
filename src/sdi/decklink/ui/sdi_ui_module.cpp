/*
 * Registers the SDI interface with the app's registries: a settings tab and a menu entry for
 * inputs of type DeckLink, plus tools menu entries and named dialogs for camera control and SDI
 * output. No page or window is built here; the stored callbacks do that when they are called.
 */
#include "sdi/decklink/ui/sdi_ui_module.h"

#include <QScrollArea>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_settings_tabs.h"
#include "sdi/decklink/ui/camera_control.h"
#include "sdi/decklink/ui/sdi_section.h"
#include "sdi/decklink/ui/sdi_tab.h"
#include "engine/module.h"
#include "state/input_state.h"
#include "ui/cards/card_support.h"

namespace brv::decklink {

void initSdiUi(ModuleContext& context) {
  // The callbacks below capture the engine, not the context, and stay in the registries after this
  // returns, so the engine must outlive them.
  Engine& engine = context.engine;
  auto isDeckLink = [](const InputState& in) { return in.type == "DeckLink"; };
  InputSettingsTabRegistry::add({"SDI Data", isDeckLink, [](const std::string& key) -> QWidget* { return inputTab(key); }});
  // The page name passed here is the title of the tab registered above; change both together.
  InputMenuRegistry::add({QString::fromUtf8("SDI Data (Timecode, Captions, Packets)\u2026"), isDeckLink,
                          [](const std::string& key) { openInputSettingsPage(key, "SDI Data"); }, nullptr, false});
  ToolsMenuRegistry::add({QString::fromUtf8("Blackmagic Camera Control\u2026"),
                          [&engine] { openCameraControl(engine, 1); }, "Video I/O", 73});
  ToolsMenuRegistry::add({QString::fromUtf8("SDI Data Out (Timecode, Captions, SCTE-104)\u2026"),
                          [&engine] { openSdiWindow(engine); }, "Video I/O", 73});
  DialogRegistry::add("cameraControl", [&engine] { openCameraControl(engine, 1); });
  DialogRegistry::addWindow("cameraControl", [] { return static_cast<QObject*>(cameraControlWindow()); });
  DialogRegistry::add("sdiData", [&engine] { openSdiWindow(engine); });
  DialogRegistry::addWindow("sdiData", [] { return static_cast<QObject*>(sdiWindow()); });
}

void shutdownSdiUi() {}

}  // namespace brv::decklink
