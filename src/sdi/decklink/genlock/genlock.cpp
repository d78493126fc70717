/*
 * Moves the clock choice between the frame loop and the preset, with an empty key standing for the
 * internal clock. Only setGenlock writes the preset; restoring or releasing a missing input
 * changes the frame loop alone.
 */
#include "sdi/decklink/genlock/genlock.h"

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"

namespace brv::decklink {

void setGenlock(Engine& engine, const std::string& key) {
  // An unchanged key ends here, so the preset is not written again.
  if (engine.frameLoop().clockSource() == key) return;
  engine.frameLoop().setClockSource(key);
  setPresetExt("genlock", key, true);
}

void restoreGenlock(Engine& engine) {
  const nlohmann::json stored = presetExt("genlock");
  const std::string key = stored.is_string() ? stored.get<std::string>() : std::string();
  engine.frameLoop().setClockSource(
      !key.empty() && std::as_const(Store::get()).input(key) ? key : std::string());
}

void releaseMissingGenlock(Engine& engine) {
  const std::string key = engine.frameLoop().clockSource();
  if (!key.empty() && !std::as_const(Store::get()).input(key))
    engine.frameLoop().setClockSource("");
}

}  // namespace brv::decklink
