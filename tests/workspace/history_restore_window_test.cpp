// A Preset History restore as the operator clicks it (a row, Restore, Yes)
// while the show runs: a looping play list steps, a rundown runs (or is
// loaded and not started), an overlay is on air and the Rundown, PlayList
// and Preset History windows show the show. The version list is listed
// anew while the question is open, as the timed autosave makes it do on
// air. The program lives through it, and what the question says is what
// the restore does.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/edit_authors.h"
#include "app/open_undo.h"
#include "app/presets.h"
#include "app/show_replace_words.h"
#include "app/wayback/history.h"
#include "engine/engine_clock.h"
#include "engine/switching/switcher.h"
#include "show/playlist/playlist_module.h"
#include "show/playlist/playlist_runner.h"
#include "show/playlist/ui/playlist_ui_module.h"
#include "show/playlist/ui/playlist_window.h"
#include "show/rundown/rundown.h"
#include "show/rundown/ui/rundown_window.h"
#include "show/show_module.h"
#include "show/ui/show_ui_module.h"
#include "test_support.h"
#include "ui/kit/kit_module.h"
#include "ui/kit/preset_actions.h"
#include "ui/ui_kit_support.h"
#include "workspace/history/history_module.h"
#include "workspace/history/ui/history_dialog.h"
#include "workspace/history/ui/history_ui_module.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

// The play list's step timer, fired by the test.
class RestoreStepTimer : public FrameTimer {
 public:
  void start(int) override { active = true; }
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  void fire() {
    active = false;
    onTimeout();
  }
  bool active = false;
};

std::vector<Module> onAirModules() {
  return {{"workspace_history",
           [](ModuleContext& c) {
             history::useWriter(makeInlineWriter());
             history::init(c);
           },
           &history::shutdown},
          {"workspace_history_ui", &history::initUi, &history::shutdownUi},
          {"playlist", &playlist::init, &playlist::shutdown},
          {"playlist_ui", &playlist::initUi, &playlist::shutdownUi},
          {"show", &show::init, &show::shutdown},
          {"show_ui", &show::initUi, &show::shutdownUi},
          {"uikit", &uikit::init, &uikit::shutdown}};
}

struct RestoreThroughTheWindow : ::testing::Test {
  test::WorkspaceFixture f{onAirModules()};
  RestoreStepTimer* step = nullptr;

  void SetUp() override {
    auto timer = std::make_unique<RestoreStepTimer>();
    step = timer.get();
    playlist::PlayListRunner::get().setTimer(std::move(timer));
    for (const auto& [key, title] : {std::pair{"r", "Red"}, std::pair{"g", "Green"},
                                     std::pair{"b", "Blue"}, std::pair{"w", "White"}})
      test::wsInput(key, title);
    Store::get().production.active = "r";
    f.run("PresetSnapshot", {{"Value", "none"}});
    show::Rundown::get().edit([](show::RundownData& d) {
      for (const char* name : {"Intro", "Interview", "Close"}) {
        show::Segment s;
        s.name = name;
        s.duration = 60;
        d.segments.push_back(s);
      }
    });
    ProductionState& p = Store::get().production;
    p.playLists.assign(1, PlayList{});
    p.playLists[0].loop = true;
    p.playLists[0].items = {{"r", 4000}, {"g", 4000}, {"b", 4000}};
    p.overlays[0].input = "w";
    f.run("PresetSnapshot", {{"Value", "all"}});
  }
  void TearDown() override {
    for (QWidget* w : {static_cast<QWidget*>(show::rundownWindow()),
                       static_cast<QWidget*>(playlist::playListWindow()), presetHistoryWindow()})
      delete w;
    playlist::PlayListRunner& runner = playlist::PlayListRunner::get();
    runner.stop();
    runner.setTimer(makeQtFrameTimer(&runner));
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      f.clock->advance(20);
      f.engine->frameLoop().frame(f.engine->now());
    }
  }
  // The version written with `note`.
  static Version byNote(const QString& note) {
    for (Version v : listVersions())
      if (readVersion(v) && v.note == note) return v;
    ADD_FAILURE() << "no version " << note.toStdString();
    return {};
  }
  // Clicks the version with `note` in the Preset History, then Restore;
  // while the question is open the play list steps, frames go by, the
  // preview changes (on air, each step's transition leaves the program it
  // took off there), a version comes in (the window lists it anew) and,
  // when `movesOn`, the rundown goes on to its next segment, before Yes.
  // The questions asked, in order.
  QStringList restore(const QString& note, bool movesOn) {
    openPresetHistory();
    QWidget* w = presetHistoryWindow();
    auto* table = w->findChild<QTableWidget*>();
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 3)->text() == note) row = r;
    EXPECT_GE(row, 0) << note.toStdString();
    table->selectRow(row);
    const int listed = table->rowCount();
    const auto whileAsked = [&](QWidget&) {
      step->fire();
      frames(10);
      f.run("PreviewInput", {{"Input", "b"}});
      f.run("PresetSnapshot", {{"Value", "while asked"}});
      if (movesOn) f.run("RundownNext");
      EXPECT_TRUE(test::waitFor([&] { return table->rowCount() > listed; }));
    };
    test::ModalAnswers answers({test::then(whileAsked, "Yes"), test::press("Yes")});
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "Restore") b->click();
    return answers.seen;
  }
};

TEST_F(RestoreThroughTheWindow, TheQuestionSaysWhatTheRestoreDoesToWhatIsOnAir) {
  const ProductionState& p = Store::get().production;
  show::Rundown& rundown = show::Rundown::get();
  playlist::PlayListRunner& runner = playlist::PlayListRunner::get();
  struct Case {
    const char* version;
    bool rundownStarted;
    bool movesOn;                // the rundown goes on while the question is open
    std::vector<QString> said;   // as the operator last reads it
    QString passing;             // the play list's step under way, as last read
    std::function<void()> done;  // checks, after the play list's next step
  } cases[] = {
      {"none",
       true,
       true,
       {"The running play list stops at its next step: this version's play list has no entries.",
        "The running rundown (3/3 Close) stops and is replaced by none: its 3 segments go.",
        "Overlay 1 (White) goes off the air.", "The preview (Blue) is emptied."},
       "The transition under way (Fade from Green to Blue) is cut short.",
       [&] {
         EXPECT_TRUE(rundown.data.segments.empty());
         EXPECT_FALSE(rundown.started);
         EXPECT_FALSE(p.outputStatus.playList) << "the play list stopped at its next step";
         EXPECT_EQ(p.overlays[0].phase, "off");
         EXPECT_EQ(show::rundownWindow()->table->rowCount(), 0);
         EXPECT_EQ(playlist::playListWindow()->entries->count(), 0);
       }},
      {"all",
       true,
       false,
       {"The running rundown stops (2/3 Interview).", "Overlay 1 (White) goes off the air."},
       "The transition under way (Fade from Red to Green) is cut short.",
       [&] {
         EXPECT_EQ(rundown.data.segments.size(), 3u);
         EXPECT_FALSE(rundown.started);
         EXPECT_TRUE(p.outputStatus.playList) << "the play list goes on with the version's";
         EXPECT_EQ(runner.currentIndex, 0);
         EXPECT_EQ(p.overlays[0].phase, "off");
         EXPECT_EQ(show::rundownWindow()->table->rowCount(), 3);
         EXPECT_EQ(playlist::playListWindow()->entries->count(), 3);
       }},
      {"none",
       false,
       false,
       {"The running play list stops at its next step: this version's play list has no entries.",
        "The loaded rundown (3 segments, not started) is replaced by none: its 3 segments go.",
        "Overlay 1 (White) goes off the air."},
       "The transition under way (Fade from Red to Green) is cut short.",
       [&] {
         EXPECT_TRUE(rundown.data.segments.empty());
         EXPECT_FALSE(p.outputStatus.playList);
         EXPECT_EQ(show::rundownWindow()->table->rowCount(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.rundownStarted ? " started" : " loaded"));
    // The show as it stood at the second version, put on air.
    f.run("StopPlayList");
    historyStore()->restoreNow(byNote("all"));
    ASSERT_EQ(rundown.data.segments.size(), 3u);
    f.run("StartPlayList");
    step->fire();
    f.run("OverlayInput1In", {{"Input", "w"}});
    if (c.rundownStarted) {
      f.run("RundownStart");
      f.run("RundownNext");
    }
    show::openRundown();
    playlist::openPlayList();
    frames(5);  // the overlay fades in, the play list's transition runs
    ASSERT_TRUE(p.outputStatus.playList);

    const QStringList asked = restore(c.version, c.movesOn);
    // Asked again only when what the restore stops or replaces changed
    // while the question was open, not for the play list's steps or the
    // preview alone.
    ASSERT_EQ(asked.size(), c.movesOn ? 2 : 1) << asked.join("\n---\n").toStdString();
    // The box's text, as the operator last read it: all it says and no more.
    QString question = asked.back().section(" | ", -1);
    if (c.movesOn) {
      EXPECT_TRUE(question.endsWith(
          "\n\nAsked again: the show on air changed while the question was open."));
      question = question.section("\n\nAsked again:", 0, 0);
    }
    QStringList lines = {"Replace the current production with this version?",
                         "The current production is saved as a version first."};
    lines.append(QStringList(c.said.begin(), c.said.end()));
    // What passes by itself stands before the preview's line.
    lines.insert(lines.size() - (lines.back().startsWith("The preview") ? 1 : 0), c.passing);
    EXPECT_EQ(question.toStdString(), lines.join('\n').toStdString());
    frames(50);
    step->fire();
    frames(50);
    test::processPending();
    c.done();
  }
}

// The operator's Open through the file dialog and the operator's Undo of a
// remote caller's open, while the rundown runs and the play list loops: the
// question names what they stop, No keeps the show on air, and what the
// question said is what happens.
TEST_F(RestoreThroughTheWindow, AnOpenAndAnUndoOfARemoteOpenSayWhatTheyStop) {
  const ProductionState& p = Store::get().production;
  show::Rundown& rundown = show::Rundown::get();
  QTemporaryDir shows;
  Store::get().settings.web.remoteFolders = {shows.path().toStdString()};
  historyStore()->restoreNow(byNote("all"));
  const QString file = shows.filePath("theirs.brvp");
  Presets::get().save(file);
  test::processPending();
  const auto onAir = [&] {
    f.run("StopPlayList");
    historyStore()->restoreNow(byNote("all"));
    f.run("StartPlayList");
    step->fire();
    f.run("OverlayInput1In", {{"Input", "w"}});
    f.run("RundownStart");
    f.run("RundownNext");
    frames(5);
    ASSERT_TRUE(rundown.running);
    ASSERT_TRUE(p.outputStatus.playList);
  };
  const QStringList stops = {
      "The running play list goes on at its next step with the preset's play list, and stops "
      "there if it has none.",
      "The running rundown (2/3 Interview) stops and gives way to the preset's.",
      "Overlay 1 (White) gives way to the preset's overlays.",
      "The transition under way (Fade from Red to Green) is cut short."};

  // The show has unsaved changes: the save question says what the open
  // stops; Cancel keeps it running.
  onAir();
  ASSERT_TRUE(p.unsaved);
  {
    test::ModalAnswers answers({test::press("Cancel")});
    presetOpen();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.seen[0].section(" | ", 1, 1),
              "Do you wish to save changes to the current preset?\n" +
                  QString::fromStdString(p.presetName) +
                  "\n\nOpen a preset in place of the show on air:\n" + stops.join('\n'));
    EXPECT_TRUE(rundown.running);
  }
  {
    test::ModalAnswers answers({test::press("Discard changes"), test::fileAnswer(file)});
    presetOpen();
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(p.presetPath, file.toStdString());
    EXPECT_FALSE(rundown.started) << "the running rundown stopped";
    EXPECT_EQ(rundown.data.segments.size(), 3u) << "and gave way to the preset's";
    EXPECT_EQ(p.overlays[0].phase, "off");
  }
  // Nothing unsaved: a question of its own, whose No opens nothing.
  onAir();
  Store::get().production.unsaved = false;
  {
    test::ModalAnswers answers({test::press("No")});
    presetOpen();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.seen[0].section(" | ", 1, 1).toStdString(),
              ("Open a preset in place of the show on air?\n" + stops.join('\n')).toStdString());
    EXPECT_TRUE(rundown.running);
  }

  // A remote caller opens the file; its rundown is started; the operator's
  // Undo asks first, naming the running rundown.
  Engine& engine = *f.engine;
  Presets::EngineLink link;
  link.addHandler = [&engine](Presets::EngineLink::Handler handler) {
    engine.functions().addCallHook(std::move(handler));
  };
  link.tryExecute = [&engine](const FunctionCall& call, std::string* error) {
    return engine.functions().tryExecute(call, error);
  };
  link.remoteCall = [&engine] { return engine.functions().origin() == CallOrigin::Remote; };
  link.callOrigin = [&engine] { return engine.functions().origin(); };
  Presets::get().init(link);
  setRemoteEditing([&engine] { return engine.functions().origin().remote(); });
  const auto resetPresets = qScopeGuard([] {
    setRemoteEditing({});
    Presets::get().init();
    forgetOpens();
  });
  onAir();
  f.engine->functions().execute(test::wsCall("OpenPreset", {{"Value", file.toStdString()}}),
                                CallOrigin::Tcp);
  ASSERT_TRUE(canUndoOpen());
  f.run("RundownStart");
  f.run("RundownNext");
  ASSERT_TRUE(rundown.running);
  const QString lead = QString::fromStdString("Bring back \"" + undoOpenName() +
                                              "\", the show a remote caller's open replaced?");
  {
    test::ModalAnswers answers({test::press("No")});
    f.run("Undo");
    ASSERT_EQ(answers.count(), 1);
    const QString asked = answers.seen[0].section(" | ", 1, 1);
    EXPECT_TRUE(asked.startsWith(lead + "\n")) << asked.toStdString();
    EXPECT_TRUE(
        asked.contains("\nThe running rundown (2/3 Interview) stops and is replaced by "
                       "that show's (3 segments).\n"))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains("\nOverlay 1 comes on with White.")) << asked.toStdString();
    EXPECT_TRUE(rundown.running) << "No keeps the show on air";
    EXPECT_TRUE(canUndoOpen());
  }
  {
    test::ModalAnswers answers({test::press("Yes")});
    f.run("Undo");
    ASSERT_EQ(answers.count(), 1);
    EXPECT_FALSE(rundown.started) << "the running rundown stopped, as the question said";
    EXPECT_EQ(rundown.data.segments.size(), 3u);
    EXPECT_EQ(p.overlays[0].input, "w");
    EXPECT_NE(p.overlays[0].phase, "off") << "overlay 1 came on with White";
    EXPECT_FALSE(canUndoOpen());
  }
}

// The show changes while the Open, New and Undo questions are open (a
// remote caller moves the rundown on or stops it): Yes asks again in the
// words that now hold, and the second Yes is what happens. New names what
// its blank show holds and the transition under way.
TEST_F(RestoreThroughTheWindow, AQuestionWhoseShowChangesWhileItIsOpenIsAskedAgain) {
  const ProductionState& p = Store::get().production;
  show::Rundown& rundown = show::Rundown::get();
  QTemporaryDir shows;
  Store::get().settings.web.remoteFolders = {shows.path().toStdString()};
  historyStore()->restoreNow(byNote("all"));
  const QString file = shows.filePath("theirs.brvp");
  Presets::get().save(file);
  test::processPending();
  const auto onAir = [&] {
    f.run("StopPlayList");
    historyStore()->restoreNow(byNote("all"));
    f.run("StartPlayList");
    step->fire();
    f.run("RundownStart");
    f.run("RundownNext");
    frames(5);
    Store::get().production.unsaved = false;
    ASSERT_TRUE(rundown.running);
  };
  const auto remote = [&](const char* function, std::map<std::string, std::string> params = {}) {
    return [this, function, params](QWidget&) {
      f.engine->functions().execute(test::wsCall(function, params), CallOrigin::Tcp);
      test::processPending();
    };
  };
  const QString again = QString::fromUtf8(kAskedAgain);
  const auto text = [](const QString& seen) { return seen.section(" | ", 1, 1); };

  // Open: the rundown moves on to 3/3 while the question says 2/3.
  onAir();
  {
    test::ModalAnswers answers({test::then(remote("RundownNext"), "Yes"), test::press("No")});
    presetOpen();
    ASSERT_EQ(answers.count(), 2) << answers.seen.join("\n---\n").toStdString();
    EXPECT_TRUE(text(answers.seen[0]).contains("The running rundown (2/3 Interview) stops"));
    EXPECT_TRUE(text(answers.seen[1]).contains("The running rundown (3/3 Close) stops"))
        << text(answers.seen[1]).toStdString();
    EXPECT_TRUE(text(answers.seen[1]).endsWith(again));
    EXPECT_TRUE(rundown.running) << "No to the question asked again keeps the show";
    EXPECT_NE(p.presetPath, file.toStdString());
  }
  // The same change under the save question: the Yes/No question follows it
  // in the words that now hold.
  onAir();
  Store::get().production.unsaved = true;
  {
    test::ModalAnswers answers({test::then(remote("RundownNext"), "Discard changes"),
                                test::press("Yes"), test::fileAnswer(file)});
    presetOpen();
    ASSERT_EQ(answers.count(), 3) << answers.seen.join("\n---\n").toStdString();
    EXPECT_TRUE(text(answers.seen[1]).startsWith("Open a preset in place of the show on air?\n"));
    EXPECT_TRUE(text(answers.seen[1]).contains("(3/3 Close)"));
    EXPECT_TRUE(text(answers.seen[1]).endsWith(again));
    EXPECT_EQ(p.presetPath, file.toStdString());
  }
  // What does not change asks once: a file handed to the application.
  onAir();
  {
    test::ModalAnswers answers({test::then(remote("PreviewInput", {{"Input", "b"}}), "No")});
    presetOpenAsk(file);
    EXPECT_EQ(answers.count(), 1) << answers.seen.join("\n---\n").toStdString();
  }

  // New: its blank show has no play list entries and no rundown, and the
  // play list's step is under way.
  onAir();
  ASSERT_NE(f.engine->switcher().transitionOf(kMainMix), nullptr);
  {
    test::ModalAnswers answers({test::press("No")});
    presetNew();
    ASSERT_EQ(answers.count(), 1);
    const QString asked = text(answers.seen[0]);
    EXPECT_TRUE(asked.contains(
        "\nThe running play list stops at its next step: the new preset's play list has no "
        "entries.\n"))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains("\nThe transition under way (Fade from Red to Green) is cut short."))
        << asked.toStdString();
    EXPECT_FALSE(asked.contains("if it has none")) << asked.toStdString();
  }

  // Undo of a remote open: a remote caller stops the rundown while the
  // question names it running.
  Engine& engine = *f.engine;
  Presets::EngineLink link;
  link.addHandler = [&engine](Presets::EngineLink::Handler handler) {
    engine.functions().addCallHook(std::move(handler));
  };
  link.tryExecute = [&engine](const FunctionCall& call, std::string* error) {
    return engine.functions().tryExecute(call, error);
  };
  link.remoteCall = [&engine] { return engine.functions().origin() == CallOrigin::Remote; };
  link.callOrigin = [&engine] { return engine.functions().origin(); };
  Presets::get().init(link);
  setRemoteEditing([&engine] { return engine.functions().origin().remote(); });
  const auto resetPresets = qScopeGuard([] {
    setRemoteEditing({});
    Presets::get().init();
    forgetOpens();
  });
  onAir();
  f.engine->functions().execute(test::wsCall("OpenPreset", {{"Value", file.toStdString()}}),
                                CallOrigin::Tcp);
  ASSERT_TRUE(canUndoOpen());
  f.run("RundownStart");
  f.run("RundownNext");
  {
    test::ModalAnswers answers({test::then(remote("RundownNext"), "Yes"), test::press("Yes")});
    f.run("Undo");
    ASSERT_EQ(answers.count(), 2) << answers.seen.join("\n---\n").toStdString();
    EXPECT_TRUE(text(answers.seen[0]).contains("(2/3 Interview)"));
    EXPECT_TRUE(text(answers.seen[1]).contains("(3/3 Close)"))
        << text(answers.seen[1]).toStdString();
    EXPECT_TRUE(text(answers.seen[1]).endsWith(again));
    EXPECT_FALSE(canUndoOpen()) << "the second Yes brought the show back";
  }
}

}  // namespace
