// The frame planner: what each frame shows, read from the production, the
// switcher, the live sources and the meters (frame_plan.h). It changes
// nothing it reads. It also keeps the view interests: the views the
// compositor draws only while something shows them.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plan/shared_inputs.h"

namespace brv {

class Engine;
class MixBuilder;
class SourceManager;
class Store;
class Switcher;
class TimeBase;
struct EngineDevices;
struct FramePlan;
struct FrameState;
struct MultiViewPlan;
struct OverlayPlan;
struct ProgramPlan;
struct ViewKind;

class FramePlanner {
 public:
  // `engine` is handed to the automation slot that names the preview
  // overlays; the planner itself reads only the services it is given.
  FramePlanner(const Engine& engine, Store& store, const TimeBase& time,
               const EngineDevices& devices, const Switcher& switcher,
               const SourceManager& sources, const MixBuilder& mix);

  // The plan of the next frame with its frame state and the views drawn on
  // demand that something shows.
  FramePlan nextFrame();

  // The frame plan and its parts. The frame state shares with the last
  // plan's state (nextFrame) every input whose revision did not move, its
  // key table while the keys and their order stay, and its table of
  // sources while the same inputs have one.
  FramePlan buildPlan() const;
  std::shared_ptr<const FrameState> frameState() const;
  // How many inputs the last plan's frame state had to compare with the
  // plan before, or copy; the others it took from that plan unread.
  std::size_t comparedInputs() const { return last_.compared; }
  ProgramPlan programPlan(const std::string& key) const;
  std::vector<OverlayPlan> overlayPlans(bool preview) const;
  // MultiView 1 (index 0) or 2 (index 1); built only while something shows
  // a multiview, unless `force`.
  std::optional<MultiViewPlan> multiviewPlan(int index, bool force) const;

  // Reference-counted interest in views the compositor draws only on demand.
  void addViewInterest(const ViewKind& view);
  void removeViewInterest(const ViewKind& view);
  const std::map<std::string, std::int32_t>& inputViewInterest() const {
    return inputViewInterest_;
  }
  const std::map<std::int32_t, std::int32_t>& maskViewInterest() const { return maskViewInterest_; }
  // Users of MultiView 2 for index 1, of any other multiview for index 0.
  std::int32_t multiviewInterest(int index) const { return multiviewInterest_[index == 1 ? 1 : 0]; }

  // Recomputes whether something shows each multiview from the interests
  // and the temporary users; once per frame.
  void updateMultiviewWanted();
  // Something shows both multiviews (a view interest or a temporary user).
  void setMultiviewWanted(bool wanted) { multiviewWanted_[0] = multiviewWanted_[1] = wanted; }
  void addMultiviewUser() { ++multiviewUsers_; }
  void removeMultiviewUser() {
    if (multiviewUsers_ > 0) --multiviewUsers_;
  }

 private:
  const Engine& engine_;
  Store& store_;
  const TimeBase& time_;
  const EngineDevices& devices_;
  const Switcher& switcher_;
  const SourceManager& sources_;
  const MixBuilder& mix_;
  std::map<std::string, std::int32_t> inputViewInterest_;
  std::map<std::int32_t, std::int32_t> maskViewInterest_;
  std::int32_t multiviewInterest_[2] = {0, 0};
  bool multiviewWanted_[2] = {false, false};  // each drawn while something shows it
  std::int32_t multiviewUsers_ = 0;
  // What the last plan's frame state was made of, for the next one.
  struct Seen {
    SharedInputs inputs;
    std::vector<std::uint64_t> revisions;  // each input's, as ProductionInputs gives them
    std::shared_ptr<const std::map<std::string, std::size_t>> index;
    std::shared_ptr<const std::map<std::string, std::size_t>> sourceTable;
    // Per input: its slot in sourceTable, kNoSource, or kSourceUnderTaken
    // (a source under a key an input before already took).
    std::vector<std::ptrdiff_t> sourceSlots;
    std::size_t compared = 0;
  };
  static constexpr std::ptrdiff_t kNoSource = -1;
  static constexpr std::ptrdiff_t kSourceUnderTaken = -2;
  std::shared_ptr<const FrameState> frameState(Seen& next) const;
  Seen last_;
};

}  // namespace brv
