/*
 * Binds the callbacks of ControllerServices to the running engine, the output views and the stored
 * settings. Several lambdas keep a reference to the engine, so it must outlive the returned object
 * and its copies.
 */
#include "outputs/netvideo/netout/engine_services.h"

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/plan/frame_planner.h"
#include "outputs/manager/outputs.h"
#include "outputs/stream/stream_quality.h"

namespace brv::netout {

ControllerServices engineServices(Engine& engine) {
  ControllerServices s;
  s.compositor = engine.compositor();
  s.viewForSlot = [](int slot) { return Outputs::get().viewKind("Output " + std::to_string(slot + 1), 0); };
  s.sizeForSlot = [&engine](int slot, int& w, int& h) {
    const AppSettings& settings = Store::get().settings;
    const auto& slots = settings.outputs.slots;
    const std::string resolution =
        slot >= 0 && slot < int(slots.size()) ? slots[std::size_t(slot)].resolution : "Default";
    // A slot outside the settings also reads as "Default". Returning false leaves w and h
    // untouched, and the caller keeps the program size.
    if (resolution == "Default") return false;
    out::slotSize(resolution, settings.display, engine.fps(), &w, &h);
    return w > 0 && h > 0;
  };
  s.multiview = [&engine](int change) {
    change > 0 ? engine.planner().addMultiviewUser() : engine.planner().removeMultiviewUser();
  };
  s.makeCurrent = [&engine] {
    engine.makeCurrent();
    return true;
  };
  return s;
}

}  // namespace brv::netout
