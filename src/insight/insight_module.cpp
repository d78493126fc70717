// The module "insight": the loudness meter first, then the as-run log.
#include "insight/insight_module.h"

#include "insight/loudness/loudness_service.h"
#include "insight/loudness/self_test.h"

namespace brv::insight {

void init(ModuleContext& context) {
  initLoudness(context);
  initAsRun(context);
}

void shutdown() {
  loud::joinSelfTests();
  LoudnessService::get().stop();
}

}  // namespace brv::insight
