// The test signal input's screens: its Add Input page, settings tab and card
// menu entries.
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/test_signal.h"
#include "sources/generators/ui/gen_pages.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Set on registration and cleared on unregistration. The helpers below test it, because menu
// entries and previews may run when it is null.
Engine* gTestSignalUiEngine = nullptr;

// Runs an engine function on the input with this key, the route the pattern and tone menu entries
// take. A menu action has nobody to return an error to, so a failure goes to the log with the
// function's name.
void runFunction(const std::string& key, const std::string& name, const std::string& value) {
  if (!gTestSignalUiEngine) return;
  std::string error;
  if (!gTestSignalUiEngine->functions().tryExecute(makeCall(name, key, value), &error))
    qWarning("%s: %s", name.c_str(), error.c_str());
}

// Turns the preview clock into a frame number, as the test signal is drawn by frame as well as by
// time.
QImage tsPreview(const json& params, QSize size, double seconds) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Without an engine, or with a rate of 1 or less, 29.97 stands in, so the frame number still
  // advances.
  const double fps =
      gTestSignalUiEngine && gTestSignalUiEngine->fps() > 1 ? gTestSignalUiEngine->fps() : 29.97;
  // The cast drops the fraction: 2.5 s at 29.97 gives 74.925, so frame 74 is painted.
  paintTestSignal(image, params, static_cast<std::int64_t>(seconds * fps), seconds, fps);
  return image;
}

// The pattern name, with the ident after it when there is one: "SMPTE Bars - CAM 1", or plain
// "SMPTE Bars" for an empty ident.
std::string tsTitle(const json& params) {
  const json p = withDefaults(tsSchema(), params);
  const std::string ident = view(p).str("ident", "");
  return view(p).str("pattern", "SMPTE Bars") + (ident.empty() ? "" : " - " + ident);
}

}  // namespace

void registerTestSignalsUi(ModuleContext& context) {
  // Stored before the page and menu entries are added, since their callbacks read it when they
  // run.
  gTestSignalUiEngine = &context.engine;
  InputPageRegistry::add(
      {"Test Signals", "bars",
       [](InputPageRegistry::NewInputs& result) {
         return inputPage("Line-up patterns and tones. AV Sync flashes white and beeps 1 kHz on "
                          "frame 00 of every second (the tone selection is ignored while it "
                          "runs).",
                          tsSchema(), tsPreview, true, "TestSignal", tsTitle, result, nullptr);
       },
       true, QString()});
  InputSettingsTabRegistry::add({"Test Signal",
                                 [](const InputState& in) { return in.type == "TestSignal"; },
                                 [](const std::string& key) {
                                   // Passing nullptr leaves the tab with the schema's fields and
                                   // no extra widgets.
                                   return settingsTab(key, tsSchema(), nullptr);
                                 }});
  const auto isTs = [](const InputState& in) { return in.type == "TestSignal"; };
  // Adds one menu entry with the type test shared by the five entries below; they appear in the
  // order of these calls.
  const auto entry = [isTs](QString label, std::function<void(const std::string&)> action) {
    InputMenuRegistry::add({std::move(label), isTs, std::move(action), nullptr, false});
  };
  entry("Test Signal: Next Pattern",
        [](const std::string& k) { runFunction(k, "TestSignalNextPattern", ""); });
  entry("Test Signal: Previous Pattern",
        [](const std::string& k) { runFunction(k, "TestSignalPreviousPattern", ""); });
  // Both tone entries call one function and differ in its value; "None" switches the tone off.
  entry("Test Signal: Tone 1 kHz -18 dBFS",
        [](const std::string& k) { runFunction(k, "TestSignalTone", "1 kHz -18 dBFS"); });
  entry("Test Signal: Tone Off", [](const std::string& k) { runFunction(k, "TestSignalTone", "None"); });
  // Opens a tab instead of running a function, so it bypasses runFunction. "Test Signal" must
  // match the tab title above.
  entry("Test Signal Settings...", [](const std::string& k) {
    if (const auto& open = UiCatalog::openInputSettings()) open(k, "Test Signal");
  });
}

// Afterwards a menu action that is still reachable returns at the null test in runFunction, and a
// preview uses the 29.97 fallback.
void unregisterTestSignalsUi() { gTestSignalUiEngine = nullptr; }

}  // namespace brv::gen
