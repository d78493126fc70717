// What a remote caller removes of the operator's stays reachable: the
// checkpoint before its first change holds every input and clip, Undo
// brings back every input it removed, and a list's own advance is nobody's
// edit.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/open_undo.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/wayback/checkpoint.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "engine_test_support.h"
#include "state/api_error.h"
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
  // The link's calls hold this test: let go of them with it.
  const auto resetPresets = qScopeGuard([] { Presets::get().init(); });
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
  // The remote caller's own Undo cannot bring a show back: it is refused
  // with why, never answered done, and the show on air stays.
  ASSERT_TRUE(Store::get().production.ui.removedInputs.empty());
  ASSERT_TRUE(canUndoOpen());
  try {
    run("Undo", "", CallOrigin::Tcp);
    ADD_FAILURE() << "a remote Undo that cannot act was answered done";
  } catch (const ApiError& e) {
    EXPECT_NE(std::string(e.what()).find("brought back only by the operator's Undo"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Store::get().production.inputs.size(), 3u);
  run("Undo", "", CallOrigin::Local);
  EXPECT_EQ(Store::get().production.inputs.size(), 6u);
  EXPECT_FALSE(Store::get().production.unsaved);
  shows.removeRecursively();
}

}  // namespace
}  // namespace brv
