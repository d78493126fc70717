#include "outputs/manager/outputs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "app/queued_call.h"
#include "app/store.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/shortfall.h"
#include "outputs/record/file_names.h"
#include "outputs/record/take_export.h"
#include "state/vocab/frame_rate.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace brv {

Outputs& Outputs::get() {
  static Outputs* instance = new Outputs();
  return *instance;
}

Outputs::Outputs() { setObjectName("brv.outputs"); }

Outputs::~Outputs() = default;

std::string Outputs::groupKey(const ViewKind& view, int width, int height, int format,
                              bool surfaces) {
  std::string key = "outputs:" + std::to_string(view.kind) + ":" + view.key + ":" +
                    std::to_string(view.index) + ":" + std::to_string(width) + "x" +
                    std::to_string(height) + ":" + std::to_string(format);
  // Views that differ only in their levels are different pictures.
  if (view.black != 0 || view.white != 255)
    key += ":L" + std::to_string(view.black) + "-" + std::to_string(view.white);
  if (surfaces) key += ":s";
  return key;
}

Outputs::EntryPtr Outputs::createSession(const std::string& kind, int index,
                                         const std::string& name, const enc::VideoSpec& video,
                                         const enc::AudioSpec& audio, const std::string& tapName,
                                         const ViewKind& view,
                                         const std::vector<enc::SinkSpec>& sinks) {
  auto entry = std::make_shared<Entry>();
  sessionCounter_ += 1;
  entry->id = kind + "-" + std::to_string(index) + "-" + std::to_string(sessionCounter_);
  entry->kind = kind;
  entry->name = name;
  entry->index = index;
  entry->started = enc::epochMs();
  if (audio.enabled && !tapName.empty() && hooks.addTap)
    entry->tap = hooks.addTap(tapName, audio.channels);

  bool globalHeader = false;
  if (!sinks.empty()) {
    const AVOutputFormat* f = av_guess_format(sinks.front().format.c_str(), nullptr, nullptr);
    globalHeader = f && (f->flags & AVFMT_GLOBALHEADER);
  }
  // GPU surfaces never reach the encoders on this platform: captures come
  // as pixel bytes.
  const bool surfaces = false;

  entry->session = std::make_shared<enc::Session>(name, video, audio, entry->tap, globalHeader);
  if (!video.enabled && startGroup != 0) {
    entry->session->awaitOrigin();
    std::lock_guard lock(mutex_);
    originWaiters_[startGroup].push_back(entry->session);
  }
  if (kind == "livelan") streamSlotStarts(index);
  for (const auto& setup : sinks) {
    const int sinkId = entry->session->addSink(setup);
    if (kind != "stream") continue;
    streamSlotStarts(setup.tag);
    entry->streamSinks[setup.tag] = sinkId;
  }
  const std::string id = entry->id;
  entry->session->onError = [this, id](const std::string& message, bool fatal, int tag) {
    queueCall(this, [this, id, message, fatal, tag] { onError(id, message, fatal, tag); });
  };
  entry->session->onEnded = [this, id] { queueCall(this, [this, id] { reap(id); }); };
  if (hooks.sessionMade) hooks.sessionMade(*entry->session);
  entry->session->start();

  if (video.enabled) {
    entry->group = "pending";
    PendingSubscription p;
    p.entry = entry;
    p.view = view;
    p.width = video.captureWidth > 0 ? video.captureWidth : video.width;
    p.height = video.captureHeight > 0 ? video.captureHeight : video.height;
    p.format = video.captureFormat();
    p.surfaces = surfaces;
    p.startGroup = startGroup;
    p.queuedUs = enc::nowUs();
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(p));
  }
  entries_.push_back(entry);
  Q_EMIT sessionsChanged();
  return entry;
}

void Outputs::openStartGroup() {
  startGroupCounter += 1;
  startGroup = startGroupCounter;
  std::lock_guard lock(mutex_);
  buildingGroup_ = startGroup;
}

void Outputs::closeStartGroup() {
  const int group = startGroup;
  startGroup = 0;
  std::lock_guard lock(mutex_);
  buildingGroup_ = 0;
  // A group without pictures to wait for starts its sound now.
  const bool pictures =
      std::any_of(pending_.begin(), pending_.end(),
                  [&](const PendingSubscription& p) { return p.startGroup == group; });
  if (auto w = originWaiters_.find(group); w != originWaiters_.end() && !pictures) {
    for (auto& waiter : w->second)
      if (auto s = waiter.lock()) s->setT0(enc::nowUs());
    originWaiters_.erase(w);
  }
}

std::vector<Outputs::EntryPtr> Outputs::entriesOf(const std::string& kind) const {
  std::vector<EntryPtr> out;
  for (const auto& e : entries_)
    if (e->kind == kind) out.push_back(e);
  return out;
}

Outputs::EntryPtr Outputs::byId(const std::string& id) const {
  for (const auto& e : entries_)
    if (e->id == id) return e;
  for (const auto& e : stopping_)
    if (e->id == id) return e;
  return nullptr;
}

bool Outputs::active(const std::string& kind, int index) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const EntryPtr& e) {
    return e->kind == kind && (index < 0 || e->index == index);
  });
}

bool Outputs::streamActive(int slot) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const EntryPtr& e) {
    return (e->kind == "livelan" && e->index == slot) ||
           (e->kind == "stream" && e->streamSinks.count(slot) > 0);
  });
}

double Outputs::startedOf(const std::string& kind) const {
  double best = 0;
  for (const auto& e : entries_)
    if (e->kind == kind && (best == 0 || e->started < best)) best = e->started;
  return best;
}

ViewKind Outputs::viewKind(const std::string& name, int depth) const {
  return hooks.viewKind ? hooks.viewKind(name, depth) : ViewKind{};
}

Outputs::CaptureGroup& Outputs::groupLocked(const ViewKind& view, int width, int height, int format,
                                            bool surfaces, bool queued) {
  const std::string key = groupKey(view, width, height, format, surfaces);
  CaptureGroup& g = groups_[key];
  if (g.key.empty()) {
    g.key = key;
    g.view = view;
    g.width = width;
    g.height = height;
    g.format = format;
    g.surfaces = surfaces;
    g.multiview = view.kind == ViewKind::kMultiView;
    if (g.multiview && hooks.multiviewCaptures) {
      if (queued)
        queueCall(this, [this] { hooks.multiviewCaptures(+1); });
      else
        hooks.multiviewCaptures(+1);
    }
  }
  return g;
}

void Outputs::subscribeLocked(const EntryPtr& entry, const ViewKind& view, int width, int height,
                              int format, bool surfaces, bool queued) {
  CaptureGroup& g = groupLocked(view, width, height, format, surfaces, queued);
  g.subscribers.push_back(entry->session);
  entry->group = g.key;
}

void Outputs::subscribe(const EntryPtr& entry, const ViewKind& view, int width, int height,
                        int format, bool surfaces) {
  std::lock_guard lock(mutex_);
  subscribeLocked(entry, view, width, height, format, surfaces, false);
}

void Outputs::retarget() {
  bool moved = false;
  for (const auto& entry : entries_) {
    if (entry->viewName.empty()) continue;
    std::string group;
    {
      std::lock_guard lock(mutex_);
      group = entry->group;
    }
    if (group.empty()) continue;
    const ViewKind v = viewKind(entry->viewName, 0);
    int width = 0, height = 0, format = 0;
    bool surfaces = false;
    {
      std::lock_guard lock(mutex_);
      if (group == "pending") {
        for (auto& p : pending_)
          if (p.entry == entry) p.view = v;
        continue;
      }
      auto it = groups_.find(group);
      if (it == groups_.end() || it->second.view == v) continue;
      CaptureGroup& g = it->second;
      width = g.width;
      height = g.height;
      format = g.format;
      surfaces = g.surfaces;
      std::erase_if(g.subscribers, [&](const std::weak_ptr<enc::Session>& w) {
        auto s = w.lock();
        return !s || s == entry->session;
      });
    }
    {
      std::lock_guard lock(mutex_);
      subscribeLocked(entry, v, width, height, format, surfaces, false);
    }
    moved = true;
    const std::string& vn = entry->viewName;
    if ((vn.rfind("Output ", 0) == 0 || vn.rfind("External ", 0) == 0) && hooks.slotCount &&
        hooks.slotSource) {
      const int n = std::atoi(vn.c_str() + vn.find(' ') + 1);
      if (n >= 1 && n <= hooks.slotCount()) entry->source = hooks.slotSource(n);
    }
    addLog(entry->name + ": " + entry->viewName + " now plays " + entry->source);
  }
  if (moved) Q_EMIT sessionsChanged();
}

void Outputs::stopEntry(const EntryPtr& entry) {
  if (!entry) return;
  entry->session->requestStop();
  if (entry->stoppedMs <= 0) entry->stoppedMs = enc::epochMs();
  if (entry->tap && hooks.removeTap) hooks.removeTap(entry->tap);
  std::erase(entries_, entry);
  if (std::find(stopping_.begin(), stopping_.end(), entry) == stopping_.end())
    stopping_.push_back(entry);
  Q_EMIT sessionsChanged();
}

void Outputs::reap(const std::string& id) {
  EntryPtr entry;
  bool running = false;
  for (const auto& e : stopping_)
    if (e->id == id) entry = e;
  if (!entry) {
    for (const auto& e : entries_)
      if (e->id == id) entry = e;
    running = entry != nullptr;
  }
  if (!entry) return;
  entry->session->join();
  if (running && entry->tap && hooks.removeTap) hooks.removeTap(entry->tap);
  const enc::SessionStats s = entry->session->stats();
  // It ran until it was asked to stop, not until its end was reaped (a
  // held GUI thread reaps late).
  if (entry->stoppedMs <= 0) entry->stoppedMs = enc::epochMs();
  const double ranMs = entry->stoppedMs - entry->started;
  const enc::VideoSpec& video = entry->session->video();
  // An output of pictures that wrote none, or far fewer than it was given,
  // failed, however it was stopped. One given fewer than its rate by a show
  // that fell behind did not: the operator is told the show's lag instead.
  std::string shortfall, lag;
  if (video.enabled) {
    const out::PictureCount count{s.given, s.written, ranMs,
                                  video.fpsDen > 0 ? double(video.fpsNum) / video.fpsDen : 0};
    shortfall = out::pictureShortfall(count);
    if (shortfall.empty())
      lag = out::showLag(count, renderFps(Store::get().settings.display.frameRate));
  }
  // It is judged by what it delivered too: an output whose one destination
  // took nothing for most of its time failed; of one with several (streams
  // sharing an encoder), each such destination fails on its own.
  // One that never reached its destination fails with the refusal, which
  // says more than the pictures its encoder left out meanwhile.
  const std::vector<SlotShortfall> undelivered = deliveryShortfalls(*entry, s);
  std::string delivery;
  bool refused = false;
  if (undelivered.size() == 1 && s.sinks.size() == 1) {
    delivery = undelivered.front().reason;
    refused = undelivered.front().refused;
  }
  if (shortfall.empty() || refused) shortfall = delivery;
  if (!shortfall.empty()) lag.clear();
  // A listener that no caller reached waited as it was asked: it says so
  // instead of what it wrote.
  if (shortfall.empty() && entry->failure.empty() && s.sinks.size() == 1) {
    const enc::SinkStats& sink = s.sinks.front();
    if (std::string none = out::noCaller(out::overOutputRun(
            {sink.ranMs, sink.undeliveredMs, sink.network, sink.reached, sink.error, sink.listens},
            ranMs));
        !none.empty())
      lag = std::move(none);
  }
  // An error that stopped it (a file or a listener that failed) is its end
  // as much as too few pictures.
  const bool failed = !shortfall.empty() || !entry->failure.empty();
  const QString file = QString::fromStdString(entry->file);
  // A failed file that holds no packet (a container's header at most) is
  // removed, whatever its format writes before the first picture.
  bool removed = false;
  if (failed && s.bytes == 0 && !file.isEmpty() && QFileInfo(file).isFile())
    removed = QFile::remove(file);
  char size[64] = "";
  if (!entry->file.empty() && !removed)
    std::snprintf(size, sizeof size, ", %.2f MB",
                  static_cast<double>(QFileInfo(file).size()) / 1048576.0);
  const std::string duration = out::fmtDuration(ranMs);
  const std::string said = failed ? (entry->failure.empty() ? shortfall : entry->failure) +
                                        (removed ? "; the empty file was removed" : "")
                                  : lag;
  const std::string ended =
      entry->name + (failed ? " failed: " : " finished: ") +
      (entry->file.empty() ? entry->target : entry->file) + " (" + duration + ", " +
      std::to_string(s.frames) + " frames, " + std::to_string(s.dropped) + " dropped, " +
      std::to_string(s.duplicated) + " duplicated" + size +
      (s.encoder.empty() ? "" : ", " + s.encoder) + ")" + (said.empty() ? "" : ": " + said);
  addLog(ended);
  // The application's log keeps each output's end too, a failed one as a
  // warning.
  if (failed)
    qWarning("%s", ended.c_str());
  else
    qInfo("%s", ended.c_str());
  if (!shortfall.empty()) {
    const std::string reason = shortfall + (removed ? " (the empty file was removed)" : "");
    const bool recorder = entry->kind == "record" || entry->kind == "record2";
    if (recorder && entry->failure.empty())
      Store::get().update([&](ProductionState& p) { p.outputStatus.recordingError = reason; },
                          false);
    if (entry->failure.empty()) noteStreamFailure(streamSlots(*entry), reason);
    // An error that stopped it was told already.
    if (entry->failure.empty() && hooks.toast)
      hooks.toast(QString::fromStdString(entry->name + " failed: " + reason), 8000);
  } else if (!lag.empty() && hooks.toast) {
    hooks.toast(QString::fromStdString(entry->name + " finished: " + lag), 8000);
  }
  if (delivery.empty())
    for (const SlotShortfall& one : undelivered) noteUndelivered(one);
  std::erase(entries_, entry);
  std::erase(stopping_, entry);
  refreshFlags();
  Q_EMIT sessionsChanged();
}

std::vector<Outputs::SlotShortfall> Outputs::deliveryShortfalls(const Entry& entry,
                                                                const enc::SessionStats& stats) {
  // An SRT output waits for its callers and the External output sends
  // whether or not anyone receives: they are not judged by time.
  static const std::set<std::string> judged = {"stream", "livelan",  "record",     "record2",
                                               "wav",    "inputrec", "ziredavazoz"};
  // A destination that refused every try fails any of them, an SRT
  // output's included.
  std::vector<SlotShortfall> out;
  const bool byTime = judged.count(entry.kind) > 0;
  if (!byTime && entry.kind != "srt") return out;
  for (const enc::SinkStats& sink : stats.sinks) {
    out::Delivery d{sink.ranMs,   sink.undeliveredMs, sink.network,
                    sink.reached, sink.error,         sink.listens};
    // An output that has ended says its destination's share of the time
    // its end line gives; one leaving a shared encoder that runs on is
    // judged over its own time.
    if (entry.stoppedMs > 0) d = out::overOutputRun(d, entry.stoppedMs - entry.started);
    const bool refused = out::neverReached(d);
    if (!byTime && !refused) continue;
    std::string reason = out::deliveryShortfall(d);
    if (reason.empty()) continue;
    const int slot = entry.kind == "stream" ? sink.tag : entry.kind == "livelan" ? entry.index : -1;
    out.push_back({slot, sink.target, std::move(reason), refused});
  }
  return out;
}

void Outputs::noteUndelivered(const SlotShortfall& one) {
  const std::string name = one.slot >= 0 ? "Stream " + std::to_string(one.slot + 1) : one.target;
  const std::string line = name + " failed: " + one.target + ": " + one.reason;
  addLog(line);
  qWarning("%s", line.c_str());
  if (one.slot >= 0) noteStreamFailure({one.slot}, one.reason);
  if (hooks.toast) hooks.toast(QString::fromStdString(name + " failed: " + one.reason), 8000);
}

void Outputs::addLog(const std::string& text) {
  const std::string line = QDateTime::currentDateTime().toString("HH:mm:ss ").toStdString() + text;
  log_.push_back(line);
  if (log_.size() > 300) log_.erase(log_.begin(), log_.begin() + 100);
  std::printf("[outputs] %s\n", text.c_str());
  std::fflush(stdout);
  Q_EMIT logAdded(QString::fromStdString(line));
}

}  // namespace brv
