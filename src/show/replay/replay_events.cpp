// Replay events: lists, numbering, marks and playing events on a channel.
#include <QDateTime>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/engine.h"
#include "show/replay/replay_engine.h"

namespace brv {

// Clamped to 0 to 19, so a stored number outside that range still names a list; 0 without a
// configuration.
int ReplayEngine::currentList() const {
  const ReplaySource* c = cfg();
  return c ? std::clamp(c->selectedList, 0, 19) : 0;
}

// A negative list means the current one. The pointers lead into the configuration's own events, so
// they must not be kept across addEvent, which appends and may sort.
std::vector<ReplayEvent*> ReplayEngine::listEvents(int list) const {
  ReplaySource* c = cfg();
  std::vector<ReplayEvent*> out;
  if (!c) return out;
  if (list < 0) list = currentList();
  for (ReplayEvent& e : c->events)
    if (e.list == list) out.push_back(&e);
  return out;
}

ReplayEvent* ReplayEngine::eventById(int id) const {
  ReplaySource* c = cfg();
  if (!c) return nullptr;
  for (ReplayEvent& e : c->events)
    if (e.id == id) return &e;
  return nullptr;
}

QString ReplayEngine::formatId(int id) const {
  const ReplaySource* c = cfg();
  // The digits are a minimum width: with four, 7 gives "0007" and 12345 is printed in full.
  const int digits = c ? std::clamp(c->idDigits, 1, 8) : 4;
  return QString("%1").arg(id, digits, 10, QChar('0'));
}

QString ReplayEngine::formatTime(double t, bool withDate) {
  // Written as a negation so that NaN is caught together with zero and negative times.
  if (!(t > 0)) return withDate ? "--" : "00:00:00.00";
  const auto ms = static_cast<qint64>(t);
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
  return time.toString(withDate ? "yyyy-MM-dd HH:mm:ss" : "HH:mm:ss") + "." +
         QString("%1").arg(static_cast<int>((ms % 1000) / 10), 2, 10, QChar('0'));
}

QString ReplayEngine::formatDuration(double d) {
  if (!(d > 0)) d = 0;
  // The cap keeps the cast within the integer's range. 3725678 ms gives s = 3725 and the text
  // 01:02:05.67; hundredths are cut off, not rounded.
  const auto ms = static_cast<long long>(std::min(d, 9e15));
  const long long s = ms / 1000;
  auto two = [](long long v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
  return QString("%1:%2:%3.%4")
      .arg(two(s / 3600), two((s / 60) % 60), two(s % 60), two((ms % 1000) / 10));
}

int ReplayEngine::addEvent(double in, double out, int list) {
  ReplaySource* c = cfg();
  if (!c) {
    Q_EMIT changed();
    // 0 stands for no event, since the numbering below starts at 1.
    lastEventId = 0;
    selectedIds = {0};
    return 0;
  }
  int id = 1;
  // One above the highest id in use: 3 and 7 give 8, and gaps are not filled.
  for (const ReplayEvent& e : c->events) id = std::max(id, e.id + 1);
  const int channel = targets({}).front();
  ReplayEvent event;
  event.id = id;
  event.camera = channels[channel].camera + 1;
  event.cameras = {event.camera};
  event.inPoint = in;
  event.outPoint = out;
  // Not a speed of its own: playEvents uses an event's speed only when it is above 0.
  event.speed = -1;
  event.list = list < 0 ? currentList() : list;
  // On the Clips track the new event takes file, start and speed from an event whose clip covers
  // the in-point, up to 1000 ms past its end. The last match wins.
  if (event.camera == 17)
    for (const ReplayEvent& e : c->events)
      if (e.camera == 17 && !e.clip.empty() && e.clipStart <= in && in <= e.outPoint + 1000) {
        event.clip = e.clip;
        event.clipStart = e.clipStart;
        event.speed = e.speed;
      }
  editCfg(
      [&](ReplaySource& r) {
        r.events.push_back(event);
        if (r.autoSort)
          std::stable_sort(r.events.begin(), r.events.end(),
                           [](const ReplayEvent& a, const ReplayEvent& b) {
                             // The stable sort keeps events with equal in-points in their order.
                             // Positions can change here, so the id is what callers keep.
                             return a.inPoint < b.inPoint;
                           });
      },
      true);
  lastEventId = id;
  selectedIds = {id};
  return id;
}

void ReplayEngine::markIn() {
  const ReplaySource* c = cfg();
  if (!c) return;
  const Channel& ch = channels[targets({}).front()];
  double t = c->live ? recordedEnd(ch.camera) : ch.position;
  // With nothing recorded yet, the wall clock supplies the mark.
  if (t <= 0) t = nowMs();
  // Pre-roll is in seconds: a mark at 100000 with 2 s gives an in-point of 98000. The out-point 0
  // leaves the event open, and playEvents skips it until markOut closes it.
  markInId = addEvent(t - c->preRoll * 1000, 0, -1);
  markPending = true;
}

void ReplayEngine::markOut() {
  const ReplaySource* c = cfg();
  if (!c || !markPending) return;
  const Channel& ch = channels[targets({}).front()];
  // In live mode the mark never falls more than 100 ms behind the wall clock, even when the
  // recorded end does.
  const double t = c->live ? std::max(recordedEnd(ch.camera), nowMs() - 100) : ch.position;
  markPending = false;
  const double post = c->postRoll;
  const int id = markInId;
  editCfg(
      [&](ReplaySource& r) {
        for (ReplayEvent& e : r.events)
          if (e.id == id) {
            // The event gets at least 500 ms, also when the playhead went back before the
            // in-point: in 10000, mark 10100 and no post-roll give 10500.
            e.outPoint = std::max(t + post * 1000, e.inPoint + 500);
            break;
          }
      },
      true);
}

void ReplayEngine::markInOut(double seconds, bool recorded) {
  const ReplaySource* c = cfg();
  if (!c) return;
  const Channel& ch = channels[targets({}).front()];
  const double a = recorded && !c->live ? ch.position
                                        : std::max(recordedEnd(ch.camera), nowMs() - 100);
  // With a = 100000, 10 seconds, pre-roll 1 and post-roll 2, the event runs from 89000 to 102000,
  // or to 100000 when `recorded` is set.
  const double in = a - seconds * 1000 - c->preRoll * 1000;
  const double out = a + (recorded ? 0.0 : c->postRoll * 1000);
  addEvent(in, out, -1);
}

void ReplayEngine::playEvents(const std::vector<int>& ids, bool toProgram, bool allAngles) {
  const ReplaySource* c = cfg();
  if (!c || ids.empty()) return;
  const int index = targets({}).front();
  Channel& ch = channels[index];
  ch.queue.clear();
  ch.clip.reset();
  // An event without its own speed takes the one before it: speeds -1, 0.5, -1 with a configured 1
  // play at 1, 0.5, 0.5.
  double running = c->speed > 0 ? c->speed : 1.0;
  std::deque<Clip> queue;
  for (int id : ids) {
    const ReplayEvent* e = eventById(id);
    if (!e || !(e->outPoint > e->inPoint)) continue;
    const double speed = e->speed > 0 ? e->speed : running;
    running = speed;
    // A finished flight splits the event: the first camera up to flyAt, the flight from the Clips
    // track at speed 1, then the last camera from flyAt on. A lead or rest of 40 ms or less is
    // dropped.
    if (!e->fly.empty() && e->flyState == "ready" && e->flyIn < e->flyOut &&
        e->flyChain.size() >= 2) {
      const int first = std::clamp(e->flyChain.front() - 1, 0, 15);
      const int last = std::clamp(e->flyChain.back() - 1, 0, 15);
      const bool lead = e->flyAt > e->inPoint + 40;
      if (lead) queue.push_back({id, first, e->inPoint, e->flyAt, speed, false});
      // Counts as a continuation only when a lead clip precedes it; otherwise the flight opens the
      // event.
      queue.push_back({id, kClips, e->flyIn, e->flyOut, 1.0, lead});
      if (e->outPoint > e->flyAt + 40) queue.push_back({id, last, e->flyAt, e->outPoint, speed, true});
      continue;
    }
    std::vector<int> angles;
    if (allAngles)
      angles = anglesOf(*e);
    else
      angles = {e->camera == 17 ? kClips : std::clamp(e->camera - 1, 0, 15)};
    // Several angles play one after another, each over the whole event.
    for (int angle : angles) queue.push_back({id, angle, e->inPoint, e->outPoint, speed, false});
  }
  if (queue.empty()) return;
  // Taken before the first clip leaves the queue, so the total includes it.
  ch.queueTotal = queue.size();
  if (c->live) editCfg([](ReplaySource& r) { r.live = false; }, false);
  const Clip first = queue.front();
  queue.pop_front();
  ch.queue = std::move(queue);
  ch.eventsActive = true;
  startClip(index, first);

  const ReplaySource* now = cfg();
  InputState* replay = inputOfChannel(index);
  if (toProgram && now && now->autoTransition && replay) {
    const std::string key = replay->key;
    const auto pa = engine_.switcher().previewAndActive(kMainMix);
    // Skipped when replay is already on program, so programBeforeReplay never becomes the replay
    // input itself.
    if (pa.second && *pa.second != key) {
      programBeforeReplay = *pa.second;
      // A failed transition is only logged; the clip started above goes on playing.
      try {
        engine_.switcher().transition(kMainMix, now->inTransition.effect,
                                      now->inTransition.duration, key);
      } catch (const std::exception& e) {
        qWarning("Instant Replay: the transition to replay failed: %s", e.what());
      }
    }
  }
}

void ReplayEngine::playLastEvent(bool toProgram) {
  const ReplaySource* c = cfg();
  if (!c) return;
  // The last event is the one with the latest in-point, not the highest id; of equal ones the
  // first in the list is taken.
  const ReplayEvent* best = nullptr;
  for (const ReplayEvent& e : c->events)
    if (e.inPoint < e.outPoint && (!best || e.inPoint > best->inPoint)) best = &e;
  if (best) playEvents({best->id}, toProgram, true);
}

}  // namespace brv
