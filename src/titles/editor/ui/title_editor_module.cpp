/*
 * Connects the editor to the rest of the program. init fills the catalog's open slot, registers
 * the dialog with its window lookup and hooks into the engine's function calls; shutdown removes
 * that hook and empties the slot. Between the two calls the engine pointer and hook id live in one
 * module-wide state, which the hook also reads to reach the engine.
 */
#include "titles/editor/ui/title_editor_module.h"

#include <QImage>
#include <QSaveFile>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "state/api_error.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "titles/editor/ui/title_editor.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv::titleeditor {
namespace {

struct ModuleState {
  Engine* engine = nullptr;
  FunctionEngine::HookId hook = 0;
};

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

// "__TitleEditorGrab": the editor of the Input, painted into the PNG named
// by Value; only while the test harness runs.
bool grabHook(const std::string& name, const FunctionCall& call) {
  if (name != "__TitleEditorGrab" || !TestHooks::harnessActive()) return false;
  Window* editor = showTitleEditor(*moduleState().engine, call.input());
  if (!editor) throw ApiError("Input is not a title");
  const QImage image = editor->grab().toImage();
  QSaveFile file(QString::fromStdString(call.value()));
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
  // an earlier picture under that name as it was.
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
    throw ApiError("Could not save the picture");
  return true;
}

}  // namespace

void init(ModuleContext& context) {
  ModuleState& s = moduleState();
  Engine& engine = context.engine;
  UiCatalog::openTitleEditor() = [&engine](const std::string& key) {
    openTitleEditorWindow(engine, key);
  };
  DialogRegistry::add("titleEditor", [&engine] {
    // The preview may be empty or name an input that is gone or has no title data; these cases end
    // in the toast.
    const auto& preview = Store::get().production.preview;
    const InputState* input = preview ? Store::get().input(*preview) : nullptr;
    if (input && input->gt)
      showTitleEditor(engine, input->key);
    else
      showToast("Put a title input in Preview to open its Title Editor", 2500);
  });
  DialogRegistry::addWindow("titleEditor", []() -> QObject* { return lastTitleEditor(); });
  s.engine = &context.engine;
  s.hook = context.engine.functions().addCallHook(&grabHook);
}

void shutdown() {
  ModuleState& s = moduleState();
  // The engine is null before init and after the reset below, so a repeated shutdown skips the
  // hook.
  if (s.engine) s.engine->functions().removeCallHook(s.hook);
  UiCatalog::openTitleEditor() = nullptr;
  s = ModuleState();
}

}  // namespace brv::titleeditor
