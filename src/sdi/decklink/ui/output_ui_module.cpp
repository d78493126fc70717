/*
 * Plugs the DeckLink output controls into the application's registries: two input-menu entries, a
 * settings tab, a status-bar widget and a Tools entry. The registered callbacks keep a reference
 * to the engine taken from the context, so the engine has to outlive them. Both menu entries end
 * in setGenlock, one with the input's key and the other with an empty key, and their conditions
 * are opposite tests against the frame loop's clock source, so an input is never offered both at
 * once.
 */
#include "sdi/decklink/ui/output_ui_module.h"

#include <set>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/settings_tabs.h"
#include "app/registries/status_bar_registry.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "engine/module.h"
#include "sdi/decklink/genlock/genlock.h"
#include "sdi/decklink/ui/settings_page.h"
#include "sdi/decklink/ui/status_widget.h"
#include "state/input_state.h"
#include "ui/kit/window_registry.h"

namespace brv::decklink {

void initOutputUi(ModuleContext& context) {
  Engine& engine = context.engine;
  InputMenuRegistry::add({"Genlock Output to This Input",
                          [&engine](const InputState& in) {
                            static const std::set<std::string> types = {"DeckLink", "Camera", "NDI",
                                                                        "OMT",      "Stream", "Syphon"};
                            // Type names must match the set exactly, case included.
                            return in.key != engine.frameLoop().clockSource() && types.count(in.type) != 0;
                          },
                          [&engine](const std::string& key) { setGenlock(engine, key); }, nullptr, false});
  InputMenuRegistry::add({"Release Genlock (Internal Clock)",
                          [&engine](const InputState& in) { return in.key == engine.frameLoop().clockSource(); },
                          [&engine](const std::string&) { setGenlock(engine, ""); }, nullptr, false});
  SettingsTabRegistry::add({"DeckLink", [&engine] { return settingsPage(engine); }, nullptr, "monitor"});
  StatusBarRegistry::add([&engine](QWidget* parent) { return makeStatusWidget(engine, parent); });
  // The name given to openSettings is the one the tab is registered under above, so rename both
  // together.
  ToolsMenuRegistry::add({QString::fromUtf8("DeckLink Devices / Genlock…"),
                          [] { openSettings("DeckLink"); }, "Video I/O", 71});
}

void shutdownOutputUi() {}

}  // namespace brv::decklink
