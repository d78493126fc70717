/*
 * Checks that the store counts changes, sends its signals and finds inputs as its callers expect.
 * The tests work on the one Store that Store::get() returns, so counters are compared with values
 * read at the start of a test, and a test that needs certain inputs assigns its own list first.
 * Changes made in one turn of the event loop are gathered into a single changed signal sent in a
 * later turn, so a test runs the pending events before it reads what arrived. The settingsChanged
 * signal comes within the call itself, while the settings file is written later.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/paths.h"
#include "app/store.h"
#include "test_support.h"

using namespace brv;

namespace {

InputState makeInput(std::string key, int number, std::string title) {
  InputState in;
  in.key = std::move(key);
  in.number = number;
  in.title = std::move(title);
  return in;
}

// The folder and the counter are new for each test, while the store outlives them all.
struct StoreFixture : ::testing::Test {
  QTemporaryDir dir;
  Store& store = Store::get();
  int changes = 0;
  QMetaObject::Connection conn;
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    // Delivers notices left by an earlier test before the counter is connected; run after the
    // connect, they would be counted in this test's changes.
    brv::test::processPending();
    conn = QObject::connect(&store, &Store::changed, [this] { ++changes; });
  }
  // The connected lambda holds this fixture's address and the store lives on, so a connection left
  // in place would write to a destroyed object at the next notice.
  void TearDown() override { QObject::disconnect(conn); }
};

}  // namespace

TEST_F(StoreFixture, UpdatesInOneTurnGiveOneChanged) {
  const auto count0 = store.changeCount();
  const auto rev0 = store.editRevision();
  store.update([](ProductionState& p) { p.presetName = "a"; }, true);
  store.update([](ProductionState& p) { p.presetName = "b"; }, false);
  store.update([](ProductionState& p) { p.presetName = "c"; }, true);
  EXPECT_EQ(changes, 0) << "changed is announced on the next turn, not at once";
  EXPECT_EQ(store.changeCount() - count0, 3u);
  // The last argument of update decides whether it counts as an edit: all three calls move
  // changeCount, but only the two passing true move editRevision.
  EXPECT_EQ(store.editRevision() - rev0, 2u);
  EXPECT_TRUE(store.production.unsaved);
  brv::test::processPending();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(store.production.presetName, "c");
}

TEST_F(StoreFixture, ListenerUpdateGivesOneLaterChanged) {
  bool updatedFromListener = false;
  auto c = QObject::connect(&store, &Store::changed, [&] {
    // Without this flag each notice would cause another update and so another notice, without end.
    if (!updatedFromListener) {
      updatedFromListener = true;
      store.update([](ProductionState& p) { p.presetName = "listener"; }, false);
    }
  });
  store.touch();
  brv::test::processPending();
  brv::test::waitFor([&] { return changes >= 2; }, 20000);
  // One more pass gives an unwanted third notice the chance to arrive, so the exact count below
  // catches too many as well as too few.
  brv::test::processPending();
  EXPECT_EQ(changes, 2);
  QObject::disconnect(c);
}

TEST_F(StoreFixture, ThrowingOrEmptyChangeSkipsBookkeeping) {
  const auto count0 = store.changeCount();
  const auto rev0 = store.editRevision();
  // The braces make an empty std::function, and calling that throws std::bad_function_call.
  EXPECT_THROW(store.update({}, true), std::bad_function_call);
  EXPECT_THROW(store.update(
                   [](ProductionState& p) {
                     p.presetName = "half";
                     throw std::runtime_error("x");
                   },
                   true),
               std::runtime_error);
  EXPECT_EQ(store.production.presetName, "half") << "what was changed before the throw stays";
  EXPECT_EQ(store.changeCount(), count0);
  EXPECT_EQ(store.editRevision(), rev0);
  brv::test::processPending();
  EXPECT_EQ(changes, 0);
}

TEST_F(StoreFixture, SettingsSignalAtOnceAndSaveOnceAfterBurst) {
  int settingsSignals = 0;
  auto c = QObject::connect(&store, &Store::settingsChanged, [&] { ++settingsSignals; });
  const QString file = Paths::settingsFile();
  // A save an earlier test's change scheduled (its timer run by SetUp) may
  // still be with the writer: written after the file is removed, it would
  // be taken for this burst's.
  store.saveSettingsNow();
  QFile::remove(file);
  const auto count0 = store.changeCount();
  for (int i = 0; i < 10; ++i) {
    // Each round replaces the list with one entry, "0" up to "9", so only the last round's value
    // may be in the file once it is written.
    store.updateSettings([i](AppSettings& s) { s.recentPresets = {std::to_string(i)}; });
    EXPECT_EQ(settingsSignals, i + 1) << "settingsChanged is emitted before updateSettings returns";
  }
  // Each updateSettings call moves changeCount by two, hence 20 for ten calls, yet the burst still
  // ends in one changed signal.
  EXPECT_EQ(store.changeCount() - count0, 20u);
  EXPECT_FALSE(QFile::exists(file));
  brv::test::processPending();
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(brv::test::waitFor([&] { return QFile::exists(file); }));
  EXPECT_TRUE(brv::test::readFile(file).contains("\"9\""));
  // No second write follows for the same burst.
  QFile::remove(file);
  // The condition is never true, so this simply lets 600 ms pass in which a second write could
  // show up.
  brv::test::waitFor([] { return false; }, 600);
  EXPECT_FALSE(QFile::exists(file));
  QObject::disconnect(c);
}

// Whoever writes the settings, the lists of what remote callers may open
// keep only folders and addresses, and each entry left out is logged once.
TEST_F(StoreFixture, SettingsKeepOnlyRemoteFoldersAndAddressesThatAreSo) {
  brv::test::WarningLog log;
  store.updateSettings([](AppSettings& s) {
    s.web.remoteFolders = {"/", "Documents"};
    s.web.localAddresses = {"localhost:3000", "not an address"};
  });
  EXPECT_EQ(store.settings.web.remoteFolders, std::vector<std::string>{"Documents"});
  EXPECT_EQ(store.settings.web.localAddresses, std::vector<std::string>{"localhost:3000"});
  EXPECT_EQ(log.count("Settings: web.remoteFolders: \"/\" is never open to remote callers"), 1)
      << log.all().join("\n").toStdString();
  EXPECT_EQ(log.count("Settings: web.localAddresses: \"not an address\" is not an address"), 1);
  store.updateSettings([](AppSettings& s) { s.recentPresets = {"a"}; });
  // The prefix matches both warnings from the first change, one for each list; a repeated check of
  // the lists would raise the count above 2.
  EXPECT_EQ(log.count("Settings: web."), 2) << "a change that leaves the lists is not told again";
  // Puts the default web settings back, since the store is shared with the tests that follow.
  store.updateSettings([](AppSettings& s) { s.web = WebSettings(); });
}

TEST_F(StoreFixture, ResolveFollowsTheLookupOrder) {
  // The references overlap: "Camera 1" is the first input's title and the third one's key, and
  // "camera" is the second's whole title but, ignoring case, only the start of the first's.
  store.production.inputs = {makeInput("k-cam1", 1, "Camera 1"), makeInput("k-cam", 2, "camera"),
                             makeInput("Camera 1", 3, "Third"),
                             makeInput("1234567", 4, "1234567")};
  struct Case {
    const char* ref;
    const char* expectKey;  // nullptr: not found
  } cases[] = {
      {" 3\t", "Camera 1"},  // digits are numbers; trimming of blanks and tabs
      {"0003", "Camera 1"},
      {"1234567", nullptr},   // 7 digits never match, not even as key or title
      {"CAMERA", "k-cam"},    // equality beats an earlier prefix match
      {"Camera 1", "Camera 1"},  // the key wins over another input's title
      {"thi", "Camera 1"},       // prefix of a title
      {"", nullptr},
      {" \t ", nullptr},
      {"9", nullptr},
      {"\ncamera", nullptr},  // other white space is kept
  };
  for (const auto& c : cases) {
    InputState* in = store.resolve(c.ref);
    if (!c.expectKey) {
      EXPECT_EQ(in, nullptr) << c.ref;
    } else {
      ASSERT_NE(in, nullptr) << c.ref;
      EXPECT_EQ(in->key, c.expectKey) << c.ref;
    }
  }
  // Both titles start with "cam", and the earlier input in the list is the one found.
  store.production.inputs = {makeInput("a", 1, "Camera 1"), makeInput("b", 2, "Camera 2")};
  ASSERT_NE(store.resolve("cam"), nullptr);
  EXPECT_EQ(store.resolve("cam")->key, "a");
}

// An input handed out to write moves its revision, whatever kind of
// reference found it, so a reader that skips inputs whose revision stayed
// sees what is written through it; the other inputs, and a lookup to read,
// move none.
TEST_F(StoreFixture, ResolveForWritingMovesOnlyTheFoundInputsRevision) {
  store.production.inputs = {makeInput("k-a", 1, "Camera A"), makeInput("k-b", 2, "Camera B"),
                             makeInput("k-c", 3, "Slides")};
  const auto revisions = [&] {
    std::vector<std::uint64_t> all;
    for (std::size_t i = 0; i < store.production.inputs.size(); ++i)
      all.push_back(store.production.inputs.revision(i));
    return all;
  };
  // The references are a number, a key, a whole title in other case and the start of a title. The
  // second value is a position counted from 0, so number 2 is at index 1.
  for (const auto& [ref, index] : {std::pair{"2", 1}, {"k-c", 2}, {"camera b", 1}, {"slid", 2}}) {
    SCOPED_TRACE(ref);
    // Taken anew for each reference, because the rounds before have already moved some revisions.
    const std::vector<std::uint64_t> before = revisions();
    // The const store selects the lookup for reading; the plain call further down selects the one
    // that hands the input out for writing.
    ASSERT_NE(std::as_const(store).resolve(ref), nullptr);
    EXPECT_EQ(revisions(), before) << "a lookup to read moves no revision";
    InputState* found = store.resolve(ref);
    ASSERT_NE(found, nullptr);
    // Nothing has been written through the pointer yet: handing it out is enough to move the
    // revision.
    const std::vector<std::uint64_t> after = revisions();
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (static_cast<int>(i) == index)
        EXPECT_NE(after[i], before[i]) << "the input handed out to write";
      else
        EXPECT_EQ(after[i], before[i]) << "input " << i + 1;
    }
  }
  EXPECT_EQ(store.resolve("nothing"), nullptr);
}

TEST_F(StoreFixture, LookupsAndRenumber) {
  store.production.inputs = {makeInput("a", 7, "A"), makeInput("b", 9, "B"),
                             makeInput("a", 3, "dup")};
  EXPECT_EQ(store.indexOf("b"), 1);
  EXPECT_EQ(store.indexOf("zz"), -1);
  // Two inputs have the key "a"; the lookup gives the first, titled "A", not "dup".
  EXPECT_EQ(store.input("a")->title, "A");
  EXPECT_EQ(store.input("nope"), nullptr);
  // Numbers are given by position, so the first input goes from 7 to 1.
  store.renumber();
  EXPECT_EQ(store.production.inputs[0].number, 1);
  EXPECT_EQ(store.production.inputs[2].number, 3);
}

// The notice of one turn says what the turn changed.
TEST_F(StoreFixture, TheNoticeSaysWhatChanged) {
  // Assigned directly rather than through update, the list leaves no mark on the first notice,
  // which must report run time only.
  store.production.inputs = {makeInput("a", 1, "A"), makeInput("b", 2, "B")};
  std::vector<StoreChange> notices;
  auto c = QObject::connect(&store, &Store::changed,
                            [&](const StoreChange& change) { notices.push_back(change); });

  store.publishRunTime();
  brv::test::processPending();
  store.updateInput("b", [](InputState& in) { in.title = "Bee"; }, true);
  // Falls in the same turn as the input's change, so one notice carries both the Inputs and the
  // RunTime marks.
  store.publishRunTime();
  brv::test::processPending();
  // No input has this key, so the notice of this turn comes from the update that follows.
  store.updateInput("gone", [](InputState& in) { in.title = "never"; }, false);
  store.update([](ProductionState& p) { p.presetName = "x"; }, false);
  brv::test::processPending();
  store.updateSettings([](AppSettings& s) { s.web.password = "p"; });
  brv::test::processPending();
  QObject::disconnect(c);

  // Four turns were run, one notice each; the assertion ends the test here if any is missing,
  // before the list is indexed.
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_TRUE(notices[0].runTimeOnly());
  EXPECT_FALSE(notices[0].touchesInput("a"));

  EXPECT_FALSE(notices[1].runTimeOnly());
  EXPECT_TRUE(notices[1].has(StoreChange::Inputs));
  EXPECT_TRUE(notices[1].has(StoreChange::RunTime));
  EXPECT_FALSE(notices[1].has(StoreChange::Production));
  EXPECT_TRUE(notices[1].touchesInput("b"));
  EXPECT_FALSE(notices[1].touchesInput("a"));
  EXPECT_EQ(store.production.inputs[1].title, "Bee");
  EXPECT_LT(notices[0].revision, notices[1].revision);

  // A change function may touch anything; a missing key changes nothing.
  EXPECT_TRUE(notices[2].has(StoreChange::Production));
  EXPECT_TRUE(notices[2].touchesInput("a"));
  EXPECT_TRUE(notices[3].has(StoreChange::Settings));
  EXPECT_FALSE(notices[3].has(StoreChange::Production));
}
