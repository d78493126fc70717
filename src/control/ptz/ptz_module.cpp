/*
 * Ties one Control to the running program: init creates it and connects it to function calls,
 * tally changes and store changes, and shutdown undoes this. The callbacks hold a plain pointer to
 * the Control, so they have to be gone before it is destroyed.
 */
#include "control/ptz/ptz_module.h"

#include <QMetaObject>
#include <memory>

#include "app/store.h"
#include "control/ptz/ptz_control.h"
#include "control/ptz/ptz_wire.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "ui/kit/toast.h"

namespace brv::ptz {

namespace {

struct ModuleState {
  std::unique_ptr<Control> control;
  Engine* engine = nullptr;
  FunctionEngine::HookId hook = 0;
  QMetaObject::Connection tally, changes;
};

// Created on first use and kept until the program ends; between shutdown and the next init its
// control is null.
ModuleState& state() {
  static ModuleState s;
  return s;
}

}  // namespace

Control* control() { return state().control.get(); }

void init(ModuleContext& context) {
  ModuleState& s = state();
  s.control = std::make_unique<Control>(context.store, context.engine);
  s.engine = &context.engine;
  Control* c = s.control.get();
  s.hook = context.engine.functions().addCallHook(
      [c](const std::string& name, const FunctionCall& call) { return c->handleFunction(name, call); });
  s.tally = QObject::connect(&context.engine, &Engine::tallyChanged, &c->tally(),
                             [c](const QString&) { c->tally().update(); });
  s.changes = QObject::connect(&context.store, &Store::changed, &c->digital(),
                               [c](const StoreChange& change) {
                                 // Run-time-only changes are passed over, so they cost no Preview
                                 // comparison.
                                 if (!change.runTimeOnly()) c->recallOnPreview();
                               });
  setOperatorNotice([](const QString& text) { showToast(text, 4000); });
}

void shutdown() {
  ModuleState& s = state();
  // Makes a second shutdown, or one without init, do nothing.
  if (!s.control) return;
  QObject::disconnect(s.tally);
  QObject::disconnect(s.changes);
  if (s.engine) s.engine->functions().removeCallHook(s.hook);
  setOperatorNotice({});
  s.control.reset();
  s.engine = nullptr;
}

}  // namespace brv::ptz
