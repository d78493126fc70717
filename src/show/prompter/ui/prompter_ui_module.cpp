/*
 * Registers the teleprompter's windows, pages and menu entries when the module starts, and closes
 * its windows when it stops. The registered callbacks open or look up the windows at the time they
 * are called, so no window is created during registration. Menu actions pass the input's key on to
 * the controller or to a named teleprompter function.
 */
#include "show/prompter/ui/prompter_ui_module.h"

#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "show/prompter/ui/prompter_ui.h"
#include "state/input_state.h"

namespace brv::prompter {

namespace {

// Shared filter for the settings tab and the three card menu entries; the comparison is exact,
// including case.
bool isPrompterInput(const InputState& in) { return in.type == "Teleprompter"; }

}  // namespace

void registerPrompterUi() {
  // An empty key opens the controller without naming an input.
  DialogRegistry::add("teleprompter", [] { openPrompterController({}); });
  DialogRegistry::addWindow("teleprompter", []() -> QObject* { return prompterController(); });
  ToolsMenuRegistry::add({"Teleprompter", [] { openPrompterController({}); }, "Presenter", 86});
  InputPageRegistry::add({"Teleprompter", "menu",
                          [](InputPageRegistry::NewInputs& result) {
                            return prompterInputPage(result);
                          },
                          true, QString()});
  InputSettingsTabRegistry::add({"Teleprompter", &isPrompterInput,
                                 [](const std::string& key) { return prompterSettingsTab(key); }});
  InputMenuRegistry::add({"Teleprompter Window", &isPrompterInput,
                          [](const std::string& key) { openPrompterController(key); }, nullptr,
                          false});
  InputMenuRegistry::add({"Teleprompter Play / Pause", &isPrompterInput,
                          [](const std::string& key) {
                            runPrompterFunction("PrompterPlayPause", key, {});
                          },
                          nullptr, false});
  InputMenuRegistry::add({"Teleprompter Back to Top", &isPrompterInput,
                          [](const std::string& key) { runPrompterFunction("PrompterTop", key, {}); },
                          nullptr, false});
}

void initUi(ModuleContext&) { registerPrompterUi(); }

void shutdownUi() {
  closePrompterDisplay();
  // The controller exists only while it is open, so the pointer is tested before closing.
  if (QWidget* window = prompterController()) window->close();
}

}  // namespace brv::prompter
