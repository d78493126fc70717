// The replay functions that edit events: lists, copying and moving, order,
// cameras and text, in and out points, speeds, deleting, duplicating and
// the sound source.
#include <QFileInfo>

#include "engine/catalog/function_catalog.h"
#include "replay_fixture.h"
#include "show/replay/replay_names.h"

namespace brv::test {
namespace {

// Runs replay functions by name and compares the stored events, the selection and the returned
// text with what is expected. The constructor adds the replay input first, since cfg() and the
// functions need one. Tests then put events straight into cfg() with chosen ids and times, and set
// selectedIds where a function works on the selection. An empty string from run() means success;
// other text is the error. Steps within a test build on the state left by earlier ones, so
// reordering them changes the expected values.
class ReplayEditTest : public ReplayTest {
 protected:
  ReplayEditTest() { addReplay(); }
  // An event in a list, in and out in seconds after 10:00:00.
  int add(int id, int list, double in, double out, std::vector<int> cameras = {1}) {
    // Written past addEvent, so the test picks the id itself and no minimum length applies; equal
    // in and out give an event without length.
    ReplayEvent e;
    e.id = id;
    e.list = list;
    e.inPoint = kTen + in * 1000;
    e.outPoint = kTen + out * 1000;
    e.cameras = std::move(cameras);
    cfg().events.push_back(e);
    return id;
  }
  // The id must exist, as the pointer is not checked. Look the event up again after each run,
  // because inserting or deleting can move the stored events.
  const ReplayEvent& event(int id) { return *replay->eventById(id); }
  std::vector<int> ids() {
    std::vector<int> out;
    for (const ReplayEvent& e : cfg().events) out.push_back(e.id);
    return out;
  }
};

TEST_F(ReplayEditTest, EveryNameOfTheReplayGroupRuns) {
  std::vector<std::string> missing;
  // Asks only whether each catalogue name is built; none of the functions is called here.
  for (const std::string& name : functionsInCategory("Replay"))
    if (!replayNameBuilt(name)) missing.push_back(name);
  EXPECT_TRUE(missing.empty()) << (missing.empty() ? std::string() : missing.front());
}

TEST_F(ReplayEditTest, ListsAreChosenCopiedMovedAndOrdered) {
  // Names count lists from 1 and the stored index from 0, so 20 gives 19. Numbers outside 1 to 20
  // are clamped: 25 gives 19 and 0 gives 0.
  const struct {
    const char* name;
    int list;
  } lists[] = {{"ReplaySelectEvents1", 0}, {"ReplaySelectEvents20", 19},
               {"ReplaySelectEvents25", 19}, {"ReplaySelectEvents0", 0},
               {"ReplaySelectEvents3", 2}};
  for (const auto& c : lists) {
    // No event has id 7; it is there so that the clearing of the selection shows.
    replay->selectedIds = {7};
    EXPECT_EQ(run(c.name), "");
    EXPECT_EQ(cfg().selectedList, c.list) << c.name;
    EXPECT_TRUE(replay->selectedIds.empty()) << c.name;
  }
  // Too large for a 32-bit int: an error instead of a clamp, and list 2 from the last case stays
  // selected.
  EXPECT_NE(run("ReplaySelectEvents99999999999"), "");
  EXPECT_EQ(cfg().selectedList, 2);

  cfg().selectedList = 0;
  add(4, 0, 10, 12);
  add(2, 0, 20, 22);
  add(9, 1, 30, 32);  // the last event, in another list
  replay->selectedIds = {4, 2};
  // Here the value is the index itself, unlike the number in the names above: "3" is list 3, and
  // 25 is clamped to 19.
  const struct {
    std::string value;
    int list;
  } copies[] = {{"3", 3}, {"25", 19}, {"", 0}};
  // The highest id so far is 9, so the first round of two copies takes 10 and 11, the next 12 and
  // 13.
  int next = 10;
  for (const auto& c : copies) {
    const std::size_t before = cfg().events.size();
    EXPECT_EQ(run("ReplayCopySelectedEvent", c.value), "");
    ASSERT_EQ(cfg().events.size(), before + 2);
    // Storage order of the copied events, new ids above all, at the end.
    EXPECT_EQ(cfg().events[before].id, next);
    EXPECT_EQ(cfg().events[before].inPoint, kTen + 10000);
    EXPECT_EQ(cfg().events[before + 1].id, next + 1);
    EXPECT_EQ(cfg().events[before].list, c.list) << c.value;
    next += 2;
  }
  // Drops the six copies, leaving 4, 2, 9 for the order checks.
  cfg().events.resize(3);
  EXPECT_EQ(run("ReplayMoveLastEvent", "5"), "");
  EXPECT_EQ(event(9).list, 5);
  EXPECT_EQ(event(4).list, 0);

  // Up on the first event of the list moves nothing, but sorting ends.
  cfg().autoSort = true;
  replay->selectedIds = {4};
  EXPECT_EQ(run("ReplayMoveSelectedEventUp"), "");
  EXPECT_EQ(ids(), (std::vector<int>{4, 2, 9}));
  EXPECT_FALSE(cfg().autoSort);
  EXPECT_EQ(run("ReplayMoveSelectedEventDown"), "");
  EXPECT_EQ(ids(), (std::vector<int>{2, 4, 9}));
  // Event 9 is in list 5: the end of list 0.
  EXPECT_EQ(run("ReplayMoveSelectedEventDown"), "");
  EXPECT_EQ(ids(), (std::vector<int>{2, 4, 9}));
}

TEST_F(ReplayEditTest, CamerasAndTextOfTheLastOrSelectedEvents) {
  add(1, 0, 10, 12, {1, 5});
  // Camera 2 is there twice: toggling camera 3 must keep both entries, while switching camera 2
  // off must remove both.
  add(2, 0, 20, 22, {2, 2, 4});
  EXPECT_EQ(run("ReplayToggleLastEventCamera3"), "");
  EXPECT_EQ(event(2).cameras, (std::vector<int>{2, 2, 3, 4}));
  EXPECT_EQ(run("ReplayToggleLastEventCamera3"), "");
  EXPECT_EQ(event(2).cameras, (std::vector<int>{2, 2, 4}));
  EXPECT_EQ(run("ReplayLastEventCameraOff", "2"), "");
  EXPECT_EQ(event(2).cameras, (std::vector<int>{4}));
  EXPECT_EQ(run("ReplayLastEventCameraOn", "1"), "");
  EXPECT_EQ(event(2).cameras, (std::vector<int>{1, 4}));
  // Camera 20 is clamped to 16, replaces the whole set and also becomes the event's current
  // camera.
  EXPECT_EQ(run("ReplayLastEventSingleCameraOn", "20"), "");
  EXPECT_EQ(event(2).cameras, (std::vector<int>{16}));
  EXPECT_EQ(event(2).camera, 16);
  EXPECT_EQ(event(1).cameras, (std::vector<int>{1, 5}));

  // Only the part after the comma becomes the text; a value without a comma is taken whole.
  EXPECT_EQ(run("ReplaySetLastEventTextCamera", "2,Goal"), "");
  EXPECT_EQ(event(2).text, "Goal");
  EXPECT_EQ(run("ReplayAppendLastEventText", "Save"), "");
  EXPECT_EQ(event(2).text, "GoalSave");
  EXPECT_EQ(run("ReplaySetLastEventTextCamera", "no comma"), "");
  EXPECT_EQ(event(2).text, "no comma");
  // Nothing selected: nothing changes and the call succeeds.
  EXPECT_EQ(run("ReplaySetSelectedEventText", "x"), "");
  EXPECT_EQ(event(1).text, "");
  replay->selectedIds = {1, 2};
  EXPECT_EQ(run("ReplayAppendSelectedEventTextCamera", "3,!"), "");
  EXPECT_EQ(event(1).text, "!");
  EXPECT_EQ(event(2).text, "no comma!");
}

TEST_F(ReplayEditTest, PointsNeverCloserThanHalfASecondAndSpeeds) {
  add(1, 0, 10, 12);
  replay->selectedIds = {1};
  // 25 frames a second: -1000 frames is 40 s.
  EXPECT_EQ(run("ReplayMoveSelectedOutPoint", "-1000"), "");
  // 12 s less 40 s would lie before the in-point at 10 s, so the out-point stops at 10.5 s.
  EXPECT_EQ(event(1).outPoint - event(1).inPoint, 500);
  EXPECT_EQ(run("ReplayMoveSelectedInPoint", "-25"), "");
  EXPECT_EQ(event(1).inPoint, kTen + 9000);
  // Moving the in-point by 25 frames, one second, also takes the channel to the new point.
  EXPECT_EQ(replay->channels[0].position, kTen + 9000);
  replay->channels[0].position = replay->channels[1].position = kTen + 60000;
  EXPECT_EQ(run("ReplayUpdateSelectedInPoint"), "");
  // The position at 60 s lies past the out-point at 10.5 s, so the in-point stops at 10 s.
  EXPECT_EQ(event(1).inPoint, event(1).outPoint - 500);
  EXPECT_EQ(run("ReplayUpdateSelectedOutPoint"), "");
  EXPECT_EQ(event(1).outPoint, kTen + 60000);

  cfg().speed = 0.25;
  const struct {
    const char* name;
    std::string value;
    // A speed of -1 means the event has none of its own; in a played list it takes over the speed
    // of the event before.
    double speed;
  } speeds[] = {{"ReplayUpdateSelectedSpeed", "", 0.25},
                {"ReplayUpdateSelectedSpeedDefault", "", -1},
                {"ReplayUpdateSelectedSpeedFromValue", "0.7", 0.7},
                {"ReplayUpdateSelectedSpeedFromValue", "", 1.0}};
  for (const auto& c : speeds) {
    EXPECT_EQ(run(c.name, c.value), "");
    EXPECT_DOUBLE_EQ(event(1).speed, c.speed) << c.name << " " << c.value;
  }
}

TEST_F(ReplayEditTest, DeleteDuplicateAndTheSoundSource) {
  add(3, 0, 10, 12);
  add(5, 0, 20, 22);
  replay->selectedIds = {3};
  EXPECT_EQ(run("ReplayDuplicateSelectedEvent"), "");
  // The copy takes the next free id, 6, but is stored right behind its source.
  EXPECT_EQ(ids(), (std::vector<int>{3, 6, 5}));
  EXPECT_EQ(event(6).inPoint, event(3).inPoint);
  EXPECT_EQ(run("ReplayDuplicateLastEvent"), "");
  // Event 5 starts at 20 s and the newer event 6 at 10 s, so the last event is 5: time decides,
  // not the id.
  EXPECT_EQ(ids(), (std::vector<int>{3, 6, 5, 7}));
  replay->selectedIds = {3, 6};
  EXPECT_EQ(run("ReplayDeleteSelectedEvent"), "");
  EXPECT_EQ(ids(), (std::vector<int>{5, 7}));
  EXPECT_TRUE(replay->selectedIds.empty());
  // An open mark whose in-point is the latest is the last event.
  add(8, 1, 40, 40);
  EXPECT_EQ(run("ReplayDeleteLastEvent"), "");
  EXPECT_EQ(ids(), (std::vector<int>{5, 7}));
  // Cleared first, so that the flag seen below can only come from the call.
  Store::get().production.unsaved = false;
  EXPECT_EQ(run("ReplaySetAudioSource", "Follow"), "");
  EXPECT_EQ(cfg().audioSource, "Follow");
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(run("ReplaySetAudioSource"), "");
  EXPECT_EQ(cfg().audioSource, "");
}

TEST_F(ReplayEditTest, SelectedEventsGoToOneListInputAsFiles) {
  record(kTen, 50);
  add(1, 0, 0.2, 0.8);
  add(2, 0, 1.0, 1.0);  // no length: not exported
  add(3, 0, 1.0, 1.6, {2});
  cfg().exportFolder = dir.filePath("out").toStdString();
  // With only the event without length selected nothing is left to export, which is an error; in
  // the mixed selection below it is just skipped.
  replay->selectedIds = {2};
  EXPECT_EQ(run("ReplayMoveSelectedEventsToList"), "No selected events to move to the List");
  replay->selectedIds = {1, 2, 3};
  // Returns a copy, empty while no List input exists, so it can be polled before the first export
  // arrives.
  const auto items = [&]() -> std::vector<ListItem> {
    for (const InputState& in : Store::get().production.inputs)
      if (in.type == "List" && in.list) return in.list->items;
    return {};
  };
  for (std::size_t round = 1; round <= 2; ++round) {
    EXPECT_EQ(run("ReplayMoveSelectedEventsToList"), "");
    // Files arrive after the call has returned, and pending work must be processed for them to
    // show. Two per round gives 2, then 4; a timeout ends the test before all[2] is read.
    ASSERT_TRUE(waitFor([&] {
      processPending();
      return items().size() == 2 * round;
    }, 60000)) << round;
  }
  int lists = 0;
  for (const InputState& in : Store::get().production.inputs)
    if (in.type == "List") {
      ++lists;
      EXPECT_EQ(in.title, "Replay Events");
    }
  // The second round adds to the list input of the first instead of making another.
  EXPECT_EQ(lists, 1);
  const auto all = items();
  const QString first = QString::fromStdString(all[0].path);
  EXPECT_TRUE(first.startsWith(dir.filePath("out") + "/Replay Event 1 - ")) << all[0].path;
  EXPECT_TRUE(QFileInfo(first).size() > 0);
  // The second round never overwrites the first files.
  EXPECT_NE(all[2].path, all[0].path);
  EXPECT_TRUE(QString::fromStdString(all[2].path).endsWith(" 2.mp4")) << all[2].path;
  // Ends the exports while the fixture and its folder still exist.
  replay::stopListExports();
}

}  // namespace
}  // namespace brv::test
