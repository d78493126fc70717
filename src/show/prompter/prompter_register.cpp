/*
 * Connects the teleprompter to the engine and the application, and takes the hook, the preset
 * connection and the engine pointer back at the end. The engine pointer is set first, so it is
 * there for whatever is registered after it.
 */
#include "show/prompter/prompter_register.h"

#include "app/presets.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "net/http/route_registry.h"
#include "show/prompter/prompter_functions.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_source.h"
#include "show/prompter/prompter_test_hook.h"
#include "show/prompter/prompter_web.h"

namespace brv::prompter {

namespace {

FunctionEngine::HookId gHook = 0;
QMetaObject::Connection gLoaded;

}  // namespace

void registerPrompter(ModuleContext& context) {
  prompterEngine() = &context.engine;
  context.sourceTypes.add(
      {"Teleprompter", SourceCaps(SourceCap::Video), &makePrompterSource, InputLocation::None});
  context.addFunctions("Teleprompter", prompterFunctionDefs());
  gHook = context.engine.functions().addCallHook(&prompterTestHook);
  // Loading presets can replace the stored positions, so running prompters are stopped and moved
  // to them.
  gLoaded = QObject::connect(&Presets::get(), &Presets::loaded, &context.engine,
                             [] { stopPromptersAtStoredPlace(); });
  HttpRouteRegistry::add("prompter", &prompterRoute);
}

void unregisterPrompter() {
  // The hook is removed through the engine pointer, so that pointer is cleared last.
  if (Engine* engine = prompterEngine(); engine && gHook) engine->functions().removeCallHook(gHook);
  gHook = 0;
  QObject::disconnect(gLoaded);
  prompterEngine() = nullptr;
}

}  // namespace brv::prompter
