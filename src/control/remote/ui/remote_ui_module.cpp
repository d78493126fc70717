/*
 * Registers the palette function, four Tools entries and the interface hook at start, and takes
 * the hook and palette down at shutdown. The engine pointer and hook id are kept between the two
 * calls for that purpose.
 */
#include "control/remote/ui/remote_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "control/deck/ui/deck_window.h"
#include "control/palette/ui/palette_functions.h"
#include "control/palette/ui/palette_window.h"
#include "control/remote/ui/remote_functions.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "ui/kit/window_registry.h"

namespace brv::remote {

namespace {

Engine* gEngine = nullptr;
// Zero means that no hook is registered, so shutdownUi skips the removal.
FunctionEngine::HookId gHook = 0;

}  // namespace

void initUi(ModuleContext& context) {
  gEngine = &context.engine;
  context.addFunctions("Remote", {commandPaletteFunction()});
  initPalette(context.engine);
  const QString group = QStringLiteral("Control");
  ToolsMenuRegistry::add({QStringLiteral("Command Palette  (Ctrl/Cmd+K)"),
                          [] { openCommandPalette(QString()); }, group, 84});
  ToolsMenuRegistry::add({QStringLiteral("Button Deck"), [] { openButtonDeck(); }, group, 84});
  ToolsMenuRegistry::add({QStringLiteral("OSC Monitor"),
                          [] { openDialogByName(QStringLiteral("oscMonitor")); }, group, 84});
  ToolsMenuRegistry::add(
      {QStringLiteral("OSC Settings"), [] { openSettings(QStringLiteral("OSC")); }, group, 84});
  gHook = context.engine.functions().addCallHook(&remoteInterfaceHook);
}

// The engine must still be alive here, because the hook is removed through it. Clearing both
// values makes a repeated call skip the removal.
void shutdownUi() {
  if (gEngine && gHook) gEngine->functions().removeCallHook(gHook);
  gHook = 0;
  stopPalette();
  gEngine = nullptr;
}

}  // namespace brv::remote
