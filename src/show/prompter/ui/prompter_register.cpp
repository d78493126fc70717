/*
 * Connects the teleprompter to the engine and the application's registries, and takes its live
 * parts down again. registerPrompter stores the engine address in the slot that prompterEngine()
 * returns by reference, adds the source type and functions, then keeps handles to a call hook and
 * a signal connection. unregisterPrompter uses those two file-level handles and the stored engine,
 * so it clears the engine pointer last.
 */
#include "show/prompter/ui/prompter_register.h"

#include <QWidget>

#include "app/presets.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "net/http/route_registry.h"
#include "show/prompter/prompter_functions.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_source.h"
#include "show/prompter/prompter_test_hook.h"
#include "show/prompter/prompter_ui.h"
#include "show/prompter/prompter_web.h"
#include "state/input_state.h"

namespace brv::presenter {

namespace {

// Zero means that no hook is held, which is how unregisterPrompter knows whether there is one to
// remove.
FunctionEngine::HookId gHook = 0;
QMetaObject::Connection gLoaded;

bool isPrompterInput(const InputState& in) { return in.type == "Teleprompter"; }

}  // namespace

void registerPrompter(ModuleContext& context) {
  prompterEngine() = &context.engine;
  context.sourceTypes.add({"Teleprompter", SourceCaps(SourceCap::Video), &makePrompterSource});
  context.addFunctions("Teleprompter", prompterFunctionDefs());
  gHook = context.engine.functions().addCallHook(&presenterTestHook);
  // The engine is the context object of the connection, so Qt drops it by itself if the engine is
  // destroyed first.
  gLoaded = QObject::connect(&Presets::get(), &Presets::loaded, &context.engine,
                             [] { stopPromptersAtStoredPlace(); });
  registerPrompterUi();
}

void unregisterPrompter() {
  // Both tests are needed: without a stored engine or a hook handle there is nothing to remove,
  // and the rest of the teardown still runs.
  if (Engine* engine = prompterEngine(); engine && gHook) engine->functions().removeCallHook(gHook);
  gHook = 0;
  QObject::disconnect(gLoaded);
  closePrompterDisplay();
  if (QWidget* window = prompterController()) window->close();
  prompterEngine() = nullptr;
}

void registerPrompterUi() {
  DialogRegistry::add("teleprompter", [] { openPrompterController({}); });
  DialogRegistry::addWindow("teleprompter", []() -> QObject* { return prompterController(); });
  ToolsMenuRegistry::add({"Teleprompter", [] { openPrompterController({}); }, "Presenter"});
  // The page receives `result` by reference and can put its input-building function there.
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
  HttpRouteRegistry::add("prompter", &prompterRoute);
}

}  // namespace brv::presenter
