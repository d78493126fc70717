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

// The guide lines of a position drag on the Preview monitor (while the
// dragged input is the preview) and the Output monitor (while it is on air).
namespace brv::positionguides {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::positionguides
