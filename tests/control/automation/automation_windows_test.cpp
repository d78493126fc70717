/*
 * Drives the Auto Director and Audio Ducking windows as a user would and compares the widgets with
 * the singletons behind them. Clicks and selections go through named hooks in DialogRegistry,
 * edits go through the widgets themselves, and each change is expected in the singleton and often
 * in the stored preset too. Live values are planted directly in the singletons and shown with
 * refreshLive or rebuild, so the labels do not depend on audio or on the timing of a tick. Reloads
 * travel the other way, from setPresetExt through the pending events to the controls. The last
 * test starts the same windows through their modules.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/module_ext.h"
#include "app/registries/dialog_registry.h"
#include "automation_fixture.h"
#include "control/automation/autodirector/ui/ad_window.h"
#include "control/automation/automation_module.h"
#include "control/automation/ui/automation_menu.h"
#include "control/automation/ui/automation_widgets.h"
#include "control/automation/ui/click_hooks.h"
#include "control/automation/ducking/ui/duck_window.h"
#include "control/automation/ui/automation_ui_module.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "test_support.h"
#include "ui/kit/window.h"

namespace brv::test {
namespace {

using namespace brv::automation;

// The name must have been registered with registerClickHooks beforehand. Pending events are run
// afterwards, so that rebuilds queued by the click are done before the test looks at the widgets.
void click(const char* name) {
  DialogRegistry::open(QStringLiteral("click:") + name);
  processPending();
}

// Rows that were replaced can linger as children until their deferred deletion is delivered, and
// their buttons would be counted too, so that event is sent explicitly first. Hidden buttons are
// skipped, and the names are sorted because the order of children need not be the order of rows.
std::vector<QString> removeButtonNames(QWidget* rows) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  processPending();
  std::vector<QString> names;
  for (auto* b : rows->findChildren<QPushButton*>())
    if (b->objectName().startsWith("ad.removeRow") && !b->isHidden()) names.push_back(b->objectName());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AutomationWindows, AutoDirectorWindowEditsRowsAndShowsLiveState) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("m1", "Mic");
  addInput("c1", "Cam");
  AutoDirector& ad = AutoDirector::instance();
  registerClickHooks({"ad.toggle", "ad.addRow", "ad.removeLastRow", "ad.removeRow0",
                      "ad.removeRow1", "ad.removeRow2"});
  auto* host = new Window("Auto Director", 1000, 560, nullptr, true);
  auto* window = new AdWindow(host);
  host->show();
  // An open window counts as a viewer, and a viewer alone keeps the tick running although the
  // feature is off. This is what feeds the level display.
  EXPECT_EQ(ad.viewers, 1);
  EXPECT_TRUE(ad.ticking());
  EXPECT_TRUE(window->rowsWidget->findChild<QLabel*>() != nullptr);
  bool emptyText = false;
  for (auto* label : window->rowsWidget->findChildren<QLabel*>())
    emptyText |= label->text().startsWith("No rows yet. Click Add Row");
  EXPECT_TRUE(emptyText);
  EXPECT_EQ(window->statusLine->text(), "Off \u2014 levels are monitored, nothing is switched");
  EXPECT_EQ(window->headline->text(), "Output: (nothing)  \u00B7  0 switches");

  click("ad.toggle");
  EXPECT_TRUE(ad.config.active);
  window->refreshLive();
  EXPECT_EQ(window->statusLine->text(), "Add rows to start");

  click("ad.removeLastRow");  // nothing to remove
  click("ad.addRow");
  ASSERT_EQ(ad.config.rows.size(), 1u);
  EXPECT_EQ(ad.config.rows[0].threshold, -40);
  EXPECT_EQ(presetExt("autodirector")["rows"].size(), 1u);
  window->rowWidgets[0].thresholdSpin->setValue(-30);
  EXPECT_EQ(ad.config.rows[0].threshold, -30);
  EXPECT_EQ(window->rowWidgets[0].levelBar->marker, -30);
  // A new row takes over the threshold of the last one: the first row began at -40 and was changed
  // to -30, so the rows added now start at -30.
  click("ad.addRow");
  click("ad.addRow");
  ASSERT_EQ(ad.config.rows.size(), 3u);
  EXPECT_EQ(ad.config.rows[2].threshold, -30);
  // The microphone marks the middle row, as the rows are otherwise alike. After the removal an
  // empty one at index 1 shows that the old third row moved up.
  ad.config.rows[1].mic = "m1";
  click("ad.removeRow1");
  ASSERT_EQ(ad.config.rows.size(), 2u);
  EXPECT_EQ(ad.config.rows[1].mic, "");
  // The hook names follow the position: with 2 rows left they are numbered 0 and 1 again, with no
  // gap where the removed row was.
  EXPECT_EQ(removeButtonNames(window->rowsWidget),
            (std::vector<QString>{"ad.removeRow0", "ad.removeRow1"}));

  // Live states: the on-air row reads ON AIR even while speaking; a
  // speaking row elsewhere reads Speaking; a level at the threshold "…".
  ad.config.rows[0] = AdRow{"m1", "c1", -40};
  ad.config.rows[1] = AdRow{"m1", "", -40};
  Store::get().production.active = "c1";
  // The rows were replaced without going through the window, so the live list is given one entry
  // per row by hand.
  ad.live.assign(2, AdLive{});
  ad.live[0] = {-20, 0, 0, true};
  ad.live[1] = {-40, 20, 0, false};
  window->refreshLive();
  EXPECT_EQ(window->rowWidgets[0].stateLabel->text(), "ON AIR");
  EXPECT_TRUE(window->rowWidgets[0].frame->styleSheet().contains("#3A1414"));
  EXPECT_EQ(window->rowWidgets[1].stateLabel->text(), "\u2026");
  EXPECT_EQ(window->rowWidgets[1].led->color, QColor("#E8A317"));
  EXPECT_TRUE(window->rowWidgets[1].levelBar->highlight);
  // The level is unchanged, so this shows that "Disabled" takes precedence over what the level
  // would say.
  ad.config.rows[1].enabled = false;
  window->refreshLive();
  EXPECT_EQ(window->rowWidgets[1].stateLabel->text(), "Disabled");
  EXPECT_EQ(window->rowWidgets[1].led->color, QColor("#3A424C"));
  EXPECT_EQ(window->headline->text(), "Output: 2 Cam  \u00B7  0 switches");

  // Settings: wide after silence, mode and duration.
  window->wideAfterBox->setChecked(false);
  EXPECT_EQ(ad.config.wideAfterSilence, 0);
  EXPECT_FALSE(window->wideAfterSpin->isEnabled());
  window->wideAfterSpin->setValue(25);
  EXPECT_EQ(ad.config.wideAfterSilence, 0);
  window->wideAfterBox->setChecked(true);
  EXPECT_EQ(ad.config.wideAfterSilence, 25);
  EXPECT_EQ(window->modeCombo->itemText(5), "Transition 3");
  window->modeCombo->setCurrentIndex(5);
  // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the signal is
  // sent by hand.
  Q_EMIT window->modeCombo->activated(5);
  EXPECT_EQ(ad.config.mode, "Transition3");
  EXPECT_FALSE(window->durationSpin->isEnabled());
  window->modeCombo->setCurrentIndex(1);
  Q_EMIT window->modeCombo->activated(1);
  EXPECT_TRUE(window->durationSpin->isEnabled());

  // A reload from the production rebuilds the rows and the controls, but
  // a focused spin box keeps what is being typed.
  nlohmann::json other = adConfigToJson(AdConfig{});
  other["active"] = true;
  other["minShot"] = 7.5;
  other["wideAfterSilence"] = 0;
  other["mode"] = "Sideways";
  other["rows"] = {{{"mic", "m1"}, {"camera", "c1"}}};
  window->speechSpin->setFocus();
  window->speechSpin->setValue(1234);
  setPresetExt("autodirector", other, false);
  processPending();
  EXPECT_EQ(ad.config.rows.size(), 1u);
  EXPECT_EQ(window->rowWidgets.size(), 1u);
  EXPECT_EQ(window->minShotSpin->value(), 7.5);
  EXPECT_FALSE(window->wideAfterBox->isChecked());
  // A stored 0 clears the box, and the spin box shows 10 instead of 0, which gives a usable number
  // for when the box is ticked again.
  EXPECT_EQ(window->wideAfterSpin->value(), 10);
  EXPECT_EQ(window->modeCombo->currentText(), "Sideways");  // as stored
  EXPECT_EQ(ad.config.mode, "Sideways");
  // Whether a window gets the focus depends on the platform the test runs on, so the typed value
  // is checked only where the focus was really given.
  if (window->speechSpin->hasFocus()) {
    EXPECT_EQ(window->speechSpin->value(), 1234);
  }

  // Closing while off stops the tick and resets the live states.
  ad.setActive(false);
  ad.live.assign(1, AdLive{-10, 0, 0, true});
  delete host;
  EXPECT_EQ(ad.viewers, 0);
  EXPECT_FALSE(ad.ticking());
  EXPECT_EQ(ad.live[0].level, -120);
}

TEST(AutomationWindows, DuckingWindowKeepsRulesThroughTheHooks) {
  MeterAudio audio;
  startAutomation(audio);
  // Only "mic" is marked as having audio. "pic" is still listed, with a note, so it can be chosen
  // in a rule.
  addInput("mic", "Mic").hasAudio = true;
  addInput("pic", "Picture");
  Ducker& d = Ducker::instance();
  registerClickHooks({"duck.toggle", "duck.add", "duck.duplicate", "duck.remove"});
  registerSelectHooks("duck.rules", 8);
  auto* host = new Window("Audio Ducking", 1000, 580, nullptr, true);
  auto* window = new DuckWindow(host);
  host->show();
  EXPECT_EQ(d.viewers, 1);
  EXPECT_FALSE(window->editorBox->isEnabled());
  EXPECT_EQ(window->editorBox->title(), "Selected Rule (add a rule to start)");
  EXPECT_EQ(window->status->text(), "Off");
  EXPECT_EQ(window->triggerList->count(), 2);
  EXPECT_EQ(window->triggerList->item(1)->text(), "2 Picture  (no audio)");

  click("duck.add");
  click("duck.add");
  ASSERT_EQ(d.rules.size(), 2u);
  EXPECT_EQ(d.rules[1].name, "Rule 2");
  // A rule just added becomes the selected one, so the editor shows the second rule until the
  // select hook goes back to row 0.
  EXPECT_EQ(window->selectedId, d.rules[1].id);
  DialogRegistry::open("select:duck.rules#0");
  EXPECT_EQ(window->selectedId, d.rules[0].id);
  // The lists follow the order of the inputs, so row 0 is "mic" and row 1 is "pic" in both of
  // them.
  window->triggerList->item(0)->setCheckState(Qt::Checked);
  window->targetList->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(d.rules[0].triggers, std::vector<std::string>{"mic"});
  EXPECT_EQ(d.rules[0].targets, std::vector<std::string>{"pic"});
  window->depthSpin->setValue(-20);
  EXPECT_EQ(d.rules[0].depth, -20);
  EXPECT_EQ(presetExt("ducking")["rules"][0]["depth"], -20.0);

  // The copy goes to the end and is selected. It needs an id of its own, since the states and the
  // selection are both looked up by id.
  click("duck.duplicate");
  ASSERT_EQ(d.rules.size(), 3u);
  EXPECT_EQ(d.rules[2].name, "Rule 1 (copy)");
  EXPECT_EQ(window->selectedId, d.rules[2].id);
  EXPECT_NE(d.rules[2].id, d.rules[0].id);
  click("duck.remove");  // the last row: the new last is selected
  ASSERT_EQ(d.rules.size(), 2u);
  EXPECT_EQ(window->selectedId, d.rules[1].id);
  // Removing "Rule 1" leaves one rule, "Rule 2". The next name is built from the count, 1 + 1, and
  // so repeats it, which is why names cannot serve to identify a rule.
  DialogRegistry::open("select:duck.rules#0");
  click("duck.remove");
  click("duck.add");  // two rules can share a name
  EXPECT_EQ(d.rules[1].name, "Rule 2");

  click("duck.toggle");
  EXPECT_TRUE(d.active);
  // A reduction of -0.3 dB is shown but still counts as idle, with a green light. At -3 dB the
  // same rule counts as ducking and the light turns orange.
  d.states[d.rules[0].id] = {-35, -0.3, 0, true};
  window->rebuild(d.rules[0].id);
  EXPECT_EQ(window->status->text(), "2 rules  \u00B7  idle");
  EXPECT_EQ(window->strips[0]->reductionText->text(), "-0.3 dB");
  EXPECT_EQ(window->strips[0]->led->color, QColor("#1DB51D"));
  EXPECT_TRUE(window->triggerText->text().endsWith("\u25B2 above"));
  EXPECT_EQ(window->reductionText->text(), "-0.3 dB ducking");
  d.states[d.rules[0].id].gainReduction = -3;
  window->refreshLive();
  EXPECT_EQ(window->status->text(), "2 rules  \u00B7  1 ducking now");
  EXPECT_EQ(window->strips[0]->led->color, QColor("#F07818"));

  // A reload from elsewhere keeps the selection by id.
  const std::string keep = d.rules[1].id;
  DialogRegistry::open("select:duck.rules#1");
  nlohmann::json blob = duckingToJson(true, d.rules);
  blob["rules"].erase(0);
  setPresetExt("ducking", blob, false);
  processPending();
  ASSERT_EQ(d.rules.size(), 1u);
  EXPECT_EQ(window->selectedId, keep);
  EXPECT_EQ(window->ruleList->count(), 1);

  // Deleting the host takes the window with it and ends its viewing.
  delete host;
  EXPECT_EQ(d.viewers, 0);
  EXPECT_TRUE(d.ticking());  // still on
}

TEST(AutomationModules, FunctionsMenuAndWindowsThroughTheModules) {
  MeterAudio audio;
  startAutomation(audio);
  addInput("m1", "Mic");
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"autodirector", &initAutoDirector, &shutdownAutoDirector},
                 {"autodirector_ui", &initAutoDirectorUi, &shutdownAutoDirectorUi},
                 {"ducking", &initDucking, &shutdownDucking}, {"ducking_ui", &initDuckingUi, &shutdownDuckingUi},
                 {"automation_ui", &initMenuUi, nullptr}},
                context);
  attach(&engine, &audio);
  AutoDirector::instance().setManualTicks(true);

  engine.functions().execute(makeCall("AutoDirectorOn"));
  EXPECT_TRUE(AutoDirector::instance().config.active);
  EXPECT_EQ(AutoDirector::instance().status, "Listening");
  // Functions are found whatever the case of the name, and this one flips the state that
  // "AutoDirectorOn" has just set.
  engine.functions().execute(makeCall("autodirectoronoff"));
  EXPECT_FALSE(AutoDirector::instance().config.active);
  engine.functions().execute(makeCall("DuckingOnOff"));
  EXPECT_TRUE(Ducker::instance().active);
  engine.functions().execute(makeCall("DuckingOff"));
  EXPECT_FALSE(Ducker::instance().active);
  EXPECT_EQ(findFunction("DuckingOn")->category, "Automation");

  // The four titles are expected in this order although only two of the features had their modules
  // started here.
  std::vector<QString> titles;
  for (const auto& entry : ToolsMenuRegistry::list())
    if (entry.group == "Automation") titles.push_back(entry.title);
  EXPECT_EQ(titles, (std::vector<QString>{"Auto Director", "Audio Ducking", "Signal Monitor", "Macros"}));

  // runFunction marks automation's own calls.
  bool inside = false;
  FunctionDef probe;
  probe.name = "AutomationNestingProbe";
  probe.owner = "test";
  probe.handler = [&inside](Engine&, const CallArgs&) { inside = internalExec(); };
  registerFunctions("Test", {probe});
  EXPECT_TRUE(runFunction(makeCall("AutomationNestingProbe")));
  EXPECT_TRUE(inside);
  EXPECT_FALSE(internalExec());
  std::string error;
  // An unknown function is reported by a false result and a text in the error argument, not by an
  // exception.
  EXPECT_FALSE(runFunction(makeCall("NoSuchFunctionAnywhere"), &error));
  EXPECT_FALSE(error.empty());

  DialogRegistry::open("autoDirector");
  DialogRegistry::open("ducking");
  ASSERT_NE(autoDirectorWindow(), nullptr);
  ASSERT_NE(duckingWindow(), nullptr);
  DialogRegistry::open("autoDirector");  // raises the open one
  // The second opening must not create another window, which would raise the count to 2.
  EXPECT_EQ(AutoDirector::instance().viewers, 1);
  // Stopping the modules also closes their windows, and the count is read after the pending events
  // have run.
  modules.stop();
  processPending();
  EXPECT_EQ(AutoDirector::instance().viewers, 0);
}

}  // namespace
}  // namespace brv::test
