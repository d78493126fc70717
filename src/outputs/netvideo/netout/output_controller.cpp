/*
 * Keeps one protocol's running senders in step with the store and feeds them captured pictures.
 * Store signals run reconcile, which creates and removes senders, and then publish, which builds
 * the feed list from what reconcile left. The render thread walks that list in frame. The two
 * threads meet in the Shared block, whose mutex guards the feeds and the scratch frames.
 */
#include "outputs/netvideo/netout/output_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <chrono>
#include <cmath>

#include "app/store.h"
#include "engine/compositor.h"

namespace brv::netout {

namespace {

bool offFlagOf(Proto proto) {
  const auto& status = Store::get().production.outputStatus;
  return proto == Proto::Ndi ? status.ndiOff : proto == Proto::Omt ? status.omtOff : false;
}

}  // namespace

OutputController::OutputController(QObject* parent, std::string name, Proto proto, SenderFactory factory,
                                   AvailabilityCheck available, ControllerServices services)
    : QObject(parent),
      name_(std::move(name)),
      proto_(proto),
      factory_(std::move(factory)),
      available_(std::move(available)),
      services_(std::move(services)),
      shared_(std::make_shared<Shared>()) {
  shared_->compositor = services_.compositor;
  offFlag_ = offFlagOf(proto_);
  connect(&Store::get(), &Store::settingsChanged, this, [this] {
    reconcile();
    publish();
  });
  connect(&Store::get(), &Store::changed, this, [this] { onChanged(); });
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
  if (services_.compositor) {
    // The hook holds the shared block and not the controller, so a call after destruction finds an
    // empty feed list and returns.
    std::shared_ptr<Shared> shared = shared_;
    services_.compositor->addFrameHook([shared](long long n, double fps) { frame(*shared, n, fps); });
  }
  // The first pass runs from the event loop, after the constructor has returned.
  QTimer::singleShot(0, this, [this] {
    reconcile();
    publish();
  });
}

OutputController::~OutputController() {
  quitting_ = destroying_ = true;
  // Feeds own references to their senders. Swapping them out under the lock and clearing them
  // later keeps sender destructors from running while the render thread waits for the mutex.
  std::vector<Feed> taken;
  {
    std::lock_guard lock(shared_->mutex);
    taken.swap(shared_->feeds);
    shared_->frames.clear();
  }
  senders_.clear();
  taken.clear();
  for (auto& [id, hold] : holds_)
    if (hold && services_.multiview) services_.multiview(-1);
  holds_.clear();
}

void OutputController::warn(const std::string& message) const {
  qWarning().noquote() << QString::fromStdString(name_) << "output:" << QString::fromStdString(message);
}

void OutputController::onChanged() {
  const bool off = offFlagOf(proto_);
  const auto& outputs = Store::get().settings.outputs;
  const bool cameras = proto_ == Proto::Ndi ? outputs.cameraNdi : proto_ == Proto::Omt ? outputs.cameraOmt : false;
  // With camera senders off, nothing running and the off flag unchanged, the store change is
  // passed over without rebuilding the plans.
  if (!cameras && senders_.empty() && off == offFlag_) return;
  offFlag_ = off;
  reconcile();
  publish();
}

void OutputController::reconcile() {
  std::vector<SenderPlan> wanted;
  if (!quitting_) wanted = wantedPlans(proto_, Store::get().settings, Store::get().production);
  // Points into `wanted`, which must not grow or be reordered while this map is in use.
  std::map<std::string, const SenderPlan*> byId;
  std::set<std::string> wantedKeys;
  for (const SenderPlan& s : wanted) {
    byId[s.id] = &s;
    wantedKeys.insert(planKey(s));
  }
  // A failure is remembered while some wanted plan still has that key. Switching an output off and
  // on again, or changing its name or audio, therefore allows a new attempt.
  for (auto it = failedKeys_.begin(); it != failedKeys_.end();)
    it = wantedKeys.count(*it) ? std::next(it) : failedKeys_.erase(it);
  std::vector<std::string> gone;
  for (auto it = senders_.begin(); it != senders_.end();) {
    auto w = byId.find(it->first);
    // The same id with a different key is removed here and created anew further down in the same
    // pass.
    if (w != byId.end() && keys_[it->first] == planKey(*w->second)) {
      ++it;
    } else {
      gone.push_back(it->first);
      it = senders_.erase(it);
    }
  }
  if (!gone.empty()) {
    // The new feed list must go out before stopSender. Otherwise the render thread could still
    // capture for a removed sender and bring back the capture and scratch frame just released. It
    // also drops the feed's reference to the old sender before a replacement is created.
    publish();
    for (const std::string& id : gone) stopSender(id);
  }
  if (wanted.empty()) {
    errors_.clear();
    return;
  }
  std::string error;
  if (!available_(&error)) {
    // While the same reason stands first in the list, it is not logged again at every store
    // change.
    if (!errors_.empty() && errors_.front() == error) return;
    errors_ = {error};
    warn(error);
    return;
  }
  for (const SenderPlan& s : wanted) {
    if (senders_.count(s.id)) {
      plans_[s.id] = s;
      continue;
    }
    const std::string key = planKey(s);
    if (failedKeys_.count(key)) continue;
    std::string why;
    std::unique_ptr<Sender> sender = factory_(s, &why);
    if (sender && sender->ok()) {
      keys_[s.id] = key;
      plans_[s.id] = s;
      senders_[s.id] = std::move(sender);
      continue;
    }
    failedKeys_.insert(key);
    const std::string message = s.name + ": " + (why.empty() ? "unable to create sender" : why);
    errors_.push_back(message);
    warn(message);
  }
}

// Acts on a change of state alone, so a sender counts as at most one multiview user however often
// publish runs. A new id starts as false.
void OutputController::setHold(const std::string& id, bool hold) {
  bool& current = holds_[id];
  if (current == hold) return;
  current = hold;
  if (services_.multiview) services_.multiview(hold ? 1 : -1);
}

void OutputController::publish() {
  std::vector<Feed> feeds;
  if (!quitting_)
    for (const auto& [id, sender] : senders_) {
      if (!sender->hasVideo()) continue;
      auto planIt = plans_.find(id);
      const SenderPlan plan = planIt == plans_.end() ? SenderPlan{} : planIt->second;
      Feed feed;
      feed.id = id;
      feed.captureId = name_ + ":" + id;
      feed.sender = sender;
      if (plan.slot < 0) {
        const InputState* in = std::as_const(Store::get()).input(plan.input);
        if (!in) continue;
        feed.view = ViewKind{};
        feed.view.kind = ViewKind::kInput;
        feed.view.key = in->key;
        if (in->width > 0 && in->height > 0) {
          feed.width = in->width;
          feed.height = in->height;
        }
      } else {
        if (services_.viewForSlot) feed.view = services_.viewForSlot(plan.slot);
        int w = 0, h = 0;
        if (services_.sizeForSlot && services_.sizeForSlot(plan.slot, w, h)) {
          feed.width = w;
          feed.height = h;
        }
        const auto& slots = Store::get().settings.outputs.slots;
        const std::string alpha =
            plan.slot < int(slots.size()) ? slots[std::size_t(plan.slot)].alpha : std::string("None");
        // Syphon gets BGRA in every case, opaque for "None". The other protocols keep the feed's
        // UYVY default for "None" and switch to BGRA when alpha is wanted. A value other than
        // "None" or "Straight" gives premultiplied BGRA.
        if (proto_ == Proto::Syphon) {
          feed.format = alpha == "Straight" ? CaptureFormat::BgraStraight
                        : alpha == "None"   ? CaptureFormat::BgraOpaque
                                            : CaptureFormat::Bgra;
        } else if (alpha != "None") {
          // The GPU un-premultiplies for straight alpha.
          feed.straightAlpha = alpha == "Straight";
          feed.format = feed.straightAlpha ? CaptureFormat::BgraStraight : CaptureFormat::Bgra;
        }
      }
      feed.surfaces = sender->wantsSurfaces();
      setHold(id, feed.view.kind == ViewKind::kMultiView);
      feeds.push_back(std::move(feed));
    }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->feeds.swap(feeds);
  }
  feeds.clear();  // senders no longer wanted go here, outside the lock
}

// Gives back what is kept under the id: capture, scratch frame, multiview hold, key and plan. The
// capture name must be built as in publish. If the GPU context can't be made current, the capture
// release is skipped.
void OutputController::stopSender(const std::string& id) {
  if (!destroying_ && services_.compositor && (!services_.makeCurrent || services_.makeCurrent()))
    services_.compositor->releaseCapture(name_ + ":" + id);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->frames.erase(id);
  }
  auto hold = holds_.find(id);
  if (hold != holds_.end()) {
    if (hold->second && services_.multiview) services_.multiview(-1);
    holds_.erase(hold);
  }
  keys_.erase(id);
  plans_.erase(id);
}

void OutputController::shutdown() {
  // Set first, so that publish puts out an empty list and any later reconcile wants no senders and
  // starts none.
  quitting_ = true;
  publish();
  std::vector<std::string> ids;
  for (const auto& [id, sender] : senders_) ids.push_back(id);
  for (const std::string& id : ids) stopSender(id);
  senders_.clear();
}

std::pair<int, int> OutputController::rateFraction(double fps) {
  const double f = fps > 0 ? fps : 29.97;
  const double n = std::round(f);
  // 25 gives 25/1. 29.97 is 0.03 away from 30, so it goes on: 29.97 * 1.001 rounds to 30, giving
  // 30000/1001. In the same way 23.976 becomes 24000/1001.
  if (std::abs(f - n) <= 0.01) return {int(n), 1};
  return {int(std::round(f * 1.001)) * 1000, 1001};
}

void OutputController::frame(Shared& shared, long long frameNumber, double fps) {
  // Held through all captures, so once publish has swapped the list no capture for an old feed is
  // still running.
  std::lock_guard lock(shared.mutex);
  if (shared.feeds.empty() || !shared.compositor) return;
  const auto [rateN, rateD] = rateFraction(fps);
  // Without a rate the interval matches the 29.97 the senders are told.
  const std::int64_t intervalUs = std::int64_t(1000000.0 / std::max(fps > 0 ? fps : 30000.0 / 1001, 1.0));
  const std::int64_t nowUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  Compositor& c = *shared.compositor;
  for (const Feed& feed : shared.feeds) {
    int w = feed.width > 0 ? feed.width : c.outputWidth();
    int h = feed.height > 0 ? feed.height : c.outputHeight();
    // Rounds down to even with a floor of 2: 1081 becomes 1080, and 1 becomes 2. UYVY shares its
    // colour samples between two neighbouring pixels, so an odd width would not fit.
    w = std::max(w & ~1, 2);
    h = std::max(h & ~1, 2);
    feed.sender->setVideoFormat(rateN, rateD, feed.straightAlpha);
    auto slot = shared.frames.find(feed.id);
    if (slot == shared.frames.end()) slot = shared.frames.emplace(feed.id, Frame{}).first;
    Frame& scratch = slot->second;
    // push exchanges the scratch frame for a recycled one, so every field is written again for
    // each picture. `age` counts frames back: at 50 fps the interval is 20000 us, and age 2 stamps
    // the frame 40000 us before now.
    auto fill = [&](int age) {
      scratch.width = w;
      scratch.height = h;
      scratch.format = feed.format;
      scratch.timeUs = nowUs - age * intervalUs;
      feed.sender->push(scratch);
    };
    if (feed.surfaces) {
      const int n = c.captureSurfaces(
          feed.captureId, feed.view, w, h, feed.format,
          [&](const std::shared_ptr<void>& surface, int age) {
            // The recycled frame may still carry bytes from an earlier capture, so the half not in
            // use is emptied. The byte path below drops the surface for the same reason.
            scratch.data.clear();
            scratch.surface = surface;
            fill(age);
          },
          frameNumber);
      // Zero or more means the surface path took this feed. A negative result falls through to the
      // byte capture.
      if (n >= 0) continue;
    }
    c.captureAll(
        feed.captureId, feed.view, w, h, feed.format,
        [&](Compositor::Bytes& bytes, int age) {
          scratch.surface.reset();
          scratch.data.swap(bytes);
          fill(age);
        },
        frameNumber);
  }
}

std::vector<NetSenderStats> OutputController::stats() const {
  std::vector<NetSenderStats> rows;
  for (const auto& [id, sender] : senders_) {
    const SenderStats s = sender->stats();
    rows.push_back({sender->name(), s.mbps, s.frames, s.dropped, s.connections});
  }
  return rows;
}

}  // namespace brv::netout
