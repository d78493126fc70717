// Replay playback: modes, live, speed, cameras, clips and the per-frame tick.
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_engine.h"

namespace brv {

// A missing configuration or any channel value other than "A" or "B" reads as "AB".
std::string ReplayEngine::mode() const {
  const ReplaySource* c = cfg();
  if (c && (c->channel == "A" || c->channel == "B")) return c->channel;
  return "AB";
}

void ReplayEngine::setMode(const std::string& m) {
  // Joining the channels first lines B up with A, so both continue from one moment; B keeps its
  // own camera.
  if (m == "AB") {
    channels[1].position = channels[0].position;
    channels[1].playing = channels[0].playing;
    channels[1].direction = channels[0].direction;
  }
  editCfg([&](ReplaySource& r) { r.channel = m; }, false);
}

// An explicit "A" or "B" wins over the mode; any other text, including an empty one, falls back to
// the channels the mode selects.
std::vector<int> ReplayEngine::targets(const std::string& channel) const {
  if (channel == "A") return {0};
  if (channel == "B") return {1};
  const std::string m = mode();
  if (m == "A") return {0};
  if (m == "B") return {1};
  return {0, 1};
}

bool ReplayEngine::live() const {
  const ReplaySource* c = cfg();
  return c && c->live;
}

// Returns a channel from the clips slot to the camera remembered in returnCamera, where -1 means
// none and gives camera 0. The position jumps to that camera's recorded end, or to the current
// time when it has no recording.
void ReplayEngine::leaveClips(int index) {
  Channel& ch = channels[index];
  if (ch.camera == kClips) {
    ch.camera = std::max(returnCamera[index], 0);
    returnCamera[index] = -1;
    const double end = recordedEnd(ch.camera);
    ch.position = end > 0 ? end : nowMs();
  } else {
    returnCamera[index] = -1;
  }
}

void ReplayEngine::setLive(bool on) {
  // Going live drops running and queued events on both channels; switching live off changes only
  // the flag.
  if (on)
    for (int i = 0; i < 2; ++i) {
      channels[i].queue.clear();
      channels[i].clip.reset();
      channels[i].eventsActive = false;
      channels[i].playing = false;
      leaveClips(i);
    }
  editCfg([on](ReplaySource& r) { r.live = on; }, false);
}

double ReplayEngine::speed() const {
  const ReplaySource* c = cfg();
  return c ? c->speed : 1.0;
}

void ReplayEngine::setSpeed(double s) {
  // NaN reads as 0: the state never holds a speed that is not a number.
  s = std::isnan(s) ? 0.0 : std::clamp(s, 0.0, 4.0);
  // While a clip is set, advance() uses the clip's speed instead of the configured one, so the
  // running clip and all queued ones must be changed too.
  for (Channel& ch : channels) {
    if (ch.clip) ch.clip->speed = s;
    for (Clip& clip : ch.queue) clip.speed = s;
  }
  editCfg([s](ReplaySource& r) { r.speed = s; }, false);
}

void ReplayEngine::setCamera(int index, int slot) {
  if (slot < 0 || slot > kClips || index < 0 || index > 1) return;
  Channel& ch = channels[index];
  if (slot == kClips) {
    // Remember the camera only when coming from a real one; choosing the clips slot twice would
    // otherwise overwrite it with the clips slot itself.
    if (ch.camera != kClips) returnCamera[index] = ch.camera;
  } else {
    returnCamera[index] = -1;
  }
  ch.camera = slot;
  editCfg(
      [&](ReplaySource& r) {
        if (index == 0)
          r.cameraA = slot + 1;
        else
          r.cameraB = slot + 1;
      },
      false);
}

double ReplayEngine::displayPos(int index) const {
  if (index < 0) index = mode() == "B" ? 1 : 0;
  return channels[std::min(index, 1)].position;
}

void ReplayEngine::seek(double t) {
  const double start = recordedStart(-1);
  const double end = recordedEnd(-1);
  // The lower bound is the smaller of start and end because std::clamp needs ordered bounds.
  // Without a recording the time is taken as given.
  const double p = end > 0 ? std::clamp(t, std::min(start, end), end) : t;
  for (int i : targets({})) channels[i].position = p;
  // Live has to end here, or the next tick would move the position back to the recorded end.
  if (live()) editCfg([](ReplaySource& r) { r.live = false; }, false);
  Q_EMIT positionChanged();
}

void ReplayEngine::playPause() {
  const std::vector<int> ts = targets({});
  bool p = false;
  // One playing target is enough to pause them all: with A playing and B paused, both end up
  // paused.
  for (int i : ts) p = p || channels[i].playing;
  if (live()) {
    for (int i : ts) channels[i].position = recordedEnd(channels[i].camera);
    editCfg([](ReplaySource& r) { r.live = false; }, false);
    // Leaving live counts as having played, so the press freezes each target at its camera's
    // recorded end.
    p = true;
  }
  for (int i : ts) channels[i].playing = !p;
  Q_EMIT changed();
}

InputState* ReplayEngine::inputOfChannel(int index) const {
  if (index == 1)
    if (InputState* b = inputB()) return b;
  return inputA();
}

void ReplayEngine::transitionBack(const std::string&) {
  const ReplaySource* c = cfg();
  if (!c || !c->autoTransition || programBeforeReplay.empty() ||
      !std::as_const(store_).input(programBeforeReplay))
    return;
  try {
    engine_.switcher().transition(kMainMix, c->outTransition.effect, c->outTransition.duration,
                                  programBeforeReplay);
  } catch (const std::exception& e) {
    qWarning("Instant Replay: the transition back failed: %s", e.what());
  }
}

void ReplayEngine::stopEvents(bool withTransition) {
  // Read before the loop, which clears the flags.
  const bool wasPlaying = channels[0].eventsActive || channels[1].eventsActive;
  for (int i = 0; i < 2; ++i) {
    channels[i].queue.clear();
    channels[i].clip.reset();
    channels[i].eventsActive = false;
    channels[i].playing = false;
    leaveClips(i);
  }
  // The transition reads programBeforeReplay, so it must run before that is cleared.
  if (wasPlaying && withTransition) transitionBack("out");
  programBeforeReplay.clear();
  Q_EMIT changed();
}

void ReplayEngine::startClip(int index, const Clip& clip) {
  Channel& ch = channels[index];
  ch.clip = clip;
  ch.playing = true;
  ch.direction = 1;
  ch.position = clip.inPoint;
  // The serial rises on each start, so a restart of the same clip can be told from one that is
  // still running.
  ++ch.clipSerial;
  if (clip.camera == kClips && ch.camera != kClips) returnCamera[index] = ch.camera;
  ch.camera = clip.camera;
  // In "AB" mode B follows A's clip without being given one of its own, which lets tick() go on
  // copying A's position to it.
  if (index == 0 && mode() == "AB") {
    Channel& b = channels[1];
    b.position = clip.inPoint;
    b.playing = true;
    b.direction = 1;
    if (clip.camera == kClips) {
      if (b.camera != kClips) {
        returnCamera[1] = b.camera;
        b.camera = kClips;
      }
    } else if (b.camera == kClips) {
      leaveClips(1);
    } else {
      returnCamera[1] = -1;
    }
  }
  Q_EMIT changed();
}

void ReplayEngine::cueClip(const ReplayEvent& event) {
  if (event.camera != 17) return;
  for (int i : targets({})) {
    Channel& ch = channels[i];
    // A channel that is playing events is left alone; cueing touches only idle ones.
    if (ch.eventsActive) continue;
    if (ch.camera != kClips) returnCamera[i] = ch.camera;
    ch.camera = kClips;
    ch.playing = false;
    ch.position = event.inPoint;
  }
  if (live()) editCfg([](ReplaySource& r) { r.live = false; }, false);
  Q_EMIT positionChanged();
}

void ReplayEngine::finishEvents(int index) {
  Channel& ch = channels[index];
  const bool wasPlaying = ch.playing;
  ch.clip.reset();
  ch.eventsActive = false;
  const ReplaySource* c = cfg();
  const bool continuePlayback = c && c->continuePlayback;
  if (ch.camera == kClips) {
    leaveClips(index);
    ch.playing = wasPlaying && continuePlayback;
  }
  if (mode() == "AB" && index == 0) {
    if (channels[1].camera == kClips)
      leaveClips(1);
    else
      returnCamera[1] = -1;
  }
  if (InputState* in = inputOfChannel(index)) {
    // The key is copied before the trigger fires, and the configuration is looked up again
    // afterwards, so nothing below relies on pointers fetched before the call.
    const std::string key = in->key;
    engine_.triggers().fire(key, "OnReplayEventsCompleted");
  }
  if (cfg()) {
    if (!continuePlayback) {
      ch.playing = false;
      if (mode() == "AB") channels[1 - index].playing = false;
    }
    transitionBack("out");
  }
  programBeforeReplay.clear();
  Q_EMIT changed();
}

void ReplayEngine::advance(int index, double dt, bool& moved) {
  const ReplaySource* c = cfg();
  Channel& ch = channels[index];
  if (live() && !ch.eventsActive) {
    const double e = recordedEnd(ch.camera);
    if (e > 0) {
      // Live playback sits 40 ms behind the newest recorded moment of the channel's camera.
      ch.position = e - 40;
      moved = true;
    }
    return;
  }
  if (!ch.playing) return;
  const double v = ch.clip ? ch.clip->speed : c->speed;
  // The reverse setting applies only outside clips. With 40 ms elapsed at speed 0.5 and direction
  // 1, reverse moves the position by -20 ms, while a clip at that speed moves by +20 ms.
  const double r = c->reverse && !ch.clip ? -1.0 : 1.0;
  ch.position += dt * v * ch.direction * r;
  moved = true;
  if (!ch.clip) {
    const double s = recordedStart(ch.camera);
    const double e = recordedEnd(ch.camera);
    // Reaching the end holds the position but leaves the channel playing, so it moves on as the
    // recording grows; reaching the start stops it.
    if (e > 0 && ch.position >= e) ch.position = e;
    if (s > 0 && ch.position <= s) {
      ch.position = s;
      ch.playing = false;
      Q_EMIT changed();
    }
  } else if (ch.direction > 0) {
    if (ch.position >= ch.clip->outPoint) {
      if (!ch.queue.empty()) {
        // The next clip starts exactly at its in point; any overshoot past the old out point is
        // dropped.
        const Clip next = ch.queue.front();
        ch.queue.pop_front();
        startClip(index, next);
      } else {
        ch.position = ch.clip->outPoint;
        finishEvents(index);
      }
    }
  } else if (ch.direction < 0) {
    if (ch.position <= ch.clip->inPoint) {
      ch.position = ch.clip->inPoint;
      finishEvents(index);
    }
  }
}

void ReplayEngine::tick(double now) {
  syncRecorders();
  // The first tick advances nothing, a clock that steps back counts as 0, and a stall of 1000 ms
  // advances only 250 ms.
  const double dt = lastTick == 0 ? 0 : std::clamp(now - lastTick, 0.0, 250.0);
  lastTick = now;
  if (!cfg()) {
    refreshStatus(now);
    return;
  }
  bool movedA = false;
  advance(0, dt, movedA);
  // advance() can finish events and fire triggers, so the configuration is checked again before
  // going on.
  if (!cfg()) return;
  // B mirrors A only while it has no clip of its own; otherwise it is advanced separately below.
  if (mode() == "AB" && !channels[1].clip) {
    Channel& b = channels[1];
    b.position = channels[0].position;
    b.playing = channels[0].playing;
    b.direction = channels[0].direction;
    if (live()) {
      // In live mode B follows the end of its own camera, which can differ from A's.
      const double e = recordedEnd(b.camera);
      if (e > 0) b.position = e - 40;
    }
    if (movedA) Q_EMIT positionChanged();
  } else {
    bool movedB = false;
    advance(1, dt, movedB);
    if (movedB || movedA) Q_EMIT positionChanged();
  }
  flyTick(now);
  refreshStatus(now);
}

}  // namespace brv
