/*
 * Enters the Python setup dialog, the Add Input page, the settings tab and three menu entries in
 * the application's registries. The entries are small lambdas that call the code doing the work
 * when they are invoked, so initUi itself builds no widgets. The tab and the menu entries are
 * registered together with isCustomInput.
 */
#include "sources/custom/ui/custom_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "sources/custom/custom_functions.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/ui/control_panel.h"
#include "sources/custom/ui/input_page.h"
#include "sources/custom/ui/python_setup_window.h"
#include "sources/custom/ui/settings_tab.h"

namespace brv::custom {

void initUi(ModuleContext&) {
  DialogRegistry::add(QStringLiteral("customPythonSetup"), [] { openPythonSetup(QString()); });
  InputPageRegistry::add({QStringLiteral("Custom (Python)"), QStringLiteral("grid"),
                          [](InputPageRegistry::NewInputs& collect) { return inputPage(collect); },
                          true, QString()});
  InputSettingsTabRegistry::add({QStringLiteral("Custom"), &isCustomInput,
                                 [](const std::string& key) { return settingsTab(key); }});
  InputMenuRegistry::add({QStringLiteral("Custom Controls…"), &isCustomInput,
                          [](const std::string& key) { openControlPanel(key); }, {}, false});
  InputMenuRegistry::add({QStringLiteral("Custom: Reload Script"), &isCustomInput,
                          [](const std::string& key) { reload(key); }, {}, false});
  InputMenuRegistry::add({QStringLiteral("Custom Settings…"), &isCustomInput,
                          [](const std::string& key) {
                            // The opener is a function that may not be set; the entry then does
                            // nothing. The second argument repeats the title under which the
                            // settings tab is registered above, so the two must change together.
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, QStringLiteral("Custom"));
                          },
                          {}, false});
}

// initUi keeps no objects of its own, so there is nothing to free here.
void shutdownUi() {}

}  // namespace brv::custom
