// What a remote caller removes of the operator's stays reachable: the
// checkpoint before its first change holds every input and clip, Undo
// brings back every input it removed, and a list's own advance is nobody's
// edit.
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "app/open_undo.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/store_files.h"
#include "app/wayback/write_problem.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "engine_test_support.h"
#include "no_room_for_parts.h"
#include "state/api_refusal.h"
#include "state/production_state.h"
#include "test_support.h"

namespace brv {
namespace {

class RemoteChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    test::resetProduction();
    resetCheckpoints();
    setRemoteEditing([this] { return engine.functions().origin().remote(); });
  }
  void TearDown() override {
    setRemoteEditing({});
    resetCheckpoints();
    Paths::setDataDirOverride({});
  }
  void run(const std::string& fn, const std::string& input, CallOrigin origin) {
    engine.functions().execute(makeCall(fn, input, ""), origin);
  }
  // The operator's show of the refusal checks: input 1 a List of 20 clips,
  // input 2 a Colour named "Camera".
  bool addClipsAndCamera() {
    InputSource none;
    return engine.inputList().add("List", none, "Clips", [](InputState& in) {
      in.list = ListState{};
      for (int i = 0; i < 20; ++i)
        in.list->items.push_back({"/clips/" + std::to_string(i) + ".mp4", true, std::nullopt});
    }) && engine.inputList().add("Colour", none, "Camera");
  }

  QTemporaryDir dir;
  Engine engine;
};

TEST_F(RemoteChanges, EveryInputAndClipARemoteCallerRemovesStaysReachable) {
  InputSource none;
  InputState* list = engine.inputList().add("List", none, "Clips", [](InputState& in) {
    in.list = ListState{};
    for (int i = 0; i < 30; ++i)
      in.list->items.push_back({"/clips/" + std::to_string(i) + ".mp4", true, std::nullopt});
  });
  ASSERT_TRUE(list);
  for (int i = 2; i <= 15; ++i)
    ASSERT_TRUE(engine.inputList().add("Colour", none, "In " + std::to_string(i)));
  ASSERT_EQ(Store::get().production.inputs.size(), 15u);

  run("ListRemoveAll", "1", CallOrigin::Tcp);
  for (int i = 0; i < 15; ++i) run("RemoveInput", "1", CallOrigin::Tcp);
  ASSERT_TRUE(Store::get().production.inputs.empty());

  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), 1u);
  const ProductionState before =
      readPresetDocument(checkpointText(kept[0].path).toStdString()).production;
  ASSERT_EQ(before.inputs.size(), 15u);
  ASSERT_TRUE(before.inputs[0].list);
  EXPECT_EQ(before.inputs[0].list->items.size(), 30u);

  // Undo, a convenience bounded in bytes rather than in steps, brings back
  // every input.
  for (int i = 0; i < 15; ++i) run("Undo", "", CallOrigin::Local);
  EXPECT_EQ(Store::get().production.inputs.size(), 15u);
}

TEST_F(RemoteChanges, UndoKeepsWhatFitsItsBytesAndAlwaysTheNewest) {
  // Each title takes a third of the bound: the fourth removal drops the
  // oldest.
  const std::string big(InputList::kUndoBytes / 3, 'x');
  for (int i = 0; i < 4; ++i) test::addInput("k" + std::to_string(i), big + std::to_string(i));
  for (int i = 0; i < 4; ++i) engine.inputList().remove("k" + std::to_string(i));
  ASSERT_EQ(Store::get().production.ui.removedInputs.size(), 2u);
  EXPECT_EQ(Store::get().production.ui.removedInputs.front().key, "k2");
  test::addInput("huge", std::string(InputList::kUndoBytes + 1, 'y'));
  engine.inputList().remove("huge");
  ASSERT_EQ(Store::get().production.ui.removedInputs.size(), 1u);
  EXPECT_EQ(Store::get().production.ui.removedInputs.front().key, "huge");
}

// A source that reports the item it moved to, as a list does at an item's end.
class AdvancingSource : public Source {
 public:
  explicit AdvancingSource(const InputState& input) : Source(input) {}
};

TEST_F(RemoteChanges, AListThatAdvancesIsNobodysEdit) {
  engine.sourceTypes().add({"AdvancingList", SourceCap::Video, [](const InputState& input) {
                              return std::make_unique<AdvancingSource>(input);
                            }});
  test::addInput("list", "Clips", "AdvancingList");
  engine.sources().createSource(Store::get().production.inputs[0]);
  Source* source = engine.sources().ownSource("list");
  ASSERT_TRUE(source && source->onIndex);
  const std::uint64_t operators = operatorEditRevision();
  const std::uint64_t edits = Store::get().editRevision();
  source->onIndex(1);
  test::processPending();
  EXPECT_EQ(Store::get().production.inputs[0].selectedIndex, 1);
  EXPECT_GT(Store::get().editRevision(), edits) << "still an edit the Last Preset keeps";
  EXPECT_EQ(operatorEditRevision(), operators);
}

// The operator's show, saved; a remote caller opens its own, closes two of
// its inputs and saves over the operator's file. The operator's way back
// starts with the show, and the show back on air is not what its file holds.
TEST_F(RemoteChanges, TheWayBackAfterARemoteOpenAndSaveOverTheOperatorsFile) {
  Presets::EngineLink link;
  link.addHandler = [this](Presets::EngineLink::Handler handler) {
    engine.functions().addCallHook(std::move(handler));
  };
  link.tryExecute = [this](const FunctionCall& call, std::string* error) {
    return engine.functions().tryExecute(call, error);
  };
  link.remoteCall = [this] { return engine.functions().origin() == CallOrigin::Remote; };
  link.callOrigin = [this] { return engine.functions().origin(); };
  Presets::get().init(link);
  forgetOpens();

  QDir shows(Presets::remoteSaveFolders().first() + "/test-" +
             QUuid::createUuid().toString(QUuid::Id128));
  ASSERT_TRUE(shows.mkpath("."));
  const auto write = [&](const QString& name, const std::string& prefix, int inputs) {
    ProductionState p;
    for (int i = 0; i < inputs; ++i) {
      InputState in;
      in.key = prefix + std::to_string(i);
      in.type = "Colour";
      in.title = prefix + " " + std::to_string(i);
      p.inputs.push_back(in);
    }
    const QString file = shows.filePath(name);
    EXPECT_TRUE(test::writeFile(file, QByteArray::fromStdString(Presets::serialise(p))));
    return file.toStdString();
  };
  const std::string own = write("show.brvp", "OP", 6);
  const std::string theirs = write("ctrl.brvp", "CTRL", 3);
  engine.functions().execute(makeCall("OpenPreset", "", own), CallOrigin::Local);
  ASSERT_EQ(Store::get().production.inputs.size(), 6u);
  ASSERT_FALSE(Store::get().production.unsaved);

  engine.functions().execute(makeCall("OpenPreset", "", theirs), CallOrigin::Tcp);
  run("RemoveInput", "1", CallOrigin::Tcp);
  run("RemoveInput", "1", CallOrigin::Tcp);
  engine.functions().execute(makeCall("SavePreset", "", own), CallOrigin::Tcp);
  ASSERT_TRUE(test::readFile(QString::fromStdString(own)).contains("CTRL 2"));
  ASSERT_EQ(Store::get().production.ui.removedInputs.size(), 2u);
  EXPECT_TRUE(undoOpenFirst());

  run("Undo", "", CallOrigin::Local);
  const ProductionState& back = Store::get().production;
  ASSERT_EQ(back.inputs.size(), 6u)
      << "the operator's show comes before the caller's closed inputs";
  EXPECT_EQ(back.inputs[0].title, "OP 0");
  EXPECT_EQ(back.presetPath, own);
  EXPECT_TRUE(back.unsaved) << "its file holds the remote caller's show";

  // Saved by the operator again, the file matches the show: a remote open
  // undone leaves it saved.
  engine.functions().execute(makeCall("SavePreset", "", ""), CallOrigin::Local);
  test::processPending();
  ASSERT_FALSE(Store::get().production.unsaved);
  engine.functions().execute(makeCall("OpenPreset", "", theirs), CallOrigin::Tcp);
  run("Undo", "", CallOrigin::Local);
  EXPECT_EQ(Store::get().production.inputs.size(), 6u);
  EXPECT_FALSE(Store::get().production.unsaved);
  shows.removeRecursively();
}

// A way back that cannot write keeps nothing of the operator's: a remote
// caller's change that would need the operator's work kept is refused
// before it runs, with errno's words for the cause, the show stays as the
// operator left it and the operator is told. Once the way back writes
// again, the next change keeps the operator's work first.
TEST_F(RemoteChanges, AChangeTheWayBackCannotKeepIsRefusedBeforeItRuns) {
  ASSERT_TRUE(addClipsAndCamera());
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
  const auto titleOf = [](std::size_t i) { return Store::get().production.inputs.at(i).title; };
  const auto items = [] { return Store::get().production.inputs.at(0).list->items.size(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string operators = std::string("operator's ") + c.name;
    engine.functions().execute(makeCall("SetInputName", "2", operators), CallOrigin::Local);
    ASSERT_EQ(titleOf(1), operators);
    setStoreFileFault([&c](StoreFileStep step, const QString& path) {
      return step == c.step && path.contains("/wayback/states/") ? c.error : 0;
    });
    for (const FunctionCall& call :
         {makeCall("SetInputName", "2", "remote"), makeCall("ListRemoveAll", "1", "")}) {
      try {
        engine.functions().execute(call, CallOrigin::Tcp);
        ADD_FAILURE() << call.function() << " ran";
      } catch (const ApiRefusal& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to keep the operator's work before this change: the way back cannot "
                  "write (" +
                      c.words + ")");
      }
    }
    EXPECT_EQ(titleOf(1), operators);
    EXPECT_EQ(items(), 20u);
    test::processPending();
    EXPECT_EQ(WaybackWriteProblem::get().problem().toStdString(), c.words);

    setStoreFileFault({});
    engine.functions().execute(makeCall("SetInputName", "2", "remote"), CallOrigin::Tcp);
    waitForCheckpoints();
    test::processPending();
    const ProductionState kept =
        readPresetDocument(checkpointText(listCheckpoints().at(0).path).toStdString()).production;
    ASSERT_EQ(kept.inputs.size(), 2u);
    EXPECT_EQ(kept.inputs[1].title, operators);
    EXPECT_EQ(kept.inputs[0].list->items.size(), 20u);
    EXPECT_EQ(WaybackWriteProblem::get().problem(), QString()) << "written again";
  }
}

// A store that lost a state stays shut to remote changes: with the parts no
// longer fitting on the disk while a probe's few bytes still do, the
// operator's act cannot be kept, and every remote change after it (not only
// the first) is refused with the cause while the show stays as the
// operator left it. Once the disk has room, the operator's work is written
// again first, and only then are remote changes accepted.
TEST_F(RemoteChanges, AStoreThatLostAStateIsShutToRemoteChangesUntilOneIsKept) {
  ASSERT_TRUE(addClipsAndCamera());
  keepOperatorsLatestStates(true);
  setKeepUnkeptEvery(std::chrono::milliseconds(0));
  const auto lifted = qScopeGuard([] {
    keepOperatorsLatestStates(false);
    setKeepUnkeptEvery(kKeepUnkeptEvery);
  });
  test::NoRoomForParts noRoom;
  const auto titleOf = [](std::size_t i) { return Store::get().production.inputs.at(i).title; };
  const auto items = [] { return Store::get().production.inputs.at(0).list->items.size(); };
  const auto settle = [] {
    waitForCheckpoints();
    test::processPending();
  };
  engine.functions().execute(makeCall("SetInputName", "2", "operator's"), CallOrigin::Local);
  settle();
  ASSERT_EQ(WaybackWriteProblem::get().problem().toStdString(), "No space left on device");

  const std::vector<FunctionCall> changes = {makeCall("SetInputName", "2", "remote"),
                                             makeCall("ListRemoveAll", "1", "")};
  for (int round = 0; round < 3; ++round)
    for (const FunctionCall& call : changes) {
      SCOPED_TRACE(call.function() + " in round " + std::to_string(round));
      try {
        engine.functions().execute(call, CallOrigin::Tcp);
        ADD_FAILURE() << "ran";
      } catch (const ApiRefusal& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to keep the operator's work before this change: the way back cannot "
                  "write (No space left on device)");
      }
      // The operator's work given to the writer again meets the same disk.
      settle();
    }
  EXPECT_EQ(titleOf(1), "operator's");
  EXPECT_EQ(items(), 20u);
  EXPECT_TRUE(listCheckpoints().empty());

  // Room again: the next remote change has the operator's work written
  // first, and those after it are accepted.
  noRoom.lift();
  try {
    engine.functions().execute(changes[0], CallOrigin::Tcp);
  } catch (const ApiRefusal&) {
  }
  settle();
  EXPECT_EQ(WaybackWriteProblem::get().problem(), QString());
  for (const FunctionCall& call : changes) engine.functions().execute(call, CallOrigin::Tcp);
  EXPECT_EQ(titleOf(1), "remote");
  EXPECT_EQ(items(), 0u);
  settle();
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_FALSE(kept.empty());
  const ProductionState before =
      readPresetDocument(checkpointText(kept.back().path).toStdString()).production;
  ASSERT_EQ(before.inputs.size(), 2u);
  EXPECT_EQ(before.inputs[1].title, "operator's");
  EXPECT_EQ(before.inputs[0].list->items.size(), 20u);
}

// A remote change whose probe passed and whose checkpoint then could not be
// written shuts the store to the changes after it, and the operator's work
// before it is written again, before any other remote change, once the disk
// has room: the checkpoint kept holds the show as the operator left it.
TEST_F(RemoteChanges, TheOperatorsWorkACheckpointCouldNotWriteIsWrittenAgain) {
  InputSource none;
  ASSERT_TRUE(engine.inputList().add("Colour", none, "Camera"));
  ASSERT_TRUE(engine.inputList().add("Colour", none, "Clip"));
  setKeepUnkeptEvery(std::chrono::milliseconds(0));
  const auto lifted = qScopeGuard([] { setKeepUnkeptEvery(kKeepUnkeptEvery); });
  const auto settle = [] {
    waitForCheckpoints();
    test::processPending();
  };
  engine.functions().execute(makeCall("SetInputName", "1", "operator's"), CallOrigin::Local);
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
    engine.functions().execute(makeCall("SetInputName", "1", "remote"), CallOrigin::Tcp);
  }
  settle();
  EXPECT_EQ(told, (std::vector<std::string>{
                      "SetInputName: The change was made, but the operator's work before it "
                      "could not be kept: the way back cannot write (No space left on device); "
                      "remote changes are refused until a state is kept again"}));
  EXPECT_THROW(engine.functions().execute(makeCall("SetInputName", "2", "remote"), CallOrigin::Tcp),
               ApiRefusal);
  settle();
  EXPECT_EQ(Store::get().production.inputs.at(1).title, "Clip");

  noRoom.lift();
  try {
    engine.functions().execute(makeCall("SetInputName", "2", "remote"), CallOrigin::Tcp);
  } catch (const ApiRefusal&) {
  }
  settle();
  engine.functions().execute(makeCall("SetInputName", "2", "remote"), CallOrigin::Tcp);
  settle();
  const std::vector<Checkpoint> kept = listCheckpoints();
  ASSERT_EQ(kept.size(), 1u);
  const ProductionState before =
      readPresetDocument(checkpointText(kept[0].path).toStdString()).production;
  ASSERT_EQ(before.inputs.size(), 2u);
  EXPECT_EQ(before.inputs[0].title, "operator's");
  EXPECT_EQ(before.inputs[1].title, "Clip");
}

}  // namespace
}  // namespace brv
