#include "titles/designer/ui/title_designer_module.h"

#include <QImage>
#include <QSaveFile>

#include "app/registries/dialog_registry.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/test_hooks.h"
#include "titles/designer/ui/design_canvas.h"
#include "titles/designer/ui/title_designer.h"
#include "ui/kit/window.h"

namespace brv::titledesigner {
namespace {

struct ModuleState {
  Engine* engine = nullptr;
  FunctionEngine::HookId hook = 0;
};

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

// "__TitleDesignerGrab": the designer (opening the title file named by
// Input when it is not open yet) painted into the PNG named by Value; only
// while the test harness runs.
bool grabHook(const std::string& name, const FunctionCall& call) {
  if (name != "__TitleDesignerGrab" || !TestHooks::harnessActive()) return false;
  Window* designer =
      showTitleDesigner(moduleState().engine->inputList(), QString::fromStdString(call.input()));
  const QImage image = designer->grab().toImage();
  QSaveFile file(QString::fromStdString(call.value()));
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
    throw ApiError("Could not save the picture");
  return true;
}

// "titleDesignerHandle": where the resize handle of the selected layer lies
// in the open designer, as "x,y,scale" in window coordinates; empty when no
// visible layer is selected.
std::string handleHook(const std::string&) {
  Window* designer = titleDesignerWindow();
  auto* canvas = designer ? designer->findChild<titledesign::DesignCanvas*>("tdCanvas") : nullptr;
  QPointF handle;
  if (!canvas || !canvas->handlePoint(&handle)) return {};
  const QPoint at = canvas->mapTo(designer, handle.toPoint());
  return QString("%1,%2,%3").arg(at.x()).arg(at.y()).arg(canvas->scale()).toStdString();
}

}  // namespace

void init(ModuleContext& context) {
  ModuleState& s = moduleState();
  InputList& inputs = context.inputList();
  DialogRegistry::add("titleDesigner", [&inputs] { openTitleDesignerWindow(inputs, QString()); });
  DialogRegistry::addWindow("titleDesigner", []() -> QObject* { return titleDesignerWindow(); });
  s.engine = &context.engine;
  s.hook = context.engine.functions().addCallHook(&grabHook);
  TestHooks::add("titleDesignerHandle", &handleHook);
}

void shutdown() {
  ModuleState& s = moduleState();
  if (s.engine) s.engine->functions().removeCallHook(s.hook);
  s = ModuleState();
}

}  // namespace brv::titledesigner
