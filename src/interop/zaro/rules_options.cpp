// Rules for the interface and behaviour options.
#include "interop/zaro/rule_kit.h"

namespace brv::zaro {

using namespace kit;

// Each rule ties the name a setting has in zAro's settings to one field under options. The two
// names often differ, as with Maximise and startMaximised or PlayActive and
// autoPlayWithTransition, so the pairing on each line is what links them. Changing a string points
// the rule at a different setting, while renaming a field leaves the string as it is.
std::vector<Rule> optionRules() {
  // The helper decides how the text is converted: the two durations go through numberRule, the
  // on/off options through switchRule. The list is built again and returned by value at each call,
  // so a caller may change its own copy.
  return {
      numberRule("QuickPlayDuration", BRV_FIELD(options.quickPlayDuration)),
      numberRule("FTBDuration", BRV_FIELD(options.ftbDuration)),
      switchRule("ShowQuickPlay", BRV_FIELD(options.transitionDisplay.quickPlay)),
      switchRule("ShowTransitions24", BRV_FIELD(options.transitionDisplay.transitions24)),
      switchRule("ShowFTB", BRV_FIELD(options.transitionDisplay.ftb)),
      switchRule("ShowTBar", BRV_FIELD(options.transitionDisplay.tbar)),
      switchRule("ShowProductionClocks", BRV_FIELD(options.transitionDisplay.productionClocks)),
      switchRule("ShowOverlayButtons", BRV_FIELD(options.transitionDisplay.overlay)),
      switchRule("Advanced", BRV_FIELD(options.startAdvanced)),
      switchRule("Maximise", BRV_FIELD(options.startMaximised)),
      switchRule("RememberWindowPosition", BRV_FIELD(options.rememberWindow)),
      switchRule("InputCloseConfirm", BRV_FIELD(options.confirmInputClose)),
      switchRule("RecordingConfirm", BRV_FIELD(options.confirmOutputs)),
      switchRule("MultiInstance", BRV_FIELD(options.multipleInstances)),
      switchRule("TBarTriggersEnabled", BRV_FIELD(options.triggersOnTbar)),
      switchRule("ControlSurfaceEnabledUser", BRV_FIELD(options.controlSurface)),
      switchRule("DataSourcesGlobal", BRV_FIELD(options.dataSourcesGlobal)),
      switchRule("PlayActive", BRV_FIELD(options.autoPlayWithTransition)),
      switchRule("RestartActive", BRV_FIELD(options.autoRestartWithTransition)),
      switchRule("PausePreview", BRV_FIELD(options.autoPauseAfterTransition)),
      switchRule("PreviewClick", BRV_FIELD(options.quickPlayOnPreviewClick)),
      switchRule("Fullscreen", BRV_FIELD(options.startFullscreen)),
      switchRule("External", BRV_FIELD(options.startExternal)),
      switchRule("SRTOutputStartup", BRV_FIELD(options.startSrt)),
      switchRule("SonyPTZNDIEnabled", BRV_FIELD(options.viscaOverNdi)),
  };
}

}  // namespace brv::zaro
