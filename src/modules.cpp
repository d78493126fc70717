// The one list of the application's modules. A module starts after every
// module above it and stops before them; add a new module where what it
// needs has already started.
#include "modules.h"

#include "audio/pulse/vaudio_module.h"
#include "audio/recorder/ui/audio_recorder_module.h"
#include "audio/vst3/ui/vst_module.h"
#include "call/call_module.h"
#include "call/ui/call_ui_module.h"
#include "control/automation/automation_module.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/watchdog/monitor.h"
#include "control/automation/web/automation_web.h"
#include "control/deck/deck_module.h"
#include "control/editors/script/ui/script_editor_module.h"
#include "control/editors/ui/editors_module.h"
#include "control/localitems/local_items.h"
#include "control/osc/osc_module.h"
#include "control/ptz/ptz_module.h"
#include "control/ptz/visca.h"
#include "control/remote/ui/remote_ui_module.h"
#include "control/scripts/scripts_module.h"
#include "control/sendkeys/send_keys.h"
#include "control/shortcuts/shortcuts_module.h"
#include "control/tally/tally_module.h"
#include "insight/insight_module.h"
#include "interop/zaro/zaro_module.h"
#include "meetings/jitsi/jitsi_module.h"
#include "meetings/mtslink/mtslink_module.h"
#include "meetings/teams/teams_module.h"
#include "meetings/telemost/telemost_module.h"
#include "meetings/telemost/ui/telemost_ui.h"
#include "meetings/zoom/zoom_module.h"
#include "net/net_service.h"
#include "outputs/netvideo/ndi/ndi_functions.h"
#include "outputs/netvideo/ndi/ndi_module.h"
#include "outputs/netvideo/omt/omt_module.h"
#include "outputs/netvideo/syphon/syphon_module.h"
#include "outputs/outputs_module.h"
#include "outputs/vcam/vcam_module.h"
#include "sdi/data/sdi_module.h"
#include "sdi/decklink/input/input_module.h"
#include "sdi/decklink/output/output_module.h"
#include "sdi/decklink/ui/sdi_ui_module.h"
#include "show/playlist/playlist_module.h"
#include "show/prompter/prompter_module.h"
#include "show/replay/replay_module.h"
#include "show/scoreboard/scoreboard_module.h"
#include "show/scoreocr/ocr_module.h"
#include "show/show_module.h"
#include "sources/browser/browser_module.h"
#include "sources/custom/custom_module.h"
#include "sources/generators/generators_module.h"
#include "sources/presentation/presentation_module.h"
#include "sources/presentation/virtual_set.h"
#include "sources/sources_module.h"
#include "sources/videodelay/video_delay_module.h"
#include "titles/datasources/datasources_module.h"
#include "titles/designer/ui/title_designer_module.h"
#include "titles/editor/ui/title_editor_module.h"
#include "titles/titles_module.h"
#include "ui/functions/ui_functions_module.h"
#include "ui/inputselect/input_select_module.h"
#include "ui/inputsettings/input_settings_module.h"
#include "ui/kit/kit_module.h"
#include "ui/mixer/mixer_module.h"
#include "ui/outputs/output_windows_module.h"
#include "ui/outputs/timeline/nle_export_module.h"
#include "ui/settings/settings_module.h"
#include "ui/tools/nettest/nettest_module.h"
#include "ui/tools/rendergraph/rendergraph_module.h"
#include "ui/tools/tools_module.h"
#include "ui/transitions/quick_edit.h"
#include "ui/transitions/source_pickers.h"
#include "updater/updater.h"
#include "workspace/colourmatch/ui/colour_match_module.h"
#include "workspace/freeze/freeze_module.h"
#include "workspace/history/history_module.h"
#include "workspace/layouts/layouts_module.h"
#include "workspace/templates/templates_module.h"

// The windows of the modules above, each module's own "_ui" module.
#include "control/automation/ui/automation_menu.h"
#include "control/automation/ui/automation_ui_module.h"
#include "control/deck/ui/deck_ui_module.h"
#include "control/osc/ui/osc_ui.h"
#include "control/shortcuts/ui/shortcuts_ui_module.h"
#include "insight/ui/insight_ui_module.h"
#include "interop/zaro/ui/zaro_ui_module.h"
#include "meetings/jitsi/ui/jitsi_ui.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "meetings/teams/ui/teams_ui.h"
#include "net/ui/net_ui_module.h"
#include "outputs/netvideo/syphon/ui/syphon_ui_module.h"
#include "outputs/ui/outputs_ui_module.h"
#include "outputs/vcam/ui/vcam_ui_module.h"
#include "sdi/decklink/ui/output_ui_module.h"
#include "show/playlist/ui/playlist_ui_module.h"
#include "show/prompter/ui/prompter_ui_module.h"
#include "show/replay/ui/replay_ui_module.h"
#include "show/scoreboard/ui/scoreboard_ui_module.h"
#include "show/scoreocr/ui/ocr_ui_module.h"
#include "show/ui/show_ui_module.h"
#include "sources/browser/ui/browser_ui_module.h"
#include "sources/custom/ui/custom_ui_module.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "sources/presentation/ui/presentation_ui_module.h"
#include "sources/videodelay/ui/video_delay_ui_module.h"
#include "titles/datasources/ui/datasources_ui_module.h"
#include "updater/update/ui/updater_windows.h"
#include "workspace/freeze/ui/freeze_ui_module.h"
#include "workspace/history/ui/history_ui_module.h"
#include "workspace/layouts/ui/layouts_ui_module.h"
#include "workspace/templates/ui/templates_ui_module.h"

namespace brv {

// Builds a new list on each call and returns it by value, so a caller that changes its copy does
// not affect the next one. No module starts here: the entries only hold functions, and even the
// NDI sender is put in place when that entry's start function is called. An entry is a name, a
// start function and a stop function. Every entry has a start function, but "automation_ui" and
// "automationweb" have a null stop function, so code that walks the list must test it before
// calling.
std::vector<Module> applicationModules() {
  // The position in these braces is the start order, and nothing here checks it. Where a feature
  // has a plain entry and a "_ui" entry of the same name, the plain one comes first, so its
  // windows open onto something already started and go away before it stops. The two need not be
  // adjacent: "call" starts before the meeting modules and "call_ui" after them, so on the way
  // down "call_ui" stops first, then the meeting modules from "teams_ui" up to "jitsi", and "call"
  // last. Moving "call_ui" up beside "call" would change both sequences.
  return {
      {"sources", &sources::init, &sources::shutdown},
      {"presentation", &presentation::init, &presentation::shutdown},
      {"presentation_ui", &presentation::initUi, &presentation::shutdownUi},
      {"presentation_virtualset", &presentation::initVirtualSet, &presentation::shutdownVirtualSet},
      {"custom", &custom::init, &custom::shutdown},
      {"custom_ui", &custom::initUi, &custom::shutdownUi},
      {"titles", &titles::init, &titles::shutdown},
      {"datasources", &datasources::init, &datasources::shutdown},
      {"datasources_ui", &datasources::initUi, &datasources::shutdownUi},
      {"titleeditor_ui", &titleeditor::init, &titleeditor::shutdown},
      {"titledesigner_ui", &titledesigner::init, &titledesigner::shutdown},
      {"generators", &gen::init, &gen::shutdown},
      {"generators_ui", &gen::initUi, &gen::shutdownUi},
      {"browser", &browser::init, &browser::shutdown},
      {"browser_ui", &browser::initUi, &browser::shutdownUi},
      {"videodelay", &videodelay::init, &videodelay::shutdown},
      {"videodelay_ui", &videodelay::initUi, &videodelay::shutdownUi},
      {"net", &net::init, &net::shutdown},
      {"net_ui", &net::initUi, &net::shutdownUi},
      {"outputs", &out::init, &out::shutdown},
      {"outputs_ui", &out::initUi, &out::shutdownUi},
      {"call", &call::init, &call::shutdown},
      {"jitsi", &jitsi::init, &jitsi::shutdown},
      {"jitsi_ui", &jitsi::initUi, &jitsi::shutdownUi},
      {"zoom", &zoom::init, &zoom::shutdown},
      {"telemost", &telemost::init, &telemost::shutdown},
      {"telemost_ui", &telemost::initUi, &telemost::shutdownUi},
      {"mtslink", &mtslink::init, &mtslink::shutdown},
      {"mtslink_ui", &mtslink::initUi, &mtslink::shutdownUi},
      {"teams", &teams::init, &teams::shutdown},
      {"teams_ui", &teams::initUi, &teams::shutdownUi},
      {"call_ui", &call::initUi, &call::shutdownUi},
      {"vst3_ui", &vst::init, &vst::shutdown},
      {"sdidata", &sdidata::init, &sdidata::shutdown},
      {"decklink_input", &dl::initInput, &dl::shutdownInput},
      {"decklink_output", &decklink::initOutput, &decklink::shutdownOutput},
      {"decklink_output_ui", &decklink::initOutputUi, &decklink::shutdownOutputUi},
      {"decklink_sdi_ui", &decklink::initSdiUi, &decklink::shutdownSdiUi},
      {"replay", &replay::init, &replay::shutdown},
      {"replay_ui", &replay::initUi, &replay::shutdownUi},
      {"timeline", &nle::init, &nle::shutdown},
      {"uioutputs", &outputwindows::init, &outputwindows::shutdown},
      {"insight", &insight::init, &insight::shutdown},
      {"insight_ui", &insight::initUi, &insight::shutdownUi},
      {"vcam", &vcam::init, &vcam::shutdown},
      {"vcam_ui", &vcam::initUi, &vcam::shutdownUi},
      {"ndi",
       [](ModuleContext& context) {
         // Camera commands to NDI sources' hosts go out through the PTZ
         // module's VISCA sender.
         ndi::viscaSender() = [](const std::string& host, int port, const std::string& function, double speed) {
           // Only the host, port, function and speed come from the NDI side; the third argument is
           // fixed at true and the last at -1 for every command sent this way. The result of
           // ptz::visca goes back to the NDI caller unchanged. The closure captures nothing, so it
           // holds no reference to the context or to anything else that could end before it. The
           // "ptz" entry is much further down the list: it has not started when this closure is
           // stored, and it stops before the NDI entry does, so the call must not be assumed to
           // happen only while that module is running.
           return ptz::visca(host, port, true, function, speed, -1);
         };
         // The sender is installed before the module starts, so anything ndi::init sets going
         // already finds it in place. With the two steps swapped, a camera command sent during the
         // start would meet an empty sender. This pairing is why the entry wraps ndi::init in a
         // function of its own instead of naming it directly as the other entries do, and it keeps
         // the NDI code free of a direct call to the PTZ code: this list is where the two are
         // joined.
         ndi::init(context);
       },
       [] {
         // Stopping reverses the start: the module goes down while the sender is still set, so a
         // camera command issued during ndi::shutdown can still be passed on. Clearing the sender
         // first would take it away from a module that is still running.
         ndi::shutdown();
         // Assigning null empties the same slot that the start function filled, which drops the
         // link from NDI to the PTZ code. From here on the slot must be tested before it is
         // called, until another start fills it again.
         ndi::viscaSender() = nullptr;
       }},
      {"omt", &omt::init, &omt::shutdown},
      {"syphon", &syphon::init, &syphon::shutdown},
      {"syphon_ui", &syphon::initUi, &syphon::shutdownUi},
      {"pulse", &vaudio::init, &vaudio::shutdown},
      {"audiorecorder_ui", &audiorecorder::init, &audiorecorder::shutdown},
      {"mixer", &mixer::init, &mixer::shutdown},
      {"playlist", &playlist::init, &playlist::shutdown},
      {"playlist_ui", &playlist::initUi, &playlist::shutdownUi},
      {"show", &show::init, &show::shutdown},
      {"show_ui", &show::initUi, &show::shutdownUi},
      {"uikit", &uikit::init, &uikit::shutdown},
      {"scoreboard", &scoreboard::init, &scoreboard::shutdown},
      {"scoreboard_ui", &scoreboard::initUi, &scoreboard::shutdownUi},
      {"prompter", &prompter::init, &prompter::shutdown},
      {"prompter_ui", &prompter::initUi, &prompter::shutdownUi},
      {"scoreocr", &ocr::init, &ocr::shutdown},
      {"scoreocr_ui", &ocr::initUi, &ocr::shutdownUi},
      {"tools", &tools::init, &tools::shutdown},
      {"nettest", &nettest::init, &nettest::shutdown},
      {"rendergraph", &rendergraph::init, &rendergraph::shutdown},
      {"colourmatch_ui", &colourmatch::init, &colourmatch::shutdown},
      {"workspace_layouts", &workspace::layouts::init, &workspace::layouts::shutdown},
      {"workspace_layouts_ui", &workspace::layouts::initUi, &workspace::layouts::shutdownUi},
      {"workspace_freeze", &workspace::freezing::init, &workspace::freezing::shutdown},
      {"workspace_freeze_ui", &workspace::freezing::initUi, &workspace::freezing::shutdownUi},
      {"workspace_history", &workspace::history::init, &workspace::history::shutdown},
      {"workspace_history_ui", &workspace::history::initUi, &workspace::history::shutdownUi},
      {"workspace_templates", &workspace::templates::init, &workspace::templates::shutdown},
      {"workspace_templates_ui", &workspace::templates::initUi, &workspace::templates::shutdownUi},
      {"settings", &settingsui::init, &settingsui::shutdown},
      {"uifunctions", &uifunctions::init, &uifunctions::shutdown},
      {"zaro", &zaro::init, &zaro::shutdown},
      {"zaro_ui", &zaro::initUi, &zaro::shutdownUi},
      {"inputselect", &inputselect::init, &inputselect::shutdown},
      {"inputsettings", &inputsettings::init, &inputsettings::shutdown},
      {"inputsettings_positionguides", &positionguides::init, &positionguides::shutdown},
      {"updater", &updater::init, &updater::shutdown},
      {"updater_ui", &updater::initUi, &updater::shutdownUi},
      {"transitions_quickedit", &quickedit::init, &quickedit::shutdown},
      {"transitions_sourcemenu", &sourcemenu::init, &sourcemenu::shutdown},
      {"osc", &osc::init, &osc::shutdown},
      {"osc_ui", &osc::initUi, &osc::shutdownUi},
      {"deck", &deck::init, &deck::shutdown},
      {"deck_ui", &deck::initUi, &deck::shutdownUi},
      {"remote_ui", &remote::initUi, &remote::shutdownUi},
      {"tally", &tallyserial::init, &tallyserial::shutdown},
      {"shortcuts", &shortcuts::init, &shortcuts::shutdown},
      {"shortcuts_ui", &shortcuts::initUi, &shortcuts::shutdownUi},
      {"controleditors_ui", &controleditors::init, &controleditors::shutdown},
      {"localitems", &localitems::init, &localitems::shutdown},
      {"scripts", &scripts::init, &scripts::shutdown},
      {"scripteditor_ui", &scripteditor::init, &scripteditor::shutdown},
      {"sendkeys", &sendkeys::init, &sendkeys::shutdown},
      {"ptz", &ptz::init, &ptz::shutdown},
      {"autodirector", &automation::initAutoDirector, &automation::shutdownAutoDirector},
      {"autodirector_ui", &automation::initAutoDirectorUi, &automation::shutdownAutoDirectorUi},
      {"ducking", &automation::initDucking, &automation::shutdownDucking},
      {"ducking_ui", &automation::initDuckingUi, &automation::shutdownDuckingUi},
      {"macros", &automation::initMacros, &automation::shutdownMacros},
      {"macros_ui", &automation::initMacrosUi, &automation::shutdownMacrosUi},
      {"watchdog", &automation::initSignalMonitor, &automation::shutdownSignalMonitor},
      {"watchdog_ui", &automation::initSignalMonitorUi, &automation::shutdownSignalMonitorUi},
      {"automation_ui", &automation::initMenuUi, nullptr},
      {"automationweb", &automation::initAutomationWeb, nullptr},
  };
}

}  // namespace brv
