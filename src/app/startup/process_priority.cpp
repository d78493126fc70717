#include "app/startup/process_priority.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QtGlobal>

#include "app/startup/sleep_inhibitor.h"
#include "app/store.h"
#include "app/thread_role.h"

namespace brv {

int niceForPriority(const std::string& priority) {
  if (priority == "Idle") return 19;
  if (priority == "BelowNormal") return 10;
  if (priority == "AboveNormal") return -5;
  if (priority == "High") return -10;
  return 0;
}

void applyPriority(const std::string& priority, std::string& lastApplied,
                   const std::function<bool(int nice)>& setNice) {
  if (priority == lastApplied) return;
  lastApplied = priority;
  if (!setNice(niceForPriority(priority)) && (priority == "AboveNormal" || priority == "High"))
    qWarning("Application Priority %s needs administrator rights on this system", priority.c_str());
}

void applyProcessPriority() {
  static std::string lastApplied;
  applyPriority(Store::get().settings.performance.priority, lastApplied, [](int nice) {
    // The whole program, every thread it has and makes (on Linux a nice
    // value is each thread's own). Normal from the start leaves the
    // threads' roles as they are.
    static bool changed = false;
    const bool set =
        nice == 0 && !changed ? ::setpriority(PRIO_PROCESS, 0, 0) == 0 : setProcessNice(nice);
    changed = changed || nice != 0;
    // The GUI thread, which makes the frames' plans, stays ahead of them,
    // unless the program was put behind other programs' work.
    if (nice <= 0 && guiRoleTaken()) setThreadRole(ThreadRole::Gui, 0);
    return set;
  });
}

void keepProductionAwake() {
  static bool held = false;
  if (held) return;
  held = true;
  // Held until the event loop ends; the shutdown that follows gives it back.
  auto* inhibitor = new SleepInhibitor(systemBusIfAny(), sessionBusIfAny());
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [inhibitor] { inhibitor->release(); });
}

}  // namespace brv
