// A remote caller's change the way back cannot keep the operator's work
// before is refused with the cause, and the operator's show stays as the
// operator left it: a disk that fails a write, a store that lost a state,
// a checkpoint that could not be written after the change's probe passed.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/wayback_store_files.h"
#include "app/wayback/write_problem.h"
#include "no_room_for_parts.h"
#include "state/api_refusal.h"
#include "test_support.h"

namespace brv {
namespace {

class WaybackRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    test::processPending();
    store.production = ProductionState();
    resetCheckpoints();
    setRemoteEditing([this] { return remoteCaller; });
  }
  void TearDown() override {
    setRemoteEditing({});
    test::processPending();
    resetCheckpoints();
    Paths::setDataDirOverride({});
  }

  // The operator's show: input 1 a List of 20 clips, input 2 "Camera".
  void clipsAndCamera() {
    InputState clips;
    clips.key = "clips";
    clips.title = "Clips";
    clips.list = ListState{};
    for (int i = 0; i < 20; ++i)
      clips.list->items.push_back({"/clips/" + std::to_string(i) + ".mp4", true, std::nullopt});
    InputState camera;
    camera.key = "camera";
    camera.title = "Camera";
    store.production.inputs.push_back(clips);
    store.production.inputs.push_back(camera);
  }
  void operatorRenames(std::size_t input, const std::string& title) {
    const OperatorEdits byTheOperator;
    store.update([&](ProductionState& p) { p.inputs[input].title = title; }, true);
  }
  // A remote caller's rename of an input, and its ListRemoveAll of input 1.
  std::function<void()> remoteRename(std::size_t input, const std::string& title) {
    return [this, input, title] {
      store.update([&](ProductionState& p) { p.inputs[input].title = title; }, true);
    };
  }
  std::function<void()> remoteRemoveAll() {
    return
        [this] { store.update([](ProductionState& p) { p.inputs[0].list->items.clear(); }, true); };
  }
  // Runs `change` as a remote caller's: its refusal's words, empty when it
  // ran.
  std::string remote(const std::function<void()>& change) {
    remoteCaller = true;
    const auto done = qScopeGuard([this] { remoteCaller = false; });
    try {
      change();
    } catch (const ApiRefusal& e) {
      return e.what();
    }
    return {};
  }
  std::string titleOf(std::size_t i) const { return store.production.inputs.at(i).title; }
  std::size_t items() const { return store.production.inputs.at(0).list->items.size(); }
  static ProductionState kept(const Checkpoint& c) {
    return readPresetDocument(checkpointText(c.path).toStdString()).production;
  }
  static void settle() {
    waitForCheckpoints();
    test::processPending();
  }

  QTemporaryDir dir;
  Store& store = Store::get();
  bool remoteCaller = false;
};

TEST_F(WaybackRefusals, AChangeTheWayBackCannotKeepIsRefusedBeforeItRuns) {
  clipsAndCamera();
  const auto lifted = qScopeGuard([] { setStoreFileFault({}); });
  struct Case {
    const char* name;
    StoreFileStep step;
    int error;
    std::string words;
  } cases[] = {
      {"a read-only disk", StoreFileStep::Write, EROFS, "Read-only file system"},
      {"a rename that fails", StoreFileStep::Rename, EIO, "Input/output error"},
      {"a file that does not read back", StoreFileStep::ReadBack, EIO, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string operators = std::string("operator's ") + c.name;
    operatorRenames(1, operators);
    setStoreFileFault([&c](StoreFileStep step, const QString& path) {
      return step == c.step && path.contains("/wayback/states/") ? c.error : 0;
    });
    for (const std::function<void()>& change : {remoteRename(1, "remote"), remoteRemoveAll()})
      EXPECT_EQ(remote(change),
                "Unable to keep the operator's work before this change: the way back cannot "
                "write (" +
                    c.words + ")");
    EXPECT_EQ(titleOf(1), operators);
    EXPECT_EQ(items(), 20u);
    test::processPending();
    EXPECT_EQ(WaybackWriteProblem::get().problem().toStdString(), c.words);

    setStoreFileFault({});
    EXPECT_EQ(remote(remoteRename(1, "remote")), "");
    settle();
    const ProductionState before = kept(listCheckpoints().at(0));
    ASSERT_EQ(before.inputs.size(), 2u);
    EXPECT_EQ(before.inputs[1].title, operators);
    EXPECT_EQ(before.inputs[0].list->items.size(), 20u);
    EXPECT_EQ(WaybackWriteProblem::get().problem(), QString()) << "written again";
  }
}

// A store that lost a state stays shut to remote changes: with the parts no
// longer fitting on the disk while a probe's few bytes still do, the
// operator's act cannot be kept, and every remote change after it (not only
// the first) is refused with the cause while the show stays as the
// operator left it. Once the disk has room, the operator's work is written
// again first, and only then are remote changes accepted.
TEST_F(WaybackRefusals, AStoreThatLostAStateIsShutToRemoteChangesUntilOneIsKept) {
  clipsAndCamera();
  keepOperatorsLatestStates(true);
  setKeepUnkeptEvery(std::chrono::milliseconds(0));
  const auto lifted = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    setKeepUnkeptEvery(kKeepUnkeptEvery);
  });
  test::NoRoomForParts noRoom;
  operatorRenames(1, "operator's");
  settle();
  ASSERT_EQ(WaybackWriteProblem::get().problem().toStdString(), "No space left on device");

  const std::vector<std::function<void()>> changes = {remoteRename(1, "remote"), remoteRemoveAll()};
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < changes.size(); ++i) {
      SCOPED_TRACE("change " + std::to_string(i) + " in round " + std::to_string(round));
      EXPECT_EQ(remote(changes[i]),
                "Unable to keep the operator's work before this change: the way back cannot "
                "write (No space left on device)");
      // The operator's work given to the writer again meets the same disk.
      settle();
    }
  EXPECT_EQ(titleOf(1), "operator's");
  EXPECT_EQ(items(), 20u);
  EXPECT_TRUE(listCheckpoints().empty());

  // Room again: the next remote change has the operator's work written
  // first, and those after it are accepted.
  noRoom.lift();
  remote(changes[0]);
  settle();
  EXPECT_EQ(WaybackWriteProblem::get().problem(), QString());
  for (const std::function<void()>& change : changes) EXPECT_EQ(remote(change), "");
  EXPECT_EQ(titleOf(1), "remote");
  EXPECT_EQ(items(), 0u);
  settle();
  const std::vector<Checkpoint> all = listCheckpoints();
  ASSERT_FALSE(all.empty());
  const ProductionState before = kept(all.back());
  ASSERT_EQ(before.inputs.size(), 2u);
  EXPECT_EQ(before.inputs[1].title, "operator's");
  EXPECT_EQ(before.inputs[0].list->items.size(), 20u);
}

// A remote change whose probe passed and whose checkpoint then could not be
// written shuts the store to the changes after it, and the operator's work
// before it is written again, before any other remote change, once the disk
// has room: the checkpoint kept holds the show as the operator left it.
TEST_F(WaybackRefusals, TheOperatorsWorkACheckpointCouldNotWriteIsWrittenAgain) {
  InputState camera, clip;
  camera.key = "camera";
  camera.title = "Camera";
  clip.key = "clip";
  clip.title = "Clip";
  store.production.inputs.push_back(camera);
  store.production.inputs.push_back(clip);
  setKeepUnkeptEvery(std::chrono::milliseconds(0));
  const auto lifted = qScopeGuard([] { setKeepUnkeptEvery(kKeepUnkeptEvery); });
  operatorRenames(0, "operator's");
  test::NoRoomForParts noRoom;
  // Its probe passes; its checkpoint does not fit. Its answer has gone:
  // what went wrong is told where controllers listen.
  std::vector<std::string> told;
  const int listening =
      addLateRefusalListener([&told](const std::string& function, const std::string& text) {
        told.push_back(function + ": " + text);
      });
  const auto deaf = qScopeGuard([listening] { removeLateRefusalListener(listening); });
  {
    LaterAnswers answers("SetInputName");
    EXPECT_EQ(remote(remoteRename(0, "remote")), "");
  }
  settle();
  EXPECT_EQ(told, (std::vector<std::string>{
                      "SetInputName: The change was made, but the operator's work before it "
                      "could not be kept: the way back cannot write (No space left on device); "
                      "remote changes are refused until a state is kept again"}));
  EXPECT_NE(remote(remoteRename(1, "remote")), "");
  settle();
  EXPECT_EQ(titleOf(1), "Clip");

  noRoom.lift();
  remote(remoteRename(1, "remote"));
  settle();
  EXPECT_EQ(remote(remoteRename(1, "remote")), "");
  settle();
  const std::vector<Checkpoint> all = listCheckpoints();
  ASSERT_EQ(all.size(), 1u);
  const ProductionState before = kept(all[0]);
  ASSERT_EQ(before.inputs.size(), 2u);
  EXPECT_EQ(before.inputs[0].title, "operator's");
  EXPECT_EQ(before.inputs[1].title, "Clip");
}

}  // namespace
}  // namespace brv
