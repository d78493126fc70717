/*
 * Starts and stops the teleprompter and fills in a record for teleprompter inputs that lack one.
 * init registers everything first, then listens for store changes, seeds the inputs already
 * present and reloads their sources; shutdown cuts the listener before it unregisters.
 */
#include "show/prompter/prompter_module.h"

#include <QMetaObject>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_register.h"
#include "show/prompter/prompter_script.h"

namespace brv::prompter {

namespace {

QMetaObject::Connection gPrompterSeeding;

bool prompterNeedsParams(const InputState& in) {
  return in.type == "Teleprompter" &&
         (!in.source.params || !in.source.params->is_object() || in.source.params->empty());
}

json prompterDefaults() {
  PrompterParams p;
  p.text = defaultScript().toStdString();
  return p;
}

}  // namespace

void seedParams() {
  // This also runs on store changes, so keys are gathered first and nothing is updated when no
  // input needs a record.
  std::vector<std::string> keys;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (prompterNeedsParams(in)) keys.push_back(in.key);
  if (keys.empty()) return;
  Store::get().update(
      [&](ProductionState&) {
        // Inputs are looked up and tested again by key, so one that already has params by now is
        // left alone.
        for (const std::string& key : keys)
          if (InputState* in = Store::get().input(key); in && prompterNeedsParams(*in))
            in->source.params = prompterDefaults();
      },
      false);
}

void init(ModuleContext& context) {
  Engine* engine = &context.engine;
  registerPrompter(context);
  gPrompterSeeding =
      QObject::connect(&context.store, &Store::changed, engine, [](const StoreChange& change) {
        if (!change.runTimeOnly()) seedParams();
      });
  seedParams();
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == "Teleprompter") engine->sources().reload(in.key);
}

void shutdown() {
  QObject::disconnect(gPrompterSeeding);
  unregisterPrompter();
}

}  // namespace brv::prompter
