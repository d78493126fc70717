/*
 * Connects the outputs to the interface by registering callbacks at start-up: a fallback picture
 * for fullscreen windows, ids that open settings dialogs, and an overlay for monitors. The work
 * happens later, when those callbacks run.
 */
#include "outputs/ui/outputs_ui_module.h"

#include <QPainter>

#include "app/registries/dialog_registry.h"
#include "app/registries/recording_marks.h"
#include "engine/module.h"
#include "outputs/fullscreen/fullscreen_window.h"
#include "outputs/fullscreen/ui/fullscreen_picture.h"
#include "outputs/manager/recording_border.h"
#include "ui/kit/dialog_capture.h"
#include "ui/main/window_hooks.h"

namespace brv::out {

namespace {

// "outputSettings" is output 1's, "outputSettings1" to "outputSettings8"
// each output's; they open the dialog's own ids "outputSettings:0" to
// "outputSettings:7".
void registerOutputSettingsIds() {
  DialogRegistry::add("outputSettings", [] { DialogRegistry::open("outputSettings:0"); });
  // The id counts from 1 and the dialog from 0: "outputSettings3" opens "outputSettings:2".
  for (int i = 0; i < 8; ++i)
    DialogRegistry::add(QString("outputSettings%1").arg(i + 1),
                        [i] { DialogRegistry::open(QString("outputSettings:%1").arg(i)); });
}

}  // namespace

void initUi(ModuleContext& context) {
  // The engine is captured by reference, so it must outlive this callback; shutdownUi clears it.
  fullscreenFallback() = [&engine = context.engine](FullscreenWindow& host) {
    return makeFullscreenPicture(engine, host);
  };
  registerOutputSettingsIds();
  MonitorOverlayRegistry::add([](QPainter& painter, const QRect& area, bool program) {
    // Looked up at each paint, so the border follows the recording state; an unset callback means
    // no border.
    const auto& recorded = RecordingMarks::recorded();
    if (program && recorded && recorded("Output")) paintRecordingBorder(painter, area);
  });
  armDialogCapture(qEnvironmentVariable("BRV_OUTPUTS_DIALOG"), "outputs");
}

void shutdownUi() { fullscreenFallback() = nullptr; }

}  // namespace brv::out
