#include "app/startup/process_priority.h"

#include <sys/resource.h>

#include <QtGlobal>

#include "app/store.h"

namespace brv {

int niceForPriority(const std::string& priority) {
  if (priority == "Idle") return 19;
  if (priority == "BelowNormal") return 10;
  if (priority == "AboveNormal") return -5;
  if (priority == "High") return -10;
  return 0;
}

void applyProcessPriority() {
  static std::string lastApplied;
  const std::string priority = Store::get().settings.performance.priority;
  if (priority == lastApplied) return;
  lastApplied = priority;
  if (::setpriority(PRIO_PROCESS, 0, niceForPriority(priority)) != 0 &&
      (priority == "AboveNormal" || priority == "High"))
    qWarning("Application Priority %s needs administrator rights on this system",
             priority.c_str());
}

void keepProductionAwake() {
  static bool held = false;
  if (held) return;
  held = true;
}

}  // namespace brv
