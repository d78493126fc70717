// The preset actions, the quit confirmation and files handed to the
// application, answered through the modal hook.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/presets.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "test_support.h"
#include "ui/kit/open_files.h"
#include "ui/kit/preset_actions.h"
#include "ui_kit_support.h"

namespace brv::test {
namespace {

// Runs the preset actions on the application's shared store and Presets object, with files in a
// temporary folder. Dialogs are answered by a ModalAnswers list, in the order they open, and
// count() tells how many were answered.
class PresetActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Redirected before anything below initialises the presets, so the last preset is kept in the
    // temporary folder.
    Paths::setDataDirOverride(dir.filePath("data"));
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    store.setSettingsSaveDelayMs(0);
    // An hour each, so no autosave comes in the middle of a test. A test that needs the last
    // preset on disk writes it with flushLast().
    Presets::get().setAutosaveIntervals(3600000, 3600000);
    Presets::get().init();
    // The store is shared by the tests of a process, so production and settings are put back to
    // their defaults here.
    store.production = ProductionState();
    store.settings = AppSettings();
    clearToasts();
  }
  void TearDown() override {
    // The runners set by tests capture local variables by reference, which are gone by now.
    setFileFunctionRunner({});
    clearToasts();
  }

  // A saved preset named `name` with one input, then a clean production.
  QString savedPreset(const QString& name) {
    store.production = ProductionState();
    InputState in;
    in.key = "k1";
    in.title = "From File";
    store.production.inputs.push_back(in);
    const QString path = dir.filePath(name);
    Presets::get().save(path);
    // Emptied again after saving, so that an input or a name found later can only have come from
    // opening the file.
    store.production = ProductionState();
    return path;
  }
  // The true argument makes the change count as unsaved work; the tests that only switch an output
  // on pass false. Sets a name but no path, so a first save has to ask for a file.
  void makeUnsaved() {
    store.update([](ProductionState& p) { p.presetName = "Show"; }, true);
    processPending();
  }

  QTemporaryDir dir;
  Store& store = Store::get();
};

TEST_F(PresetActionsTest, OpeningAHandedOverPresetAsksFirstAndCancelKeepsTheWork) {
  const QString preset = savedPreset("other.brvp");
  makeUnsaved();
  // Writes the unsaved work to the last preset now. The check at the end reads this file to see
  // that offering another preset did not overwrite it.
  Presets::get().flushLast();
  const QString last = Presets::get().lastPresetPath();
  ModalAnswers answers({press("Cancel")});
  // The preset counts as handled as soon as it is accepted, although it is neither asked about nor
  // opened yet.
  EXPECT_EQ(openFiles({preset}), 1);
  EXPECT_EQ(answers.count(), 0);  // the question comes on the next turn
  processPending();
  ASSERT_EQ(answers.count(), 1);
  EXPECT_TRUE(answers.seen[0].contains("Do you wish to save changes to the current preset?\nShow"));
  EXPECT_TRUE(store.production.unsaved);
  EXPECT_EQ(store.production.presetName, "Show");
  // The offered file has one input, so an empty list shows that it was not loaded.
  EXPECT_TRUE(store.production.inputs.empty());
  // The Last Preset holds the unsaved work, not the file that was offered.
  const ProductionState onDisk = Presets::deserialise(readFile(last).toStdString());
  EXPECT_EQ(onDisk.presetName, "Show");
  EXPECT_TRUE(onDisk.inputs.empty());
}

TEST_F(PresetActionsTest, DiscardOpensAndSaveWithoutAPathAsksForOne) {
  const QString preset = savedPreset("other.brvp");
  makeUnsaved();
  {
    // Save finds no path and opens the file dialog, the second answer. Leaving that without a name
    // also gives up the opening, so the unsaved show stays.
    ModalAnswers answers({press("Save"), fileAnswer("")});  // Save As cancelled
    presetOpenAsk(preset);
    EXPECT_EQ(answers.count(), 2);
    EXPECT_EQ(store.production.presetName, "Show");
  }
  {
    ModalAnswers answers({press("Discard changes")});
    presetOpenAsk(preset);
    // The preset was saved without a name of its own: the name comes from the file, other.brvp.
    EXPECT_EQ(store.production.presetName, "other");
    ASSERT_EQ(store.production.inputs.size(), 1u);
    EXPECT_FALSE(store.production.unsaved);
  }
}

TEST_F(PresetActionsTest, SaveAsAddsTheExtensionAndSaveReusesThePath) {
  makeUnsaved();
  const QString typed = dir.filePath("typed");
  ModalAnswers answers({fileAnswer(typed)});
  presetSave(false);
  EXPECT_TRUE(QFile::exists(typed + ".brvp"));
  EXPECT_EQ(toastTexts(), QStringList({"Preset saved"}));
  EXPECT_FALSE(store.production.unsaved);
  makeUnsaved();
  presetSave(false);  // has a path now: no dialog
  // Still the one dialog of the first save. The change in between set the name again but left the
  // path alone.
  EXPECT_EQ(answers.count(), 1);
  EXPECT_FALSE(store.production.unsaved);
}

// An account without a Documents folder: Save As makes it and opens there
// with the show's name proposed, not in the working directory.
TEST_F(PresetActionsTest, SaveAsOnAHomeWithoutDocumentsMakesItAndOpensThere) {
  // Both are read before they are changed, as the Documents folder is looked up from them and they
  // belong to the whole process.
  const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
  const QString home = dir.filePath("home");
  ASSERT_TRUE(QDir().mkpath(home + "/.config"));  // no user-dirs.dirs: Documents is ~/Documents
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
  makeUnsaved();
  QString shownFolder, shownName;
  {
    // Notes what the dialog proposes and then rejects it, so nothing is saved. The values are
    // compared later, once the environment is restored.
    ModalAnswers answers({[&](QWidget& modal) {
      auto* dialog = qobject_cast<QFileDialog*>(&modal);
      ASSERT_NE(dialog, nullptr);
      shownFolder = dialog->directory().absolutePath();
      const QStringList files = dialog->selectedFiles();
      shownName = files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
      dialog->reject();
    }});
    presetSave(true);
    EXPECT_EQ(answers.count(), 1);
  }
  qputenv("HOME", savedHome);
  // A null array means the variable was not set at all; writing it back would leave it set but
  // empty.
  if (savedConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", savedConfig);
  EXPECT_TRUE(QFileInfo(home + "/Documents").isDir());
  EXPECT_EQ(shownFolder.toStdString(), (home + "/Documents").toStdString());
  EXPECT_EQ(shownName.toStdString(), "Show.brvp");
}

TEST_F(PresetActionsTest, LastPresetWithoutAFileToasts) {
  // Makes sure there is no file, whatever the set-up left behind.
  QFile::remove(Presets::get().lastPresetPath());
  presetLast();
  EXPECT_EQ(toastTexts(), QStringList({"No last preset yet"}));
}

TEST_F(PresetActionsTest, NewWithAVerticalFormatSetsTheCanvasAndTheGuide) {
  // Builds an answer that picks a row by its exact label and then presses OK. A label that is not
  // in the list gives index -1, which selects nothing.
  const auto chooseRow = [](const QString& label) {
    return then(
        [label](QWidget& modal) {
          auto* combo = modal.findChild<QComboBox*>();
          combo->setCurrentIndex(combo->findText(label));
        },
        "OK");
  };
  {
    ModalAnswers answers({chooseRow("Vertical HD 25 (1080x1920 portion)")});
    presetNew();
    ASSERT_EQ(answers.count(), 1);
  }
  // The canvas stays landscape: 1920 high and 3412 wide, close to 16:9 (1920 x 16 / 9 = 3413.3).
  // The upright 1080x1920 portion is what the safe area guide marks in it.
  EXPECT_EQ(store.settings.display.outputSize, "3412x1920");
  EXPECT_EQ(store.settings.display.frameRate, "PAL 25p");
  EXPECT_EQ(store.production.ui.safeArea, "Vertical 9:16");
  EXPECT_FALSE(store.production.unsaved);
  {
    // This row names the current format, so it is found only if the first round really set it.
    // Keeping the format still makes a new production, whose guide is back at None.
    ModalAnswers answers({chooseRow("Keep the current format (3412x1920 PAL 25p)")});
    presetNew();
  }
  EXPECT_EQ(store.settings.display.outputSize, "3412x1920");
  EXPECT_EQ(store.production.ui.safeArea, "None");
  EXPECT_EQ(presetFormats().size(), 18u);
}

TEST_F(PresetActionsTest, ConfirmQuitAsksOncePerTurn) {
  store.settings.options.confirmExit = true;
  {
    ModalAnswers answers({press("No")});
    EXPECT_FALSE(confirmQuit());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.seen[0], "Brivane | Are you sure you wish to close Brivane?");
  }
  {
    // Two answers are ready, but the second call in the same turn returns the first one's yes
    // without a dialog. After the event loop has run, the question is asked again and uses the
    // second.
    ModalAnswers answers({press("Yes"), press("Yes")});
    EXPECT_TRUE(confirmQuit());
    EXPECT_TRUE(confirmQuit());
    EXPECT_EQ(answers.count(), 1);
    processPending();
    EXPECT_TRUE(confirmQuit());
    EXPECT_EQ(answers.count(), 2);
    // Lets the remembered yes lapse, so the next block starts without it.
    processPending();
  }
  store.settings.options.confirmExit = false;
  {
    ModalAnswers answers({});
    EXPECT_TRUE(confirmQuit());
    EXPECT_EQ(answers.count(), 0);
    processPending();
  }
  // With the confirmation switched off, a running output is still asked about. The unsaved work
  // adds the save question after it, and cancelling that one stops the quitting.
  store.production.outputStatus.streaming[3] = true;
  makeUnsaved();
  {
    ModalAnswers answers({press("Yes"), press("Cancel")});
    EXPECT_FALSE(confirmQuit());
    ASSERT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.seen[0].contains("Recording / streaming is in progress. Quit Brivane?"));
  }
}

// The quit question says what holds while it is open: a controller that
// stops the stream meanwhile leaves a question that says nothing runs, one
// that starts a recording while the plain question is open is asked about.
TEST_F(PresetActionsTest, TheQuitQuestionFollowsWhatRunsWhileItIsOpen) {
  // Passed with false, so the production does not count as unsaved and no save question follows
  // the one tested here.
  store.update([](ProductionState& p) { p.outputStatus.streaming[1] = true; }, false);
  processPending();
  QString shown;
  {
    ModalAnswers answers({[&](QWidget& modal) {
      // Changes the state from inside the open question, then runs the event loop so that the
      // dialog can take the change in before its text is read.
      store.update([](ProductionState& p) { p.outputStatus.streaming[1] = false; }, false);
      processPending();
      shown = qobject_cast<QMessageBox*>(&modal)->text();
      clickModalButton(modal, "Yes");
    }});
    EXPECT_TRUE(confirmQuit());
    EXPECT_EQ(answers.count(), 1);
  }
  EXPECT_EQ(shown, "Nothing is recorded or streamed any more. Quit Brivane?");
  // Ends the turn in which the yes above is remembered; otherwise the next confirmQuit() would
  // return it without asking.
  processPending();
  store.settings.options.confirmExit = true;
  {
    // The yes answers a question that no longer holds once the recording has started, so it is not
    // taken as consent: a second question follows, and its No decides.
    ModalAnswers answers({[&](QWidget& modal) {
                            store.update(
                                [](ProductionState& p) { p.outputStatus.recording = true; }, false);
                            processPending();
                            clickModalButton(modal, "Yes");
                          },
                          press("No")});
    EXPECT_FALSE(confirmQuit());
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.seen[0], "Brivane | Are you sure you wish to close Brivane?");
    EXPECT_TRUE(answers.seen[1].endsWith("Recording / streaming is in progress. Quit Brivane?"))
        << answers.seen[1].toStdString();
  }
}

// Changes remote callers made since the operator's save are not in the file
// the title names: quitting asks the save question, whichever door they
// came by, also when one came while the save was being written.
TEST_F(PresetActionsTest, QuittingAfterRemoteChangesSinceTheSaveAsksTheSaveQuestion) {
  Engine engine;
  // Tells the store's side whether the change being made comes from a remote caller, judged by the
  // origin of the function the engine is running.
  setRemoteEditing([&engine] { return engine.functions().origin().remote(); });
  // The function above refers to the local engine. The guard is declared after it and so runs
  // before the engine is destroyed, also when an ASSERT leaves the test early.
  const auto reset = qScopeGuard([] { setRemoteEditing({}); });
  InputSource none;
  engine.inputList().add("Colour", none, "Camera");
  engine.inputList().add("Colour", none, "Slides");
  store.settings.options.confirmExit = true;
  const QString path = dir.filePath("show.brvp");
  for (const CallOrigin origin : {CallOrigin::Tcp, CallOrigin::Http, CallOrigin::Osc}) {
    SCOPED_TRACE(origin.label());
    // Starts each round with work of the operator's own, which the save below then covers.
    store.update([](ProductionState& p) { p.presetName = "Show"; }, true);
    if (origin == CallOrigin::Osc) {
      // The save is being written when the caller's change comes.
      Presets::get().save(path);
      // The event loop has not run since the save, so its completion is handled after these
      // changes. That completion must not mark them as saved.
      engine.functions().execute(makeCall("PreviewInput", "2", ""), origin);
      engine.functions().execute(makeCall("Cut", "", ""), origin);
    } else {
      Presets::get().save(path);
      processPending();
      // Proves the save is finished and the production clean, so the unsaved state below can only
      // come from the remote calls.
      ASSERT_FALSE(store.production.unsaved);
      engine.functions().execute(makeCall("PreviewInput", "2", ""), origin);
      engine.functions().execute(makeCall("Cut", "", ""), origin);
    }
    processPending();
    ASSERT_EQ(store.production.presetPath, path.toStdString());
    EXPECT_TRUE(store.production.unsaved);
    // One answer is enough: the save question takes the place of the plain confirmation, although
    // that is switched on.
    ModalAnswers answers({press("Cancel")});
    EXPECT_FALSE(confirmQuit());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Do you wish to save changes to the current preset?"))
        << answers.seen[0].toStdString();
  }
}

TEST_F(PresetActionsTest, OpenFilesSortsPresetsMediaAndFailures) {
  // A folder with a film's extension: it must be taken as a folder of photos, not by its name.
  QDir(dir.path()).mkpath("folder x.mov");
  for (const char* name : {"CLIP.MOV", "archive.tar.gz", "deck.key", "song.aiff", "bad.png"})
    writeFile(dir.filePath(name), "x");
  const QString preset = savedPreset("show.BRVP");
  std::vector<std::string> values;
  // Stands in for the engine: it notes the value of each AddInput call and fails for one file, to
  // show that the files after it are still added.
  setFileFunctionRunner([&](const FunctionCall& call) {
    EXPECT_EQ(call.function(), "AddInput");
    values.push_back(call.value());
    if (call.value().find("bad.png") != std::string::npos) throw std::runtime_error("broken");
  });
  ModalAnswers answers({press("OK")});
  const int handled =
      openFiles({dir.filePath("CLIP.MOV"), dir.filePath("missing.mp4"), dir.filePath("bad.png"),
                 dir.filePath("archive.tar.gz"), dir.filePath("folder x.mov"), preset,
                 dir.filePath("deck.key"), dir.filePath("song.aiff")});
  // Eight paths are offered and three do not count: the missing file, the one that fails and the
  // unsupported archive. The preset counts although it opens later.
  EXPECT_EQ(handled, 5);
  const auto full = [&](const char* name) { return dir.filePath(name).toStdString(); };
  // The values follow the order of the paths. The failing picture is listed because it reached the
  // runner; the missing file and the archive never did.
  EXPECT_EQ(values, (std::vector<std::string>{
                        "Video|" + full("CLIP.MOV"), "Image|" + full("bad.png"),
                        "Photos|" + full("folder x.mov"), "PowerPoint|" + full("deck.key"),
                        "AudioFile|" + full("song.aiff")}));
  ASSERT_EQ(answers.count(), 1);
  EXPECT_TRUE(answers.seen[0].contains("Unable to add bad.png: broken"));
  EXPECT_EQ(toastTexts(), QStringList({"Unsupported file: archive.tar.gz"}));
  // The preset opens afterwards (nothing unsaved: no question).
  processPending();
  // The extension is recognised in capitals too, and is cut from the name.
  EXPECT_EQ(store.production.presetName, "show");
}

TEST_F(PresetActionsTest, SecondOfThreeFailingCountsTwo) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) writeFile(dir.filePath(name), "x");
  int calls = 0;
  // Fails on the second call only, so a result of 2 shows that the third file was still tried.
  setFileFunctionRunner([&](const FunctionCall&) {
    if (++calls == 2) throw std::runtime_error("no");
  });
  ModalAnswers answers({press("OK")});
  EXPECT_EQ(openFiles({dir.filePath("a.mp4"), dir.filePath("b.mp4"), dir.filePath("c.mp4")}), 2);
  EXPECT_EQ(answers.count(), 1);
}

}  // namespace
}  // namespace brv::test
