// The program edit: the program log turned into cuts of the recorded
// angles. A switch to an input that was not recorded keeps the program
// recording on screen (else the angle shown before, else the first).
#include <algorithm>

#include "ui/outputs/timeline/timeline.h"

namespace brv::nle {

std::vector<EditSegment> programEdit(const std::vector<ProgramSwitch>& switches,
                                     const std::vector<TakeFile>& video, int64_t length,
                                     const TimelineRate& rate) {
  int32_t programIndex = -1;
  for (size_t i = 0; i < video.size(); ++i)
    if (video[i].program) programIndex = static_cast<int32_t>(i);
  const auto clamp = [length](int64_t x) { return std::clamp<int64_t>(x, 0, std::max<int64_t>(0, length)); };

  std::vector<EditSegment> cuts;
  int32_t previous = -1;
  for (size_t i = 0; i < switches.size(); ++i) {
    const int64_t start = clamp(msToFrames(switches[i].atMs, rate));
    const int64_t end = i + 1 < switches.size() ? clamp(msToFrames(switches[i + 1].atMs, rate)) : length;
    if (start >= end) continue;
    int32_t angle = -1;
    for (size_t v = 0; v < video.size() && angle < 0; ++v)
      if (!video[v].inputKey.empty() && video[v].inputKey == switches[i].inputKey) angle = static_cast<int32_t>(v);
    if (angle < 0) angle = programIndex >= 0 ? programIndex : previous >= 0 ? previous : 0;
    previous = angle;
    if (!cuts.empty() && cuts.back().angle == angle && cuts.back().end == start)
      cuts.back().end = end;
    else
      cuts.push_back({angle, start, end});
  }
  if (cuts.empty() && length > 0) cuts.push_back({programIndex >= 0 ? programIndex : 0, 0, length});
  // Gapless: each cut starts where the one before ended, the last ends at S.
  for (size_t i = 0; i < cuts.size(); ++i) cuts[i].start = i == 0 ? 0 : cuts[i - 1].end;
  if (!cuts.empty()) cuts.back().end = length;
  return cuts;
}

}  // namespace brv::nle
