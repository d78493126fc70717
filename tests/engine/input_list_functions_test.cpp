// The input list functions through the dispatcher: AddInput and its Value,
// Blank reuse, CreateVirtualInput, RemoveInput, Undo, MoveInput, ResetInput,
// the list auto-play switches and WaitForCompletion.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/host_lookup.h"
#include "app/preset_document.h"
#include "engine/catalog_slots.h"
#include "engine/inputs/input_list.h"
#include "engine/unused_blank.h"
#include "frame_fixture.h"
#include "state/api_error.h"

namespace brv {
namespace {

using test::addInput;

// Functions go through the dispatcher as a client's calls do. Only the tests that look at sources
// call start(); the others check the input list alone.
class InputFunctionsTest : public test::EngineFrameTest {
 protected:
  // Drops the reply and lets the dispatcher's exceptions through, which the EXPECT_THROW checks
  // rely on.
  void run(const std::string& fn, const std::string& input = {}, const std::string& value = {}) {
    engine->functions().execute(makeCall(fn, input, value));
  }
  // Needs a list that is not empty, and is the newest input only when the add appended: one that
  // took an unused Blank's place is not at the back.
  const InputState& last() { return production().inputs.back(); }
};

TEST_F(InputFunctionsTest, AddInputReadsEveryTypeWordAndItsLocation) {
  struct Word {
    const char* word;
    const char* type;
    // The one source field in which the text after the bar must arrive; the other three must stay
    // unset.
    enum Field { Colour, Url, Device, Path } field;
  };
  const Word words[] = {
      {"video", "Video", Word::Path},
      {"image", "Image", Word::Path},
      {"photos", "Photos", Word::Path},
      {"audio", "AudioFile", Word::Path},
      {"audiofile", "AudioFile", Word::Path},
      {"colour", "Colour", Word::Colour},
      {"color", "Colour", Word::Colour},
      {"title", "Title", Word::Path},
      {"xaml", "Title", Word::Path},
      {"gt", "Title", Word::Path},
      {"browser", "Browser", Word::Url},
      {"web", "Browser", Word::Url},
      {"list", "List", Word::Path},
      {"videolist", "List", Word::Path},
      {"imagesequence", "ImageSequence", Word::Path},
      {"stream", "Stream", Word::Url},
      {"blank", "Blank", Word::Path},
      {"mix", "Mix", Word::Path},
      {"virtualset", "VirtualSet", Word::Path},
      {"powerpoint", "PowerPoint", Word::Path},
      {"ndi", "NDI", Word::Device},
      {"omt", "OMT", Word::Device},
      {"replay", "Replay", Word::Path},
  };
  // Each word runs twice, bare as "video" and with a location as "video|loc". The blanks added by
  // the word "blank" are the user's own and are not reused, so later words still append and last()
  // stays the input just added.
  for (const Word& w : words)
    for (const std::string location : {"", "loc"}) {
      const std::string value = location.empty() ? w.word : std::string(w.word) + "|" + location;
      run("AddInput", "", value);
      const InputState& in = last();
      SCOPED_TRACE(value);
      EXPECT_EQ(in.type, w.type);
      const InputSource& s = in.source;
      if (in.type == "Replay") {
        EXPECT_TRUE(s.replay);  // a replay of its own, no file
      }
      // The return type is spelled out so that the lambda hands back a reference to the member and
      // not a copy of the optional.
      const auto field = [&](Word::Field f) -> const std::optional<std::string>& {
        switch (f) {
          case Word::Colour: return s.colour;
          case Word::Url: return s.url;
          case Word::Device: return s.deviceLabel;
          default: return s.path;
        }
      };
      // All four fields are looked at, so a location that lands in the wrong one fails as well.
      for (auto f : {Word::Colour, Word::Url, Word::Device, Word::Path}) {
        if (f != w.field) {
          EXPECT_FALSE(field(f)) << f;
          continue;
        }
        // Without a location a path stays unset and a colour becomes black, while an address or
        // device label falls to the last branch: it must be set and hold "", since an unset
        // optional does not equal an empty string.
        if (f == Word::Path && location.empty())
          EXPECT_FALSE(field(f));
        else if (f == Word::Colour && location.empty())
          EXPECT_EQ(field(f), "#000000");
        else
          EXPECT_EQ(field(f), location);
      }
    }

  struct Special {
    const char* value;
    const char* type;
    std::optional<std::string> path;
    std::optional<std::string> colour;
  };
  // Only the first bar splits, so "list|a|b" keeps the path "a|b". The word is matched in any
  // letter case but not trimmed: "colour " with its blank is unknown, and an unknown or empty word
  // makes a Video. The text after the bar keeps its blank too, as " x" shows, and "nonsense"
  // without a bar is not taken for a path.
  const Special specials[] = {
      {"COLOR|#00FF00", "Colour", std::nullopt, "#00FF00"},
      {"colour | x", "Video", " x", std::nullopt},
      {"|/a.mp4", "Video", "/a.mp4", std::nullopt},
      {"list|a|b", "List", "a|b", std::nullopt},
      {"", "Video", std::nullopt, std::nullopt},
      {"nonsense", "Video", std::nullopt, std::nullopt},
  };
  for (const Special& c : specials) {
    run("AddInput", "", c.value);
    EXPECT_EQ(last().type, c.type) << c.value;
    EXPECT_EQ(last().source.path, c.path) << c.value;
    EXPECT_EQ(last().source.colour, c.colour) << c.value;
  }
}

TEST_F(InputFunctionsTest, AddInputReusesTheFirstUnusedBlankButBlankAlwaysAppends) {
  addInput("a", "A");
  addInput("b1", "Blank", "Blank");
  addInput("c", "C");
  addInput("d", "D");
  addInput("b2", "Blank", "Blank");
  QSignalSpy spy(engine.get(), &Engine::inputsChanged);

  // Two unused Blanks stand in the list, yet the new one goes to the end: five inputs become six
  // and "b1" is untouched.
  run("AddInput", "", "blank");
  EXPECT_EQ(production().inputs.size(), 6u);
  EXPECT_TRUE(last().userBlank);
  EXPECT_EQ(store().input("b1")->type, "Blank");

  run("AddInput", "", "Image|/pics/x.png");
  EXPECT_EQ(production().inputs.size(), 6u);
  // The input made in the Blank's place keeps that Blank's key and number, so looking up "b1" now
  // finds the image. Its title is the file name without the folder.
  const InputState& replaced = *store().input("b1");
  EXPECT_EQ(replaced.type, "Image");
  EXPECT_EQ(replaced.number, 2);
  EXPECT_EQ(replaced.title, "x.png");
  EXPECT_EQ(store().input("b2")->type, "Blank");
  // One signal for the append and one for the replacement: taking a Blank's place is announced as
  // well, though the count of inputs stays at six.
  EXPECT_EQ(spy.count(), 2);

  // The user's own Blank is never reused.
  run("AddInput", "", "colour");
  // The first Colour took "b2". This one finds only the user's Blank, at index 5, and is appended,
  // which makes seven.
  run("AddInput", "", "colour");
  EXPECT_EQ(store().input("b2")->type, "Colour");
  EXPECT_EQ(production().inputs.size(), 7u);
  EXPECT_EQ(production().inputs[5].type, "Blank");
}

TEST_F(InputFunctionsTest, AnAddedColourInputGetsItsSource) {
  start();
  run("AddInput", "", "Colour|#FF0000");
  // Change notices are queued, so the source is looked for only once they have been delivered.
  test::processPending();
  EXPECT_NE(fake(last().key), nullptr);
  EXPECT_EQ(production().preview, last().key);
}

TEST_F(InputFunctionsTest, RemoteCallersMayNotGiveAPageLocalAddresses) {
  // Names resolve to nothing here: the test asks no name server.
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  struct Case {
    const char* value;
    bool refused;
  };
  // The scheme is recognised in any letter case and after a leading blank, as in "
  // FILE:/tmp/x.html". In "example.com/file:x" the same letters stand inside a path and do not
  // count, and a page on the local network is allowed.
  const Case cases[] = {
      {"web|file:///etc/passwd", true},
      {"browser| FILE:/tmp/x.html", true},
      {"web|chrome://version", true},
      {"web|devtools://devtools/a.html", true},
      {"web|view-source:https://a.b", true},
      {"web|javascript:fetch('/api')", true},
      {"web|http://192.168.1.20:8000/g.html", false},
      {"web|example.com/file:x", false},
  };
  // A media file a remote caller names is the file policy's to judge
  // (file_policy_test.cpp), not this rule's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::size_t before = production().inputs.size();
    FunctionCall call = makeCall("AddInput", "", c.value);
    if (c.refused) {
      try {
        engine->functions().execute(call, CallOrigin::Remote);
        ADD_FAILURE() << "not refused";
      } catch (const ApiError& e) {
        // The text is the same for each refused scheme, also for those that name no file, such as
        // "javascript:".
        EXPECT_STREQ(e.what(), "Local files need a local caller");
      }
      EXPECT_EQ(production().inputs.size(), before);
      // The very same call passes for a local caller, so it is the origin that decides. Either way
      // the case ends with exactly one input more, which the check after the branches counts on.
      engine->functions().execute(call, CallOrigin::Local);
    } else {
      engine->functions().execute(call, CallOrigin::Remote);
    }
    EXPECT_EQ(production().inputs.size(), before + 1);
  }
  setHostResolverForTests({});
}

TEST_F(InputFunctionsTest, RemoveUndoAndVirtualCopiesByNumber) {
  addInput("a", "Cam");
  addInput("b", "B");
  production().preview = "b";
  EXPECT_THROW(run("RemoveInput", "nobody"), ApiError);
  // An empty Input means the Preview, but a name that matches nothing must not fall back to it.
  // Preview is asserted after the steps below because the last RemoveInput, which names no input,
  // depends on it being "b".
  ASSERT_EQ(production().preview, "b");
  EXPECT_THROW(run("CreateVirtualInput", "nobody"), ApiError);
  ASSERT_EQ(production().preview, "b");
  EXPECT_EQ(production().inputs.size(), 2u);

  ASSERT_NO_THROW(run("CreateVirtualInput", "1"));
  EXPECT_EQ(last().title, "Virtual - Cam");
  ASSERT_EQ(production().preview, "b");
  // Number 1 is "a", the origin of the copy just made. The copy outlives it: after the Undo the
  // list holds "a", "b" and the copy, with "a" back in its old first place.
  ASSERT_NO_THROW(run("RemoveInput", "1"));
  ASSERT_EQ(production().preview, "b");
  EXPECT_EQ(production().inputs.front().key, "b");
  ASSERT_NO_THROW(run("Undo"));
  ASSERT_NO_THROW(run("undo"));  // nothing left to undo
  EXPECT_EQ(production().inputs.front().key, "a");
  EXPECT_EQ(production().inputs.size(), 3u);
  // Empty Input: the Preview.
  ASSERT_EQ(production().preview, "b");
  run("RemoveInput");
  EXPECT_EQ(store().input("b"), nullptr);
}

// A production holds as many inputs as a preset may, so every show saved
// opens again: past that nothing is added, copied or brought back.
TEST_F(InputFunctionsTest, AFullListAddsCopiesAndBringsBackNoInput) {
  // Stops one short of the limit, so that the AddInput below takes the last free place and shows
  // that the limit itself can be reached.
  for (std::size_t n = production().inputs.size(); n + 1 < kMaxPresetInputs; ++n)
    addInput("in-" + std::to_string(n), "In");
  ASSERT_NO_THROW(run("AddInput", "", "blank"));
  ASSERT_EQ(production().inputs.size(), kMaxPresetInputs);
  // Leaves something to undo; the next add then fills the freed place, so the Undo in the loop has
  // an input to bring back but no room for it.
  ASSERT_NO_THROW(run("RemoveInput", "1"));
  ASSERT_NO_THROW(run("AddInput", "", "blank"));
  for (const char* fn : {"AddInput", "CreateVirtualInput", "Undo"}) {
    try {
      // One set of arguments serves all three: "1" is the input to copy, and "blank" is the type
      // that always appends.
      run(fn, "1", "blank");
      ADD_FAILURE() << fn;
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), "Too many inputs: a production holds at most 1000") << fn;
    }
  }
  EXPECT_EQ(production().inputs.size(), kMaxPresetInputs);
  // Called directly, the list answers a full production with null; the exception is what callers
  // of the dispatcher see.
  EXPECT_EQ(engine->inputList().add("Colour", InputSource(), "More"), nullptr);
}

// Remote callers have a bound of their own on the inputs they may have
// standing: past it their adds (in a blank's place too), copies and undos
// are refused with a clear text, while the operator still adds, and one of
// their inputs removed makes room for the next.
TEST_F(InputFunctionsTest, RemoteCallersAddNoMoreThanTheirBoundOfInputs) {
  const auto remote = [&](const std::string& fn, const std::string& input = {},
                          const std::string& value = {}) {
    return engine->functions().execute(makeCall(fn, input, value), CallOrigin::Tcp);
  };
  // Put in by the fixture and not by a remote call, these two do not count towards the bound.
  addInput("own", "Operator's");
  addInput("spare", "Spare");
  const std::size_t before = production().inputs.size();
  // One fewer than the bound, because the virtual copy that follows counts as the last one.
  for (std::size_t n = 0; n + 1 < InputList::kMaxRemoteInputs; ++n)
    ASSERT_NO_THROW(remote("AddInput", "", "Colour")) << n;
  ASSERT_NO_THROW(remote("CreateVirtualInput", "own"));
  EXPECT_EQ(engine->inputList().remoteInputs(), InputList::kMaxRemoteInputs);
  // Sets up the refusals: an unused Blank whose place a Colour could take without lengthening the
  // list, and a removed input for Undo to bring back.
  addInput("unused", "Blank", "Blank");
  ASSERT_NO_THROW(run("RemoveInput", "spare"));
  const std::size_t standing = production().inputs.size();
  const std::string bound = "Too many inputs: remote callers may have at most " +
                            std::to_string(InputList::kMaxRemoteInputs) +
                            " inputs of theirs in the production";
  for (const char* fn : {"AddInput", "CreateVirtualInput", "Undo"}) {
    try {
      remote(fn, "own", "Colour");
      ADD_FAILURE() << fn;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.what(), bound) << fn;
    }
  }
  EXPECT_EQ(production().inputs.size(), standing);
  // The refused AddInput must not have used up the Blank on its way.
  EXPECT_TRUE(isUnusedBlank(*store().input("unused")));
  EXPECT_NO_THROW(run("AddInput", "", "Colour"));
  // Numbers start at 1. With "spare" gone, the first remote input has moved up to the number
  // "spare" had, which is `before`: with just "own" and "spare" at the start, number 2.
  ASSERT_NO_THROW(remote("RemoveInput", std::to_string(before)));
  EXPECT_NO_THROW(remote("AddInput", "", "Colour"));
  // The removal made room for one input only, and the add before this one took it.
  EXPECT_THROW(remote("AddInput", "", "Colour"), ApiError);
  EXPECT_EQ(engine->inputList().remoteInputs(), InputList::kMaxRemoteInputs);
}

TEST_F(InputFunctionsTest, MoveInputReadsItsValueAsAClampedWholeNumber) {
  struct Case {
    const char* value;
    std::size_t index;  // where input "c" ends up
  };
  // Places count from 1 and the fraction is cut off: "2.9" is place 2, index 1. Text that is no
  // number counts as 0, and what lies outside the list is clamped to its ends, so "1e12" gives
  // index 4 of five inputs. The order is not reset between cases; "c" moves on from where the last
  // one left it.
  const Case cases[] = {{"2.9", 1}, {"-1.5", 0}, {"", 0},     {"abc", 0},
                        {"4", 3},   {"1e12", 4}, {"-1e12", 0}, {"3", 2}};
  for (const char* k : {"a", "b", "c", "d", "e"}) addInput(k, k);
  for (const Case& c : cases) {
    run("MoveInput", "c", c.value);
    EXPECT_EQ(store().indexOf("c"), int(c.index)) << c.value;
  }
  // Where it stands already: nothing changed, and the caller is told so.
  production().unsaved = false;
  // The last case left "c" at index 2, which is place 3. The call succeeds without an exception;
  // nothingMatched() and the reply tell the caller that it had no effect.
  const std::string reply = engine->functions().execute(makeCall("MoveInput", "c", "3"));
  EXPECT_TRUE(engine->functions().nothingMatched());
  EXPECT_EQ(reply, "Nothing changed: Input 3 (c) stands at that place already");
  EXPECT_FALSE(production().unsaved);
}

TEST_F(InputFunctionsTest, AutoPlaySwitchesMakeAListRecordAndSetOrToggle) {
  struct Case {
    const char* name;
    bool first;          // which flag
    bool startValue;
    bool expected;
  };
  // The expected value is the opposite of the start value in each row, so a call that leaves the
  // flag alone fails.
  const Case cases[] = {
      {"AutoPlayFirstOn", true, false, true},
      {"AutoPlayFirstOff", true, true, false},
      {"AutoPlayFirst", true, true, false},
      {"AutoPlayFirst", true, false, true},
      {"autoplaynexton", false, false, true},
      {"AutoPlayNextOff", false, true, false},
      {"AutoPlayNext", false, false, true},
      // Any other suffix inverts, as the bare name does.
      {"AutoPlayFirstX", true, false, true},
      {"AutoPlayFirstX", true, true, false},
      {"AutoPlayNextToggle", false, true, false},
      // In any letter case, as every other name.
      {"autoplayfirstx", true, false, true},
      {"AUTOPLAYFIRSTX", true, true, false},
      {"autoplaynexttoggle", false, true, false},
  };
  addInput("l", "List", "List");
  for (const Case& c : cases) {
    InputState& in = input("l");
    // A fresh record for each case, so no flag carries over from the one before.
    in.list = ListState{};
    (c.first ? in.list->autoPlayFirst : in.list->autoPlayNext) = c.startValue;
    run(c.name, "l");
    const ListState& list = *input("l").list;
    EXPECT_EQ(c.first ? list.autoPlayFirst : list.autoPlayNext, c.expected) << c.name;
  }
  addInput("v", "Video", "Video");
  production().unsaved = false;
  run("AutoPlayNextOn", "v");
  // A Video starts without a list record; the switch makes one that holds the wanted flag and is
  // otherwise empty.
  ASSERT_TRUE(input("v").list);
  EXPECT_TRUE(input("v").list->autoPlayNext);
  EXPECT_FALSE(input("v").list->autoPlayFirst);
  EXPECT_TRUE(input("v").list->items.empty());
  EXPECT_TRUE(production().unsaved);
  EXPECT_THROW(run("AutoPlayFirst", "nobody"), ApiError);
  EXPECT_THROW(run("AutoPlayFirstX", "nobody"), ApiError);
}

TEST_F(InputFunctionsTest, WaitForCompletionChangesNothing) {
  addInput("a", "A");
  const ProductionState before = production();
  QSignalSpy spy(engine.get(), &Engine::inputsChanged);
  // The name matches no input, and still the call must not throw as the other functions here do.
  run("WaitForCompletion", "nobody");
  EXPECT_EQ(production(), before);
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(InputFunctionsTest, ResetInputReloadsTheTitleBeforeTheSource) {
  addInput("t", "Title", "Title").gt = TitleState{};
  addInput("v", "Clip", "Video");
  start();
  test::processPending();
  std::vector<std::string> events;
  Catalog::reloadTitle() = [&](const std::string& key) {
    // Notes how many sources the key has had when the title is reloaded: 1 means the new source
    // was not yet built, so it starts from the reloaded title.
    events.push_back("title " + key + " builds " + std::to_string(factory.buildsOf[key]));
  };
  run("ResetInput", "t");
  run("ResetInput", "v");
  // The hook is static and refers to locals of this test, so it is cleared before they go out of
  // scope.
  Catalog::reloadTitle() = {};
  // A single entry: resetting the Video does not call the title hook, though its source is built a
  // second time as well.
  EXPECT_EQ(events, std::vector<std::string>{"title t builds 1"});
  EXPECT_EQ(factory.buildsOf["t"], 2);
  EXPECT_EQ(factory.buildsOf["v"], 2);
  EXPECT_THROW(run("ResetInput", "nobody"), ApiError);
}

}  // namespace
}  // namespace brv
