// The one list of the application's modules. A module starts after every
// module above it and stops before them; add a new module where what it
// needs has already started.
#include "modules.h"

#include "net/net_service.h"
#include "sources/browser/browser_module.h"
#include "sources/sources_module.h"
#include "sources/videodelay/video_delay_module.h"
#include "outputs/outputs_module.h"
#include "ui/audio_recorder/audio_recorder_module.h"
#include "ui/functions/ui_functions_module.h"
#include "ui/kit/kit_module.h"
#include "ui/kit/toast.h"
#include "ui/transitions/quick_edit.h"
#include "ui/transitions/source_pickers.h"

namespace brv {

std::vector<Module> applicationModules() {
  return {
      {"sources", &sources::init, &sources::shutdown},
      {"browser", &browser::init, &browser::shutdown},
      {"videodelay",
       [](ModuleContext& context) {
         videodelay::setNotices({[](const QString& text, const QString& title) {
                                   showError(text, title);
                                 },
                                 [](const QString& text, int ms) { showToast(text, ms); }});
         videodelay::init(context);
       },
       &videodelay::shutdown},
      {"net", &net::init, &net::shutdown},
      {"outputs", &out::init, &out::shutdown},
      {"audio_recorder", &audiorecorder::init, &audiorecorder::shutdown},
      {"uikit", &uikit::init, &uikit::shutdown},
      {"uifunctions", &uifunctions::init, &uifunctions::shutdown},
      {"quickedit", &quickedit::init, &quickedit::shutdown},
      {"sourcemenu", &sourcemenu::init, &sourcemenu::shutdown},
  };
}

}  // namespace brv
