/*
 * Drives a macro window over the process-wide macro store and compares what the widgets show with
 * what the store holds. A test builds a WindowRig, which starts the macro modules, seeds the store
 * and shows the window, and takes it down again when it ends. Table and list edits are made by
 * changing item text, after which pending events run before the result is read. Where a test
 * changes playback, the store or the virtual clock directly, it calls refresh to bring the labels
 * up to date. Modal questions block the call that opens them, so a ModalAnswers object is set up
 * first and counts what was asked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../../ui/ui_kit_support.h"
#include "app/call_turns.h"
#include "automation_fixture.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_store.h"
#include "control/automation/macros/ui/macro_window.h"
#include "control/automation/ui/automation_ui_module.h"
#include "engine/catalog/function_catalog.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"

namespace brv::test {
namespace {

using namespace brv::automation;

// The rig calls this for each test, and the static flag keeps the two probes from being registered
// again in the same process. MwOk succeeds and does nothing; MwFail throws an ApiError whose text
// the window has to show as the reason a step failed.
void registerWindowProbes() {
  static bool done = false;
  if (done) return;
  done = true;
  FunctionDef ok;
  ok.name = "MwOk";
  ok.owner = "test";
  ok.parameters = {"Input", "Value"};
  ok.handler = [](Engine&, const CallArgs&) {};
  // A copy of ok, so both probes share owner and parameters and differ in name and handler alone.
  FunctionDef fail = ok;
  fail.name = "MwFail";
  fail.handler = [](Engine&, const CallArgs&) { throw ApiError("Input not found"); };
  registerFunctions("Test", {ok, fail});
}

// The order of the members matters: context is built from engine, so engine stands above it, and
// as destruction runs from the bottom up, modules go before the engine they were started with.
struct WindowRig {
  MeterAudio audio;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  Window* host = nullptr;
  // Not deleted by itself: it is handed host when it is built, and the destructor deletes host
  // alone.
  MacroWindow* w = nullptr;

  using Named = std::vector<std::pair<std::string, std::vector<MacroStep>>>;
  // The probes are registered before a step can name them, and the seeded macros are saved before
  // the window is built, so its first list already shows them and the first macro is selected from
  // the start.
  explicit WindowRig(const Named& macros = Named()) {
    startAutomation(audio);
    // Hands over an empty factory, so that one set by an earlier test does not carry over into
    // this rig.
    setMacroTimerFactory({});
    registerWindowProbes();
    modules.start({{"macros", &initMacros, &shutdownMacros}, {"macros_ui", &initMacrosUi, &shutdownMacrosUi}}, context);
    attach(&engine, &audio);
    Macros& s = Macros::get();
    // create returns the new macro itself, so its steps can be set in the same statement. The ids
    // are not chosen here; tests read them back from the store.
    for (const auto& [name, steps] : macros) s.create(name).steps = steps;
    s.save();
    host = new Window("Macros", 1080, 620, nullptr, true);
    w = new MacroWindow(host);
    host->show();
  }
  // The window goes first, while the macros module it works on is still running.
  ~WindowRig() {
    delete host;
    modules.stop();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Macro& m : Macros::get().macros) out.push_back(m.name);
    return out;
  }
  QString cell(int row, int column) const {
    QTableWidgetItem* item = w->stepTable->item(row, column);
    return item ? item->text() : QString("<none>");
  }
  // Changing the item's text emits the table's itemChanged signal just as a finished edit does,
  // but opens no editor. Pending events run before returning, so the store and a cell the window
  // has rewritten can be read straight away.
  void edit(int row, int column, const QString& text) {
    w->stepTable->item(row, column)->setText(text);
    processPending();
  }
};

// delay is the wait in milliseconds before the step runs; fields not set here keep MacroStep's
// defaults.
MacroStep wstep(const char* fn, double delay, const char* input = "") {
  MacroStep s;
  s.fn = fn;
  s.delay = delay;
  s.input = input;
  return s;
}

// Takes the list from empty through new, rename, duplicate and delete back to empty, so later
// checks depend on the names and the selection left by the earlier ones.
TEST(MacroWindow, ListButtonsNamesAndDelete) {
  WindowRig rig;
  MacroWindow& w = *rig.w;
  EXPECT_EQ(w.statusLabel->text(), "Click New or Record to create a macro");
  EXPECT_FALSE(w.playButton->isEnabled());
  EXPECT_FALSE(w.stopButton->isEnabled());
  EXPECT_FALSE(w.loopBox->isEnabled());
  EXPECT_FALSE(w.stepTable->isEnabled());
  EXPECT_EQ(w.stepInfo->text(), "");
  w.addStep();  // nothing selected: nothing happens
  w.duplicateMacro();
  EXPECT_TRUE(Macros::get().macros.empty());

  w.newMacro();
  ASSERT_EQ(rig.names(), std::vector<std::string>{"Macro 1"});
  EXPECT_EQ(w.macroList->currentRow(), 0);
  EXPECT_TRUE(w.stepTable->isEnabled());
  w.macroList->item(0)->setText("Intro");
  processPending();
  EXPECT_EQ(rig.names()[0], "Intro");
  w.addStep();
  w.loopBox->setChecked(true);
  EXPECT_TRUE(Macros::get().macros[0].loop);
  w.duplicateMacro();
  // Duplicating selects the copy, so Intro has to be chosen again or the copy would be copied.
  // "Intro copy" is taken by then, and the second one gets the counter (2).
  w.macroList->setCurrentRow(0);
  w.duplicateMacro();
  EXPECT_EQ(rig.names(), (std::vector<std::string>{"Intro", "Intro copy", "Intro copy (2)"}));
  // A reference to the store's own list, so the size checked after the first question is the
  // current one and not that of a copy.
  const auto& list = Macros::get().macros;
  // The copy takes over the loop flag and the steps but needs an id of its own, since the window
  // remembers its selection by id.
  EXPECT_NE(list[1].id, list[0].id);
  EXPECT_TRUE(list[2].loop);
  EXPECT_EQ(list[2].steps.size(), 1u);
  EXPECT_EQ(w.macroList->currentRow(), 2);

  // Spaces only keep the old name; a taken name gets a counter.
  w.macroList->item(2)->setText("   ");
  processPending();
  EXPECT_EQ(rig.names()[2], "Intro copy (2)");
  EXPECT_EQ(w.macroList->item(2)->text(), "Intro copy (2)");
  // Names clash whatever their case: INTRO counts as the taken Intro and becomes INTRO (2).
  w.macroList->item(2)->setText("INTRO");
  processPending();
  EXPECT_EQ(rig.names()[2], "INTRO (2)");
  EXPECT_EQ(w.macroList->item(2)->text(), "INTRO (2)");

  {
    // A macro with steps asks first; No keeps it.
    ModalAnswers answers({press("No")});
    // deleteMacro comes back once its question is closed, so the answer is lined up before the
    // call, and the count shows that exactly one question came up.
    w.deleteMacro();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Delete macro INTRO (2)?"));
    EXPECT_EQ(list.size(), 3u);
  }
  {
    ModalAnswers answers({press("Yes")});
    w.deleteMacro();  // the last entry: the new last one is selected
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"Intro", "Intro copy"}));
    EXPECT_EQ(w.macroList->currentRow(), 1);
  }
  // The steps are taken away in the store, behind the window, which is why save and refresh follow
  // before the window is asked to delete.
  Macros::get().macros[1].steps.clear();
  Macros::get().save();
  w.refresh();
  {
    ModalAnswers answers({});
    w.deleteMacro();  // no steps: no question
    EXPECT_EQ(answers.count(), 0);
  }
  // Intro still has the step added near the top, so this deletion asks. With the list empty,
  // selectedId is empty too and the opening hint is back.
  w.macroList->setCurrentRow(0);
  {
    ModalAnswers answers({press("Yes")});
    w.deleteMacro();
  }
  EXPECT_TRUE(Macros::get().macros.empty());
  EXPECT_EQ(w.selectedId, "");
  EXPECT_EQ(w.statusLabel->text(), "Click New or Record to create a macro");
}

// The operator's import of another list replaces the macros while the
// question to delete one is open: the question closes and says so, and
// nothing else is deleted.
TEST(MacroWindow, TheDeleteQuestionClosesWhenItsMacroGoes) {
  // The macro needs a step, because one without steps is deleted without a question.
  MacroStep step;
  step.fn = "Cut";
  WindowRig rig(WindowRig::Named{{"Intro", {step}}});
  MacroWindow& w = *rig.w;
  w.refresh();
  w.macroList->setCurrentRow(0);
  test::clearToasts();
  bool stayed = false;
  {
    // This answer is a function that runs while the question is open. It changes the store in the
    // middle of deleteMacro and does not touch the question, so closing it is left to the code
    // under test.
    ModalAnswers answers({[&](QWidget& modal) {
      const nlohmann::json other = {
          {"macros",
           nlohmann::json::array(
               {{{"name", "Other"}, {"steps", nlohmann::json::array({{{"fn", "Cut"}}})}}})}};
      // The true makes the import replace the list instead of adding to it: one macro comes in,
      // and Intro is gone.
      ASSERT_EQ(macrosImport(other, true, CallOrigin::Local), 1);
      QPointer<QWidget> shown(&modal);
      // Keeps a failing run from hanging: if the question is still visible after 30 s, this notes
      // it in stayed and clicks Yes so that deleteMacro can return. With the modal as its context
      // the timer is dropped when the modal is destroyed, and the QPointer turns null in that
      // case.
      QTimer::singleShot(30000, &modal, [shown, &stayed] {
        if (!shown || !shown->isVisible()) return;
        stayed = true;
        clickModalButton(*shown, "Yes");
      });
    }});
    w.deleteMacro();
    EXPECT_EQ(answers.count(), 1);
  }
  EXPECT_FALSE(stayed);
  EXPECT_EQ(rig.names(), std::vector<std::string>{"Other"});
  EXPECT_TRUE(test::toastTexts().join('\n').contains("Macro Intro is gone already"))
      << test::toastTexts().join('\n').toStdString();
}

// Works on one macro throughout: first the defaults of new steps, then the delay, function,
// parameter and input cells, and last moving, running and removing steps.
TEST(MacroWindow, StepTableEditsAndResolves) {
  WindowRig rig(WindowRig::Named{{"Show", {}}});
  addInput("k1", "Cam");
  addInput("k2", "Logo");
  MacroWindow& w = *rig.w;
  w.addStep();
  ASSERT_EQ(w.stepTable->rowCount(), 1);
  EXPECT_EQ(rig.cell(0, 2), "Cut");
  EXPECT_EQ(rig.cell(0, 1), "0");
  w.addStep();
  ASSERT_EQ(w.stepTable->rowCount(), 2);
  EXPECT_EQ(w.stepTable->currentRow(), 1);
  // The first step added waits 0 ms and the next one 1000 ms, so the line below adds up to 1000
  // ms, shown as 1.0 s.
  EXPECT_EQ(rig.cell(1, 1), "1000");
  EXPECT_EQ(w.stepInfo->text(), "2 steps \u00B7 1.0 s");

  // Refers to the stored steps, so it follows edits, moves and removals. That holds because this
  // test adds no macro, which could move the list's elements.
  const auto& steps = Macros::get().macros[0].steps;
  struct DelayCase {
    const char* typed;
    double stored;
  };
  // Typed delays are stored as whole milliseconds: 1499.5 becomes 1500 and 0.4 becomes 0. A
  // negative one is raised to 0, and spaces around a number are ignored. For abc and inf the
  // stored delay is 0 beforehand and stays 0.
  for (const DelayCase& c : {DelayCase{"1499.5", 1500}, {"-3", 0}, {"abc", 0}, {"0.4", 0}, {"inf", 0},
                             {"1e308", 1e308}, {" 250 ", 250}}) {
    rig.edit(0, 1, c.typed);
    EXPECT_EQ(steps[0].delay, c.stored) << c.typed;
  }
  // Written out, 1e308 has 309 digits, while a signed 64-bit integer ends at 19, so the length
  // alone tells whether the text was made by way of an integer.
  rig.edit(0, 1, "1e308");
  EXPECT_EQ(rig.cell(0, 1).size(), 309);  // the whole number, never a wrapped integer

  // A name typed in another case is stored and shown in the catalog's spelling.
  rig.edit(0, 2, "mwok");
  EXPECT_EQ(steps[0].fn, "MwOk");
  EXPECT_EQ(rig.cell(0, 2), "MwOk");
  // An unknown name is kept in the step and marked, by red text and by column 6, instead of being
  // thrown away. An empty name has its own wording, and a known one takes both marks off again.
  rig.edit(0, 2, "Nope");
  EXPECT_EQ(steps[0].fn, "Nope");
  EXPECT_EQ(rig.cell(0, 6), "Unknown function");
  EXPECT_EQ(w.stepTable->item(0, 2)->foreground().color(), QColor("#B00000"));
  rig.edit(0, 2, "");
  EXPECT_EQ(rig.cell(0, 6), "(no function)");
  rig.edit(0, 2, "MwOk");
  EXPECT_EQ(rig.cell(0, 6), "");
  EXPECT_EQ(w.stepTable->item(0, 2)->foreground().color(), QColor("#000000"));

  struct ParamCase {
    const char* typed;
    const char* shown;
  };
  // The text is read as name=value pairs and written back sorted. Empty pairs and pairs without a
  // name are dropped, as are Input and value, which have columns of their own. Of the two Mix
  // entries the last wins, giving Mix=5. Names differing in case stay apart, with the capital
  // first, so mix=1&Mix=2 becomes Mix=2&mix=1. A bare name gets an empty value.
  for (const ParamCase& c : {ParamCase{"Duration=1000&Mix=1", "Duration=1000&Mix=1"},
                             {"&&Input=3&Mix=4&Mix=5&=x&value=2", "Mix=5"},
                             {"mix=1&Mix=2", "Mix=2&mix=1"},
                             {"Flag", "Flag="}}) {
    rig.edit(0, 5, c.typed);
    EXPECT_EQ(rig.cell(0, 5), c.shown) << c.typed;
  }

  // Inputs are counted from 1 in the order they were added, so 2 is Logo.
  rig.edit(0, 3, "2");
  EXPECT_EQ(rig.cell(0, 6), "Input 2 (Logo)");
  // Logo is removed behind the window, so refresh has to resolve the step afresh: with one input
  // left, number 2 finds nothing.
  Store::get().production.inputs.pop_back();
  w.refresh();
  EXPECT_EQ(rig.cell(0, 6), "Input not found");
  EXPECT_EQ(w.stepTable->item(0, 6)->foreground().color(), QColor("#B00000"));

  // Moving: the first step up and the last down change nothing.
  w.stepTable->selectRow(0);
  w.moveStep(-1);
  EXPECT_EQ(steps[0].fn, "MwOk");
  // The selection goes along with the moved step, so the next call acts on the same step, now in
  // the last row.
  w.moveStep(1);
  EXPECT_EQ(steps[1].fn, "MwOk");
  EXPECT_EQ(w.stepTable->currentRow(), 1);
  w.moveStep(1);
  EXPECT_EQ(steps[1].fn, "MwOk");

  // The step test: failure, then the normal line after 5 s.
  rig.edit(1, 2, "MwFail");
  w.stepTable->selectRow(1);
  // Messages count steps from 1, so row 1 is reported as Step 2.
  w.runStep();
  EXPECT_EQ(w.statusLabel->text(), "Step 2 failed: Input not found");
  // One millisecond past the 5 s for which the result stays up. The clock is virtual, so nothing
  // waits here.
  virtualNow() += 5001;
  w.refresh();
  EXPECT_EQ(w.statusLabel->text(), "");

  w.removeStep();  // the last row: the new last row is selected
  EXPECT_EQ(w.stepTable->currentRow(), 0);
  w.removeStep();
  EXPECT_EQ(w.stepTable->rowCount(), 0);
  EXPECT_EQ(w.stepTable->currentRow(), -1);
  EXPECT_EQ(w.stepInfo->text(), "0 steps \u00B7 0.0 s");
}

// A step's Value its function would refuse when the step runs is refused
// where it is typed, in the function's words, the step kept as it was; a
// function typed over a Value it would refuse is refused the same way.
TEST(MacroWindow, AStepsValueItsFunctionWouldRefuseIsRefusedInTheCell) {
  WindowRig rig(WindowRig::Named{{"Show", {wstep("SetCountdown", 0)}}});
  const auto& steps = Macros::get().macros[0].steps;
  struct Case {
    int column;
    const char* typed;
    const char* refusal;  // nullptr: kept
  };
  // The cases share one step and build on each other. The 1:30 accepted for SetCountdown is still
  // there when SetInputName is typed over it, and NoSuchEffect, which Cut accepts, is what
  // SetTransitionEffect1 then refuses. A single space counts as empty for SetInputName.
  for (const Case& c :
       {Case{4, "abc", "SetCountdown: Value is not a time (hh:mm:ss, mm:ss or seconds): abc"},
        Case{4, "1:30", nullptr}, Case{2, "SetInputName", nullptr},
        Case{4, " ", "SetInputName: Value = the input's new name, which cannot be empty"},
        Case{2, "Cut", nullptr}, Case{4, "NoSuchEffect", nullptr},
        Case{2, "settransitioneffect1",
             "SetTransitionEffect1: Not a transition effect: NoSuchEffect"}}) {
    // A copy taken before the edit, to show that a refusal leaves both function and value as they
    // were.
    const MacroStep before = steps[0];
    test::clearToasts();
    rig.edit(0, c.column, c.typed);
    const std::string at = std::to_string(c.column) + " " + c.typed;
    if (c.refusal) {
      EXPECT_EQ(steps[0].fn, before.fn) << at;
      EXPECT_EQ(steps[0].value, before.value) << at;
      EXPECT_TRUE(test::toastTexts().join('\n').contains(c.refusal))
          << at << ": " << test::toastTexts().join('\n').toStdString();
      // The refused text must also leave the cell, which goes back to what the step holds.
      EXPECT_EQ(rig.cell(0, c.column).toStdString(), c.column == 2 ? before.fn : before.value)
          << at;
    } else {
      // A kept function is stored in the catalog's spelling, hence canonicalFunction; a kept value
      // is stored as typed.
      EXPECT_EQ(c.column == 2 ? steps[0].fn : steps[0].value,
                c.column == 2 ? canonicalFunction(c.typed) : c.typed)
          << at;
    }
  }
}

// A delay typed into the cell's editor that is no number gives way to the
// step's delay, the editor keeping the focus, and the reason is said; a
// readable one is taken.
TEST(MacroWindow, TheDelayCellRefusesWhatIsNoNumber) {
  WindowRig rig(WindowRig::Named{{"Show", {wstep("MwOk", 100)}}});
  MacroWindow& w = *rig.w;
  // The focus widget is looked up in the active window, so the host has to be active before the
  // cell's editor can be found.
  QApplication::setActiveWindow(rig.host);
  ASSERT_EQ(w.stepTable->rowCount(), 1);
  const auto& steps = Macros::get().macros[0].steps;
  w.stepTable->setCurrentCell(0, 1);
  // Opens the real editor, which rig.edit goes around, because this test is about the editor's
  // text and focus.
  w.stepTable->editItem(w.stepTable->item(0, 1));
  QLineEdit* cell = nullptr;
  // The table creates the editor itself, so it is found by way of the focus; isAncestorOf makes
  // sure that the focused line edit belongs to this table.
  ASSERT_TRUE(waitFor([&] {
    cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return cell && w.stepTable->isAncestorOf(cell);
  }));
  // After a refusal the same editor stays open with the step's 100 in it, which is why the loop
  // can go on typing into cell.
  for (const QString& typed :
       {QStringLiteral("abc"), QStringLiteral("1,5 s"), QStringLiteral("inf")}) {
    SCOPED_TRACE(typed.toStdString());
    cell->setText(typed);
    QTest::keyClick(cell, Qt::Key_Return);
    processPending();
    EXPECT_EQ(QApplication::focusWidget(), cell);
    EXPECT_EQ(cell->text(), "100");
    EXPECT_EQ(steps[0].delay, 100);
    EXPECT_TRUE(toastTexts().contains(
        "Invalid delay: type the milliseconds to wait before the step, such as 500"))
        << toastTexts().join(" | ").toStdString();
  }
  cell->setText("250");
  QTest::keyClick(cell, Qt::Key_Return);
  // The text may reach the store after the key press has been handled, so the delay is polled and
  // not read at once. cell is not used again, as an accepted entry closes the editor.
  EXPECT_TRUE(waitFor([&] { return steps[0].delay == 250; }));
  clearToasts();
}

TEST(MacroWindow, RecordPlayStopAndStatus) {
  // The minute before each first step keeps the macros waiting there, so the status lines hold
  // still while they are compared.
  WindowRig rig(WindowRig::Named{{"A", {wstep("MwOk", 60000)}}, {"B", {wstep("MwOk", 60000)}}, {"C", {wstep("MwOk", 60000)}}});
  MacroWindow& w = *rig.w;
  Macros& s = Macros::get();
  EXPECT_EQ(w.selectedId, s.macros[0].id);
  w.play();
  w.refresh();
  EXPECT_EQ(w.statusLabel->text(), "Playing step 1 of 1");
  EXPECT_EQ(w.stepTable->item(0, 0)->text(), "\u25B6 1");
  EXPECT_TRUE(w.playButton->isOn());
  // A step refused while the macro plays on shows beside its progress.
  QString& error = s.runners.at(s.macros[0].id)->error;
  // The error is written straight into the runner of macro A, and the reference is last used
  // before w.stop() ends that playback.
  error = "Step 1 (MwOk): refused";
  w.refresh();
  EXPECT_EQ(w.statusLabel->text(), "Playing step 1 of 1   \u00B7   Step 1 (MwOk): refused");
  error.clear();
  playMacro(s.macros[1].id);
  playMacro(s.macros[2].id);
  w.refresh();
  EXPECT_EQ(w.statusLabel->text(), "Playing step 1 of 1   \u00B7   2 other macros running");
  // Ends the selected macro alone: B and C play on and are still counted.
  w.stop();
  w.refresh();
  EXPECT_EQ(w.statusLabel->text(), "2 other macros running");
  EXPECT_EQ(w.stepTable->item(0, 0)->text(), "1");

  // A macro with steps selected: Record makes a new macro and selects it.
  w.record();
  EXPECT_TRUE(s.recording);
  // The new macro is numbered one higher than the three that were there.
  EXPECT_EQ(s.macros.back().name, "Macro 4");
  EXPECT_EQ(w.selectedId, s.macros.back().id);
  w.refresh();
  EXPECT_EQ(w.recordButton->text(), "\u25A0 Stop Rec");
  EXPECT_TRUE(w.statusLabel->text().startsWith("\u25CF Recording \u2014 0 steps, 0.0 s."));
  {  // the line reads whole at the window's own width, "then Stop." too
    // The geometry below is right only once the pending layout work for the new text has run.
    test::processPending();
    QLabel* line = w.statusLabel;
    // A wrapping label needs its heightForWidth at the present width, a plain one a single line of
    // its font; for the plain one the text's width has to fit as well.
    const int needed =
        line->wordWrap() ? line->heightForWidth(line->width()) : line->fontMetrics().height();
    EXPECT_GE(line->height(), needed);
    EXPECT_TRUE(line->wordWrap() ||
                line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
    // The label's right edge, in the host's coordinates, must lie inside the host, and the host
    // must not have grown to make room for it.
    EXPECT_LE(line->mapTo(rig.host, QPoint(line->width(), 0)).x(), rig.host->width());
    EXPECT_EQ(rig.host->width(), 1080);
  }
  // Stop with another macro selected leaves the recording running.
  w.macroList->setCurrentRow(0);
  w.stop();
  EXPECT_TRUE(s.recording);
  w.refresh();
  EXPECT_TRUE(w.statusLabel->text().startsWith("\u25CF Recording into Macro 4")) << w.statusLabel->text().toStdString();
  // Ends the recording and also B and C, which leaves nothing for the status line to say.
  w.stopAll();
  EXPECT_FALSE(s.recording);
  w.refresh();
  EXPECT_EQ(w.recordButton->text(), "\u25CF Record");
  EXPECT_EQ(w.statusLabel->text(), "");

  // An empty macro selected: Record records into it.
  w.macroList->setCurrentRow(3);
  // Row 3 is Macro 4, which still has no steps, so the recording goes into it and the count stays
  // at 4. Calling record again ends the recording.
  w.record();
  EXPECT_EQ(s.recordingId, s.macros[3].id);
  EXPECT_EQ(s.macros.size(), 4u);
  w.record();
  EXPECT_FALSE(s.recording);
}

// The window's Record is the operator's, whichever remote caller recorded
// last: a remote caller's stop of it is refused, naming the operator, on
// both of its paths (into the empty macro selected, and into a new one).
TEST(MacroWindow, RecordIsTheOperatorsAfterARemoteCallersRecording) {
  WindowRig rig(WindowRig::Named{{"Empty", {}}, {"Full", {wstep("MwOk", 0)}}});
  MacroWindow& w = *rig.w;
  Macros& s = Macros::get();
  // Runs a function as a remote TCP caller, with TurnsOf naming the caller for the length of the
  // call. An empty result means the call went through; a refusal comes back as the exception's
  // text.
  const auto remote = [&](const std::string& fn, const std::string& value = {}) {
    const TurnsOf turns("10.0.0.1");
    try {
      return rig.engine.functions().execute(makeCall(fn, "", value), CallOrigin::Tcp);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const std::string byOperator =
      "is being recorded by the operator: a caller stops only its own recording";
  // Row 0 is the empty macro, which is recorded into directly; row 1 has a step, so record makes a
  // new macro.
  for (const int row : {0, 1}) {
    SCOPED_TRACE(row);
    ASSERT_EQ(remote("MacroRecordStart", "Theirs"), "");
    ASSERT_EQ(s.recordingCaller, "10.0.0.1");
    ASSERT_EQ(remote("MacroRecordStop"), "");
    w.macroList->setCurrentRow(row);
    w.record();
    ASSERT_TRUE(s.recording);
    // An empty caller means the operator. The remote recording before it left a caller's name
    // here, so this shows that record replaces that name.
    EXPECT_EQ(s.recordingCaller, "");
    EXPECT_NE(remote("MacroRecordStop").find(byOperator), std::string::npos);
    EXPECT_TRUE(s.recording);
    w.record();
    EXPECT_FALSE(s.recording);
  }
}

TEST(MacroWindow, ImportAndExportFiles) {
  WindowRig rig(WindowRig::Named{{"Show", {wstep("MwOk", 250.7)}}});
  MacroWindow& w = *rig.w;
  // The cell cuts 250.7 down to 250, while the stored delay keeps its fraction, as the exported
  // text below shows.
  EXPECT_EQ(rig.cell(0, 1), "250");
  QTemporaryDir dir;
  const QString out = dir.filePath("m.json");
  ASSERT_TRUE(w.exportFile(out));
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.startsWith("{\n  \"Brivane\": \"macros\""));
  EXPECT_TRUE(text.contains("250.7"));
  file.close();

  clearToasts();
  // This import adds to the list: Show is taken, so the incoming macro becomes Show (2).
  w.importFile(out);
  EXPECT_EQ(toastTexts(), QStringList({"Imported 1 macro"}));
  EXPECT_EQ(rig.names(), (std::vector<std::string>{"Show", "Show (2)"}));
  EXPECT_EQ(w.macroList->count(), 2);

  QFile two(dir.filePath("two.json"));
  ASSERT_TRUE(two.open(QIODevice::WriteOnly));
  // A bare array is accepted as well as the exported object. Show and Show (2) are taken, so the
  // first becomes Show (3), and the nameless one is called Macro 4 as the fourth in the list.
  two.write(R"([{"name":"Show","steps":[]},{"name":"","steps":[]}])");
  two.close();
  clearToasts();
  w.importFile(two.fileName());
  EXPECT_EQ(toastTexts(), QStringList({"Imported 2 macros"}));
  EXPECT_EQ(rig.names(), (std::vector<std::string>{"Show", "Show (2)", "Show (3)", "Macro 4"}));

  struct BadFile {
    QString path;
    const char* shown;
  };
  const QString fifo = dir.filePath("pipe.json");
  // Nothing writes into this pipe, and a plain open for reading would wait for a writer.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QFile notJson(dir.filePath("bad.json"));
  ASSERT_TRUE(notJson.open(QIODevice::WriteOnly));
  notJson.write("{\"macros\": [");
  notJson.close();
  QFile wrongShape(dir.filePath("shape.json"));
  ASSERT_TRUE(wrongShape.open(QIODevice::WriteOnly));
  // Valid JSON of the wrong shape: macros is an object here where an array is expected.
  wrongShape.write("{\"macros\": {}}");
  wrongShape.close();
  // A path that cannot be read and a text that cannot be understood get different messages.
  // Whatever the reason, the four macros stay as they are.
  for (const BadFile& c :
       {BadFile{fifo, "Unable to read "},
        {dir.filePath("missing.json"), "Unable to read "},
        {dir.path(), "Unable to read "},
        {notJson.fileName(),
         "Import failed: bad.json is not a macros file. The text is not valid JSON: it ends "
         "before the document does (line 1)"},
        {wrongShape.fileName(), "Import failed: Not a Brivane macros file"}}) {
    ModalAnswers answers({closeIt()});
    w.importFile(c.path);  // a FIFO is refused before it is opened: no hang
    ASSERT_EQ(answers.count(), 1) << c.path.toStdString();
    EXPECT_TRUE(answers.seen[0].contains(c.shown)) << answers.seen[0].toStdString();
    EXPECT_EQ(rig.names().size(), 4u);
  }
  {
    // A folder that does not exist: the failed write is reported, no file.
    ModalAnswers answers({closeIt()});
    EXPECT_FALSE(w.exportFile(dir.filePath("none/m.json")));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Unable to write "));
  }
}

}  // namespace
}  // namespace brv::test
