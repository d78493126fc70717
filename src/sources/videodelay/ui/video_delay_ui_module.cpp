#include "sources/videodelay/ui/video_delay_ui_module.h"

#include "sources/videodelay/video_delay_module.h"
#include "ui/kit/toast.h"

namespace brv::videodelay {

void initUi(ModuleContext&) {
  setNotices({[](const QString& text, const QString& title) { showError(text, title); },
              [](const QString& text, int ms) { showToast(text, ms); }});
}

// The notices stay set: a clip still being written while the core stops
// reports as it always has.
void shutdownUi() {}

}  // namespace brv::videodelay
