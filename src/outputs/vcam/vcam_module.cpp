/*
 * Connects the virtual camera controller to the engine, the settings store and Qt's event loop.
 * Initialisation builds callbacks over the engine, creates a single controller from them, and ties
 * it to compositor frames, store changes and application exit before registering the camera
 * functions. Shutdown deletes that controller.
 */
#include "outputs/vcam/vcam_module.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/plan/frame_planner.h"
#include "outputs/manager/compositor_captures.h"
#include "outputs/manager/outputs.h"
#include "outputs/stream/stream_quality.h"
#include "outputs/vcam/controller.h"
#include "outputs/vcam/vcam_functions.h"

namespace brv::vcam {

namespace {

Controller* g_module = nullptr;

Services engineServices(Engine& engine) {
  Services s;
  s.backend = createBackend();
  if (Compositor* compositor = engine.compositor())
    s.captures = std::make_shared<out::CompositorCaptures>(*compositor);
  // Camera indexes start at 0 and output names at 1, so index 2 asks for "Output 3".
  s.viewFor = [](int index) { return Outputs::get().viewKind("Output " + std::to_string(index + 1), 0); };
  // The lambda keeps a reference to the engine, which must therefore outlive the controller. An
  // index past the configured slots is sized as "Default".
  s.sizeFor = [&engine](int index) {
    const AppSettings& settings = Store::get().settings;
    const auto& slots = settings.outputs.slots;
    const std::string resolution =
        index < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(index)].resolution : "Default";
    int width = 0, height = 0;
    out::slotSize(resolution, settings.display, engine.fps(), &width, &height);
    return std::pair<int, int>(width, height);
  };
  s.fps = [&engine] { return engine.fps(); };
  s.multiview = [&engine](int change) {
    change > 0 ? engine.planner().addMultiviewUser() : engine.planner().removeMultiviewUser();
  };
  return s;
}

}  // namespace

void init(ModuleContext& context) {
  // A repeated call keeps the existing controller, so nothing is connected or registered twice.
  if (g_module) return;
  auto* controller = new Controller(engineServices(context.engine), QCoreApplication::instance());
  g_module = controller;
  if (Compositor* compositor = context.engine.compositor()) {
    // The hook owns a share of this state, so it stays valid after the controller is deleted.
    std::shared_ptr<Shared> shared = controller->shared();
    compositor->addFrameHook([shared](long long frame, double fps) { Controller::frame(*shared, frame, fps); });
  }
  // With the controller as context object, Qt drops the connection when it is deleted.
  QObject::connect(&Store::get(), &Store::settingsChanged, controller, [controller] {
    controller->syncWithSettings();
    controller->refreshViews();
  });
  QObject::connect(&Store::get(), &Store::changed, controller, [controller] { controller->refreshViews(); });
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, controller, [controller] {
      for (int i = 0; i < 4; ++i) controller->stop(i, true, false);
    });
  // Cameras switched on in the settings start shortly after launch.
  QTimer::singleShot(500, controller, [controller] { controller->syncWithSettings(); });
  registerFunctions("Output", cameraFunctions());
}

void shutdown() {
  delete g_module;
  g_module = nullptr;
}

}  // namespace brv::vcam
