/*
 * Keeps one SerialTally alive between init and shutdown, giving it the store, a getter for the
 * engine's program and preview tallies, a port factory and a millisecond clock.
 */
#include "control/tally/tally_module.h"

#include <QDateTime>
#include <memory>

#include "control/tally/serial_tally.h"
#include "engine/engine.h"
#include "engine/module.h"

namespace brv::tallyserial {

namespace {

std::unique_ptr<SerialTally> gTally;

}  // namespace

void init(ModuleContext& context) {
  Engine* engine = &context.engine;
  gTally = std::make_unique<SerialTally>(
      context.store,
      [engine] {
        return std::make_pair(&engine->switcher().programTally(), &engine->switcher().previewTally());
      },
      &openSerialTallyLink, [] { return QDateTime::currentMSecsSinceEpoch(); });
  QObject::connect(engine, &Engine::tallyChanged, gTally.get(), [] {
    if (gTally) gTally->update(false);
  });
  gTally->start();
}

void shutdown() {
  // Darkening comes before the reset because the lights can be reached only while the object
  // exists.
  if (gTally) gTally->darken(kShutdownWaitMs);
  gTally.reset();
}

SerialTally* serialTally() { return gTally.get(); }

}  // namespace brv::tallyserial
