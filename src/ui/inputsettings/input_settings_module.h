// The Input Settings and SlideShow Settings windows as a module: fills the
// user-interface slots that open them, the window id "slideShowSettings"
// and the test harness's "openInputSettings".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::inputsettings {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::inputsettings
