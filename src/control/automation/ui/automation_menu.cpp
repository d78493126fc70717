// The Tools menu entries of the four automation windows. The feature
// modules register the window ids; an id nobody registered yet says so.
#include "control/automation/ui/automation_menu.h"

#include "app/registries/dialog_registry.h"
#include "engine/module.h"
#include "ui/kit/toast.h"

namespace brv::automation {

void initMenuUi(ModuleContext&) {
  const QString group = QStringLiteral("Automation");
  const std::pair<const char*, const char*> entries[] = {{"Auto Director", "autoDirector"},
                                                         {"Audio Ducking", "ducking"},
                                                         {"Signal Monitor", "signalMonitor"},
                                                         {"Macros", "macros"}};
  for (const auto& [title, id] : entries) {
    const QString windowId = QString::fromLatin1(id);
    const QString name = QString::fromLatin1(title);
    ToolsMenuRegistry::add({name,
                            [windowId, name] {
                              if (!DialogRegistry::open(windowId))
                                showToast(QStringLiteral("%1 is not available yet").arg(name), 3000);
                            },
                            group, 92});
  }
}

}  // namespace brv::automation
