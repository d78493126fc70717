// Playback control on stored inputs and their live sources: the refusal to
// pause live inputs, the unsaved mark, restart, item selection with its
// wrap, virtual copies and the functions that call them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "engine/playback/playback.h"
#include "frame_fixture.h"
#include "path_flipper.h"
#include "state/api_error.h"
#include "state/list_limits.h"

namespace brv {
namespace {

using test::addInput;

// Drives playback on stored inputs, either straight through the Playback object or by function
// name, then reads back what changed. Inputs are added to the store first, and start() follows;
// after it a test reaches an input's fake source with fake(key). Checks compare three things: the
// input's state in the store, the calls the fake source logged, and the production's unsaved mark.
// Settings of a fake, such as its item count or duration, therefore come after start(), while
// factory.live is filled before it.
class PlaybackTest : public test::EngineFrameTest {
 protected:
  Playback& playback() { return engine->playback(); }
  // Runs a named function; "" or the error text.
  std::string run(const std::string& fn, const std::string& input, const std::string& value = {}) {
    // The text starts empty and the result of tryExecute is dropped, so "" covers both a call that
    // was done and one that found nothing to do, such as ListRemove on an input with no list.
    std::string error;
    engine->functions().tryExecute(makeCall(fn, input, value), &error);
    return error;
  }
  // Clears the mark directly, with no file written, so a mark seen later comes from what ran after
  // this call.
  void saved() { store().production.unsaved = false; }
};

TEST_F(PlaybackTest, LiveInputsRefusePause) {
  const char* types[] = {"NDI", "OMT", "Camera", "Syphon", "Desktop", "AudioInput", "Stream", "Browser", "VideoCall"};
  for (const char* type : types) addInput(std::string("k") + type, type, type).state = "Running";
  addInput("deck", "Deck", "Video").state = "Running";
  // "deck" has the type Video, which can be paused elsewhere; here its source is what makes it
  // live, so the refusal has to look at more than the type.
  factory.live = {"deck"};
  start();
  for (const char* type : types) {
    playback().pause(std::string("k") + type);
    EXPECT_EQ(input(std::string("k") + type).state, "Running") << type;
    // A type without a fake source is judged by its state alone; where there is one, an empty log
    // shows that the pause did not reach it either.
    if (test::FakeSource* s = fake(std::string("k") + type)) {
      EXPECT_TRUE(s->log.empty()) << type;
    }
  }
  playback().pause("deck");
  EXPECT_EQ(input("deck").state, "Running");
  EXPECT_TRUE(fake("deck")->log.empty());
}

// A function called on an input of a kind it does not act on changes
// nothing, and its answer says so in the place of "Completed"; the same
// call on an input it acts on is done as before.
TEST_F(PlaybackTest, CallsOnAnInputOfAnotherKindSayThatNothingChanged) {
  addInput("c", "Colour", "Colour");
  addInput("v", "V", "Video");
  start();
  // The answer names the input by number and title, so the expected text is built from the number
  // the store gave it.
  const std::string colour = "Input " + std::to_string(input("c").number) + " (Colour)";
  const std::pair<const char*, const char*> cases[] = {
      {"Play", " does not play"},         {"SetRate", " does not play"},
      {"MarkIn", " does not play"},       {"NextItem", " has no items"},
      {"ListRemoveAll", " has no items"}, {"SelectIndex", " has no items or title presets"},
  };
  // Taken after start() and compared once after all the calls, so a single store change by any of
  // them would show.
  const std::uint64_t before = store().changeCount();
  for (const auto& [fn, why] : cases) {
    EXPECT_EQ(engine->functions().execute(makeCall(fn, "c", "2")),
              "Nothing changed: " + colour + why)
        << fn;
    EXPECT_TRUE(engine->functions().nothingMatched()) << fn;
  }
  EXPECT_EQ(store().changeCount(), before);
  EXPECT_DOUBLE_EQ(input("c").rate, 1.0);
  // The same function that was turned down for the colour input now acts, which also clears the
  // nothingMatched() left true by the loop.
  EXPECT_EQ(engine->functions().execute(makeCall("SetRate", "v", "0.5")), "");
  EXPECT_FALSE(engine->functions().nothingMatched());
  EXPECT_DOUBLE_EQ(input("v").rate, 0.5);
  // Taking out an overlay that shows nothing is of the same kind.
  EXPECT_EQ(engine->functions().execute(makeCall("OverlayInput1Out")),
            "Nothing changed: Overlay 1 shows no input");
  EXPECT_EQ(engine->functions().execute(makeCall("OverlayInputAllOff")),
            "Nothing changed: no overlay shows an input");
  EXPECT_TRUE(engine->functions().nothingMatched());
}

TEST_F(PlaybackTest, OnlyLoopRateAndItemSelectionMarkUnsaved) {
  addInput("v", "V", "Video");
  start();
  struct Case {
    const char* what;
    std::function<void(Playback&)> op;
    bool unsaved;
  };
  // The order matters for the last check: restart follows seek, so the position of 1000 must be
  // back at 0 at the end.
  const Case cases[] = {
      {"play", [](Playback& p) { p.play("v"); }, false},
      {"pause", [](Playback& p) { p.pause("v"); }, false},
      {"seek", [](Playback& p) { p.seek("v", 1000); }, false},
      {"restart", [](Playback& p) { p.restart("v"); }, false},
      {"loop", [](Playback& p) { p.setLoop("v", true); }, true},
      {"rate", [](Playback& p) { p.setRate("v", 2); }, true},
      {"select", [](Playback& p) { p.selectIndex("v", 1); }, true},
  };
  for (const Case& c : cases) {
    // Without this, the mark set by "loop" would still stand when "rate" and "select" are judged,
    // and they would pass without setting it.
    saved();
    c.op(playback());
    EXPECT_EQ(production().unsaved, c.unsaved) << c.what;
  }
  EXPECT_TRUE(fake("v")->loop);
  EXPECT_EQ(fake("v")->rate, 2);
  EXPECT_EQ(input("v").position, 0);  // the restart after the seek
}

TEST_F(PlaybackTest, RestartGoesToTheInMarkAndLeavesCompleted) {
  struct Case {
    const char* type;
    double markIn;
    const char* state;
    double position;
    const char* stateAfter;
    std::vector<std::string> log;
  };
  // A mark of -1 means no in mark, so restart goes to 0. In the first row the position moves from
  // 7000 to 2500 and Completed becomes Paused, as a finished input is not set running by a
  // restart; the Running row stays Running. Photos also select their first item before the source
  // restarts.
  const Case cases[] = {
      {"Video", 2500, "Completed", 2500, "Paused", {"restart"}},
      {"Video", -1, "Completed", 0, "Paused", {"restart"}},
      {"Video", 100, "Running", 100, "Running", {"restart"}},
      {"Photos", -1, "Paused", 0, "Paused", {"select 0", "restart"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    InputState& in = addInput("i" + std::to_string(n++), "I", c.type);
    in.markIn = c.markIn;
    in.state = c.state;
    // Differs from every expected position, so an input that restart left alone would fail.
    in.position = 7000;
  }
  start();
  // Counting again from 0 over the same table gives each case the key it was added under.
  n = 0;
  for (const Case& c : cases) {
    const std::string key = "i" + std::to_string(n++);
    fake(key)->items = 3;
    // Makes the fake agree with the stored state before the restart, since the two are set
    // separately.
    fake(key)->isPlaying = std::string(c.state) == "Running";
    // The first source went on from the held position, as those of an
    // opened production do; only what restart asks is compared.
    fake(key)->log.clear();
    playback().restart(key);
    EXPECT_EQ(input(key).position, c.position) << key;
    EXPECT_EQ(input(key).state, c.stateAfter) << key;
    EXPECT_EQ(fake(key)->log, c.log) << key;
  }
}

TEST_F(PlaybackTest, SelectIndexWrapsOnlyWithASource) {
  addInput("list", "List", "List");
  addInput("mix", "Mix", "Mix");  // no source of its own
  start();
  // The wrap uses the source's item count: with 5 items, 5 becomes 0 and 7 becomes 2. A plain C++
  // remainder of -1 by 5 is -1, so the row for -1 holds the extra step that brings it to 4.
  fake("list")->items = 5;
  const std::pair<int, int> wraps[] = {{5, 0}, {-1, 4}, {7, 2}, {3, 3}};
  for (auto [given, selected] : wraps) {
    playback().selectIndex("list", given);
    EXPECT_EQ(input("list").selectedIndex, selected) << given;
    EXPECT_EQ(fake("list")->log.back(), "select " + std::to_string(selected)) << given;
  }
  // Starts on the last of five items, so the next step crosses the end (4 to 0) and the one after
  // crosses the start (0 to 4).
  playback().selectIndex("list", 4);
  playback().nextItem("list");
  EXPECT_EQ(input("list").selectedIndex, 0);
  playback().previousItem("list");
  EXPECT_EQ(input("list").selectedIndex, 4);
  // With no source there is no count to wrap by, so the index is stored as given, even a negative
  // one.
  playback().selectIndex("mix", 7);
  EXPECT_EQ(input("mix").selectedIndex, 7);
  playback().selectIndex("mix", -3);
  EXPECT_EQ(input("mix").selectedIndex, -3);
}

TEST_F(PlaybackTest, VirtualCopiesActOnTheirOriginOneStep) {
  addInput("a", "A", "Video").state = "Running";
  addInput("v", "V", "Video").virtualOf = "a";
  input("v").state = "Paused";
  // Copies naming each other: one step of redirection, no recursion.
  addInput("x", "X", "Video").virtualOf = "y";
  addInput("y", "Y", "Video").virtualOf = "x";
  start();
  // Read after start(), so a play that the Running origin may have had while starting is not
  // counted.
  const int plays = fake("a")->plays;
  // The copy's own state decides: it reads "Paused", so it plays its origin.
  playback().playPause("v");
  EXPECT_EQ(fake("a")->plays, plays + 1);
  EXPECT_EQ(input("a").state, "Running");
  EXPECT_EQ(input("v").state, "Paused");
  // The loop setting lands on the origin alone; the copy's own field keeps its value.
  playback().setLoop("v", true);
  EXPECT_TRUE(input("a").loop);
  EXPECT_FALSE(input("v").loop);
  // "x" passes the call to "y", and "y" acts itself although it names "x" in turn. Following the
  // names further would go round without end.
  playback().play("x");
  EXPECT_EQ(input("y").state, "Running");
  EXPECT_NE(input("x").state, "Running");
}

TEST_F(PlaybackTest, SetPositionAndSetRate) {
  addInput("v", "V", "Video");
  addInput("live", "Live", "Video");
  start();
  struct Case {
    const char* fn;
    const char* value;
    double duration;
    double expected;
  };
  // Positions count from 10000: "+5000" gives 15000, "-20000" would give -10000 and stops at 0,
  // and "90000" stops at the duration of 60000. A duration of 0 sets no upper limit, so 90000
  // stands. A rate of 0 is raised to 0.05, an empty one means 1, and a comma is read as a decimal
  // point.
  const Case cases[] = {
      {"SetPosition", "+5000", 60000, 15000},
      {"SetPosition", "90000", 60000, 60000},
      {"SetPosition", "-20000", 60000, 0},
      {"SetPosition", "90000", 0, 90000},
      {"SetRate", "0", 0, 0.05},
      {"SetRate", "", 0, 1},
      {"SetRate", "0.5", 0, 0.5},
      {"SetRate", "2,5", 0, 2.5},
  };
  for (const Case& c : cases) {
    // Set anew for each case, because the signed values move from the current position and would
    // otherwise build on the case before.
    input("v").position = 10000;
    input("v").duration = c.duration;
    fake("v")->durationMs = c.duration;
    fake("v")->positionMs = 10000;
    EXPECT_EQ(run(c.fn, "v", c.value), "") << c.fn << " " << c.value;
    const double got = std::string(c.fn) == "SetPosition" ? input("v").position : input("v").rate;
    EXPECT_DOUBLE_EQ(got, c.expected) << c.fn << " " << c.value;
  }
}

TEST_F(PlaybackTest, SelectIndexFunction) {
  addInput("list", "List", "List");
  start();
  fake("list")->items = 10;
  // The function counts from 1, the stored index from 0: "3" gives 2, and "2,9" is cut to 2 and
  // gives 1. Values below 1 give the first item; they do not wrap to the end as a negative index
  // passed to selectIndex() does.
  const std::pair<const char*, int> cases[] = {{"", 0}, {"0", 0}, {"1", 0}, {"-3", 0}, {"3", 2}, {"2,9", 1}};
  for (auto [value, index] : cases) {
    EXPECT_EQ(run("SelectIndex", "list", value), "");
    EXPECT_EQ(input("list").selectedIndex, index) << value;
  }
  // A paused list only selects; a playing one plays on.
  const int plays = fake("list")->plays;
  run("SelectIndex", "list", "2");
  EXPECT_EQ(fake("list")->plays, plays);
  input("list").state = "Running";
  // Item 2 is already selected, and the playing list is still told to play.
  run("SelectIndex", "list", "2");
  EXPECT_EQ(fake("list")->plays, plays + 1);
}

TEST_F(PlaybackTest, SelectIndexOnATitleAppliesThePreset) {
  InputState& title = addInput("t", "T", "GT");
  title.gt = TitleState();
  title.gt->fields = {TitleField{}, TitleField{}};
  title.gt->fields[0].name = "Name";
  title.gt->fields[0].value = "old";
  title.gt->fields[1].name = "Role";
  title.gt->fields[1].value = "old role";
  // The second preset fills both fields; the third cannot be parsed, for the case where a preset
  // is selected but has nothing to apply.
  title.gt->presets = {R"({"Name":"First"})", R"({"Name":"Second","Role":"Host"})", "not json"};
  start();
  run("SelectIndex", "t", "2");
  EXPECT_EQ(input("t").gt->selectedPreset, 1);
  EXPECT_EQ(input("t").gt->fields[0].value, "Second");
  EXPECT_EQ(input("t").gt->fields[1].value, "Host");
  // Past the three presets the selection is still stored, as 9 - 1 = 8, while the fields keep what
  // the second preset gave them.
  run("SelectIndex", "t", "9");
  EXPECT_EQ(input("t").gt->selectedPreset, 8);
  EXPECT_EQ(input("t").gt->fields[0].value, "Second");
  run("SelectIndex", "t", "3");
  EXPECT_EQ(input("t").gt->selectedPreset, 2);
  EXPECT_EQ(input("t").gt->fields[0].value, "Second");
}

TEST_F(PlaybackTest, ListFunctions) {
  addInput("v", "V", "Video");
  start();
  EXPECT_EQ(run("ListRemove", "v", "1"), "");  // no list: nothing
  // The input has no list yet, so the first ListAdd also creates it, with autoPlayNext on.
  for (const char* path : {"/m/a.mp4", "/m/b.mp4", "/m/c.mp4", "/m/d.mp4"}) run("ListAdd", "v", path);
  ASSERT_TRUE(input("v").list);
  EXPECT_TRUE(input("v").list->autoPlayNext);
  EXPECT_TRUE(input("v").list->items[0].enabled);
  auto paths = [&] {
    std::string all;
    // Character 3 of "/m/a.mp4" is the letter, so the whole order reads as one short string.
    for (const ListItem& item : input("v").list->items) all += item.path.substr(3, 1);
    return all;
  };
  EXPECT_EQ(paths(), "abcd");
  // "2,5" is cut to 2 and takes out "b". Further down, "0" and "9" match no item and remove
  // nothing, while an empty value counts as 1 and removes the first.
  run("ListRemove", "v", "2,5");
  EXPECT_EQ(paths(), "acd");
  run("ListRemove", "v", "0");
  EXPECT_EQ(paths(), "acd");
  run("ListRemove", "v", "9");
  EXPECT_EQ(paths(), "acd");
  run("ListRemove", "v", "");
  EXPECT_EQ(paths(), "cd");
  run("ListShuffle", "v");
  EXPECT_TRUE(input("v").list->shuffle);
  run("ListRemoveAll", "v");
  EXPECT_EQ(paths(), "");
  run("MarkIn", "v");
  run("MarkReset", "v");
  EXPECT_EQ(input("v").markIn, -1);
  EXPECT_EQ(input("v").markOut, -1);
  run("AutoPlayOff", "v");
  run("AutoRestartOn", "v");
  EXPECT_FALSE(input("v").autoPlay);
  EXPECT_TRUE(input("v").autoRestart);
  saved();
  // A name of nothing or of blanks is refused, and the input keeps its own.
  for (const char* blank : {"", " \t "})
    EXPECT_EQ(run("SetInputName", "v", blank),
              "Value = the input's new name, which cannot be empty");
  EXPECT_EQ(input("v").title, "V");
  EXPECT_FALSE(production().unsaved);
  run("SetInputName", "v", " Clip ");
  EXPECT_EQ(input("v").title, "Clip");
  EXPECT_TRUE(production().unsaved);
}

TEST_F(PlaybackTest, ListAddStopsAtTheListCap) {
  ListItem item;
  item.path = "/m/a.mp4";
  // One item below the cap, so the next add is the last that fits and the one after it is refused.
  addInput("v", "V", "List").list = ListState{std::vector<ListItem>(kMaxListItems - 1, item)};
  start();
  EXPECT_EQ(run("ListAdd", "v", "/m/last.mp4"), "");
  // Clears the mark left by the accepted add, so the check below sees whether the refused one sets
  // it.
  saved();
  EXPECT_EQ(run("ListAdd", "v", "/m/more.mp4"), "Too many list items: a list holds at most 10000");
  ASSERT_EQ(input("v").list->items.size(), kMaxListItems);
  EXPECT_EQ(input("v").list->items.back().path, "/m/last.mp4");
  EXPECT_FALSE(production().unsaved);
  run("ListRemove", "v", "1");
  EXPECT_EQ(run("ListAdd", "v", "/m/again.mp4"), "");
  EXPECT_EQ(input("v").list->items.back().path, "/m/again.mp4");
}

TEST_F(PlaybackTest, SetDynamicInputStoresTheKeyOrClears) {
  addInput("a", "A");
  addInput("b", "B");
  addInput("c", "C");
  start();
  saved();
  // The 2 in the name is slot 1 of the array. The value "3" finds the third input and its key "c"
  // is stored, not the number; with an empty value the input argument is used instead, as "B"
  // gives "b" next.
  EXPECT_EQ(run("SetDynamicInput2", "", "3"), "");
  EXPECT_EQ(production().dynamic.input[1], std::optional<std::string>("c"));
  EXPECT_EQ(run("SetDynamicInput2", "B", ""), "");
  EXPECT_EQ(production().dynamic.input[1], std::optional<std::string>("b"));
  EXPECT_EQ(run("SetDynamicInput2", "", "nobody"), "");
  EXPECT_EQ(production().dynamic.input[1], std::nullopt);
  // The unknown name has already emptied the slot, so it is filled again to show that an empty
  // call clears it too.
  run("SetDynamicInput2", "", "3");
  EXPECT_EQ(run("SetDynamicInput2", "", ""), "");
  EXPECT_EQ(production().dynamic.input[1], std::nullopt);
  EXPECT_EQ(run("SetDynamicValue4", "", "hello"), "");
  EXPECT_EQ(production().dynamic.value[3], "hello");
  EXPECT_FALSE(production().unsaved);
}

TEST_F(PlaybackTest, LivePlayPauseHoldsALiveSourceAndPlaysMedia) {
  addInput("cam", "Cam", "Camera").state = "Running";
  addInput("clip", "Clip", "Video").state = "Paused";
  factory.live = {"cam"};
  start();
  saved();
  // Unlike pause(), which leaves live inputs running, this sets the source's hold flag and the
  // state to Paused; the second call undoes both.
  run("LivePlayPause", "cam");
  EXPECT_TRUE(fake("cam")->hold.load());
  EXPECT_EQ(input("cam").state, "Paused");
  run("LivePlayPause", "cam");
  EXPECT_FALSE(fake("cam")->hold.load());
  EXPECT_EQ(input("cam").state, "Running");
  EXPECT_FALSE(production().unsaved);
  run("LivePlayPause", "clip");
  EXPECT_EQ(input("clip").state, "Running");
  run("LivePlayPause", "clip");
  EXPECT_EQ(input("clip").state, "Paused");
}

TEST_F(PlaybackTest, ListExportWritesOnlyBelowTheDocumentsFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Qt finds the documents folder on Linux from these variables and from user-dirs.dirs in the
  // config folder. All three are set so that it resolves inside the temporary home and not to the
  // folder of whoever runs the test.
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  InputState& list = addInput("l", "So/ngs", "List");
  list.list = ListState();
  list.list->items = {{"/m/a.mp4", true, std::nullopt}, {"/m/b.mp4", false, std::string("B")},
                      {"/m/c.mp4", true, std::nullopt}};
  addInput("v", "V", "Video");
  start();
  const QString docs = home.path() + "/Documents/Brivane";
  EXPECT_EQ(run("ListExport", "l"), "");
  // The slash in the title becomes an underscore, so a title cannot name a subfolder. The disabled
  // "b" is left out of the written list.
  QFile written(docs + "/So_ngs.m3u");
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().toStdString(), "#EXTM3U\n/m/a.mp4\n/m/c.mp4\n");
  EXPECT_EQ(run("ListExport", "l", "sub/x.m3u8"), "");
  EXPECT_TRUE(QFile::exists(docs + "/sub/x.m3u8"));
  // A remote caller's export under the input's name, twice over the
  // operator's file, leaves the operator's bytes in its copy.
  ASSERT_TRUE(test::writeFile(docs + "/So_ngs.m3u", "the operator's"));
  // The first export copies the operator's file to .bak; the second finds the caller's own export
  // in place and makes no further copy, so .2.bak must not appear.
  for (int i = 0; i < 2; ++i) {
    std::string error;
    engine->functions().tryExecute(makeCall("ListExport", "l", ""), &error, CallOrigin::Tcp);
    EXPECT_EQ(error, "");
  }
  EXPECT_EQ(test::readFile(docs + "/So_ngs.m3u.bak"), "the operator's");
  EXPECT_FALSE(QFile::exists(docs + "/So_ngs.m3u.2.bak"));
  // Where no copy can be made (every copy name is taken), nothing is written.
  ASSERT_TRUE(test::writeFile(docs + "/So_ngs.m3u", "the operator's again"));
  // The plain .bak name is already taken by the copy above, so filling 2 to 1000 leaves no free
  // name.
  for (int n = 2; n <= 1000; ++n)
    ASSERT_TRUE(test::writeFile(docs + "/So_ngs.m3u." + QString::number(n) + ".bak", ""));
  {
    std::string error;
    engine->functions().tryExecute(makeCall("ListExport", "l", ""), &error, CallOrigin::Tcp);
    EXPECT_EQ(error, "Unable to write " + (docs + "/So_ngs.m3u").toStdString());
  }
  EXPECT_EQ(test::readFile(docs + "/So_ngs.m3u"), "the operator's again");
  EXPECT_EQ(run("ListExport", "v"), "Not a List input");

  // A link inside the presets folder that leads out to the home folder, for the two "out/" cases
  // below.
  ASSERT_TRUE(QFile::link(home.path(), docs + "/out"));
  struct Refused {
    std::string value;
    QString mustNotExist;
  };
  // In the "out/deep" case the folder itself is checked, as creating it before the refusal would
  // already reach outside. The last case stays inside and is refused for its extension.
  const Refused refused[] = {
      {"../../x.m3u", home.path() + "/x.m3u"},
      {"out/y.m3u", home.path() + "/y.m3u"},
      {"out/deep/y.m3u", home.path() + "/deep"},
      {(home.path() + "/z.m3u").toStdString(), home.path() + "/z.m3u"},
      {"notes.txt", docs + "/notes.txt"},
  };
  for (const Refused& r : refused) {
    const std::string error = run("ListExport", "l", r.value);
    // rfind with a start of 0 can match at the beginning alone, so this tests the prefix and
    // leaves the path after it open.
    EXPECT_EQ(error.rfind("Unable to write ", 0), 0u) << r.value << ": " << error;
    EXPECT_FALSE(QFileInfo::exists(r.mustNotExist)) << r.value;
  }
}

// The export is made where its checks judged: while a local program swaps
// a folder of the presets folder for a link to a folder outside, no export
// lands outside.
TEST_F(PlaybackTest, ListExportNeverLandsWhereASwappedFolderLinkLeads) {
  QTemporaryDir home, outside;
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  InputState& list = addInput("l", "Songs", "List");
  list.list = ListState();
  list.list->items = {{"/m/a.mp4", true, std::nullopt}};
  start();
  const QString docs = home.path() + "/Documents/Brivane";
  ASSERT_TRUE(QDir().mkpath(docs));
  int exported = 0;
  {
    // Lives in this inner block, so the swapping object is gone before the folders are judged.
    test::PathFlipper flip(test::PathFlipper::Kind::Folder, docs + "/deck", {}, outside.path());
    // The checks and the open are close together: many exports find the
    // folder changing between them.
    for (int i = 0; flip.more(i, 5000, 100, exported > 0); ++i) {
      // The operator's export is held to the presets folder as well.
      std::string error;
      // Adds 1 for each export that succeeds. A refusal is an accepted result here, since the link
      // may be in place at that moment.
      exported += engine->functions().tryExecute(makeCall("ListExport", "l", "deck/y.m3u"), &error,
                                                 i % 2 ? CallOrigin::Tcp : CallOrigin::Local);
    }
  }
  // If every export were refused, the empty outside folder would prove nothing, so at least one
  // has to succeed.
  EXPECT_GT(exported, 0);
  EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace brv
