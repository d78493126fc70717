// The scroll state of each teleprompter input: the position is a straight
// line in time (a base position, the time it was taken, a speed in lines per
// minute), so any thread can tell where the script is at any moment. Every
// change of motion first takes the current position as the new base, so the
// position never jumps. The position is written into the input's params
// when scrolling stops or jumps, without marking the production unsaved.
//
// The registry and the operations belong to the GUI thread; other threads
// reach a runtime through a pointer taken there and read it under `mutex`.
// Lock order: a runtime's mutex, then the layout cache's, never the reverse.
#pragma once

#include <QSize>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"

namespace brv::prompter {

struct PromptRt {
  std::mutex mutex;
  int posRev = 0;
  bool playing = false;  // the countdown included
  double basePos = 0;    // lines, at anchorMs
  double anchorMs = 0;
  double speed = 60;  // lines per minute, negative towards the top
  double countdownEndMs = 0;  // 0: none
  double maxPos = 1e9;        // lastLine of the layout last seen
  std::string layoutKey;
  std::vector<PPara> paras;

  // The position at a presenter-clock time; the caller holds `mutex`.
  double pos(double nowMs) const;
};

std::shared_ptr<PromptRt> promptRt(const std::string& key);
double promptPos(const std::string& key);
// Brings the runtime in line with params that may have changed: a new
// stored position (a production opened), a new layout (the reading place
// carried over by source line), a new speed.
void syncPrompt(const std::string& key, const PrompterParams& params);

void prompterPlay(const std::string& key);
void prompterPause(const std::string& key);
void prompterToggle(const std::string& key);
void prompterTop(const std::string& key);
void prompterSpeed(const std::string& key, double linesPerMinute);
void prompterSeek(const std::string& key, double position);
// direction > 0: the next section, else the previous one.
void prompterSection(const std::string& key, int direction);
// Once per engine frame: pauses a playing prompter that reached its end
// (or its start, scrolling back), on the next event-loop turn.
void prompterTick(const std::string& key);

// A production was opened: every teleprompter stops at the place its params
// store (a running one would otherwise scroll on from there).
void stopPromptersAtStoredPlace();

// The size positions are counted at: the engine's output size.
QSize prompterOutputSize();
// Drops every runtime (tests).
void forgetPromptRts();

}  // namespace brv::prompter
