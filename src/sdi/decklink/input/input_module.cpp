/*
 * Connects the DeckLink code to the engine: it registers the source type and the camera page's
 * callbacks, and fills the slot from which the device offers read the render rate. The installed
 * callback holds a reference to the engine, so shutdownInput has to clear it before that engine is
 * destroyed.
 */
#include "sdi/decklink/input/input_module.h"

#include "app/registries/camera_device_registry.h"
#include "sdi/decklink/capture/decklink_source.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/hooks.h"
#include "sdi/decklink/input/device_offers.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "state/input_state.h"

namespace brv::dl {

SourceType deckLinkSourceType() {
  // Its flags are those of the input-type table.
  return {"DeckLink", std::nullopt,
          [](const InputState& input) -> std::unique_ptr<Source> { return std::make_unique<DeckLinkSource>(input); }};
}

// A matching name is claimed only while the driver is available.
bool claimsCamera(const QString& cameraName) {
  if (cameraName.contains("Blackmagic", Qt::CaseInsensitive) || cameraName.contains("DeckLink", Qt::CaseInsensitive))
    return driverAvailable();
  return false;
}

void initInput(ModuleContext& context) {
  Engine& engine = context.engine;
  renderFps() = [&engine] { return engine.fps(); };
  context.sourceTypes.add(deckLinkSourceType());
  CameraDeviceRegistry::add({&deviceOffers, &newInputOf, &claimsCamera, [] { return driverProblem(); }, &prescan});
}

void shutdownInput() { renderFps() = nullptr; }

}  // namespace brv::dl
