/*
 * Connects the reader window to the application: start sets the shared opener and fills the dialog
 * registry and both menus, and shutdown clears the opener, so it no longer leads here.
 */
#include "show/scoreocr/ui/ocr_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "show/scoreocr/ocr_module.h"
#include "show/scoreocr/ui/ocr_window.h"

namespace brv::ocr {

void initUi(ModuleContext&) {
  windowOpener() = &openOcrWindow;
  const auto opener = [] { openScoreOcrWindow(""); };
  DialogRegistry::add("scoreOcr", opener);
  ToolsMenuRegistry::add({"Scoreboard OCR", opener, "Presenter", 87});
  InputMenuRegistry::add({QStringLiteral("Scoreboard OCR\u2026"), &canReadInput, &openReaderForInput, {}, false});
}

void shutdownUi() { windowOpener() = nullptr; }

}  // namespace brv::ocr
