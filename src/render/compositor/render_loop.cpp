// The render thread's loop: when to wait, which plan to draw, the flywheel
// and the clock-driven frames.
#include <QDebug>
#include <algorithm>
#include <cmath>

#include "engine/sources/frame_feed.h"
#include "render/compositor/compositor.h"

namespace brv::render {

namespace {

double ms(std::int64_t ns) { return ns / 1e6; }

}  // namespace

void Compositor::loop() {
  std::unique_lock lock(planMutex_);
  while (cycle(lock)) {
  }
  // Tasks queued before the stop still run here, before the device goes
  // back, so that no runSync caller waits for ever.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  lock.unlock();
  runTasks(tasks);
}

bool Compositor::cycle(std::unique_lock<std::mutex>& lock) {
  const double period = periodMs();
  const auto periodNs = static_cast<std::int64_t>(period * 1e6);
  const std::int64_t cycleStart = clock_->now();
  const bool hasLast = last_.has_value();

  // 2. The token bucket limits free-running frames.
  const std::int64_t tokenDue =
      tokenTime_ + static_cast<std::int64_t>(std::max(1.0 - tokens_, 0.0) * periodNs);
  const bool rateLimited = hasLast && pending_ && !clocked_.load() && tokenDue > cycleStart;
  std::int64_t limit = rateLimited ? std::min(tokenDue, deadline_) : deadline_;
  // When frames in a row each keep the device busy for more than half a
  // period while the GUI thread posts no plan, each after the first is
  // followed by a rest as long as it took: the device stays free at least
  // half of the time. On a software renderer the interface's window
  // flushes share the rasteriser with these draws; drawn back to back, they
  // left the interface waiting. While the GUI thread posts, it is getting
  // its turns, and the loop uses all the time the period leaves.
  const bool resting = hasLast && restUntil_ > cycleStart;
  if (resting)
    limit = pending_ && !rateLimited && !clocked_.load() ? restUntil_ : std::max(limit, restUntil_);
  // 3. Finished read-backs are delivered promptly.
  Gpu* device = gpu();
  const bool polling = glPoll_ && device && device->readsInFlight();
  if (polling) limit = std::min(limit, cycleStart + 1'000'000);

  // 4. Wait.
  bool event;
  if (!hasLast) {
    event = clock_->waitUntil(lock, planCv_, PacingClock::kNever, [&] {
      return stop_ || kicked_ || !tasks_.empty() || pending_.has_value();
    });
  } else {
    event = clock_->waitUntil(lock, planCv_, limit, [&] {
      return stop_ || kicked_ || !tasks_.empty() ||
             (pending_.has_value() && !rateLimited && !resting && !clocked_.load());
    });
  }
  if (stop_) return false;

  // 5. Due: the wait ran out at or past the deadline.
  const std::int64_t wake = clock_->now();
  const bool rested = restUntil_ <= wake;
  const bool due = !event && rested && wake >= deadline_;
  if (due && trace_ && wake - deadline_ > 25'000'000)
    qInfo("render trace: woke %.0f ms after due (waited %.0f ms)", ms(wake - deadline_),
          ms(wake - cycleStart));

  // 6. Clock bookkeeping.
  bool clockedMode = false;
  bool picture = false;
  const std::int64_t newestKick =
      kickCount_ > 0 ? kickTimes_[static_cast<std::size_t>(kickCount_ - 1) % kickTimes_.size()] : 0;
  if (hasLast) {
    clockedMode = clocked_.load();
    picture = kicked_ && clockedMode;
    kicked_ = false;
    if (picture && trace_ && kickCount_ > 0 && wake - newestKick > 4'000'000)
      qInfo(
          "render trace: genlock picture waited %.1f ms (thread waiting since %+.1f ms of it; "
          "last round: render %.1f, hooks %.1f, %zu tasks %.1f ms)",
          ms(wake - newestKick), ms(cycleStart - newestKick), lastRenderMs_, lastHooksMs_,
          lastTaskCount_, lastTasksMs_);
    if (clockedMode != prevClocked_) {
      tokens_ = clockedMode ? 1.5 : 1.0;
      tokenTime_ = wake;
    }
    prevClocked_ = clockedMode;
  } else {
    kicked_ = false;
    tokens_ = 1.0;
    tokenTime_ = wake;
    prevClocked_ = false;
  }

  // 7. Refill; slow frames with rests between them bank no burst.
  tokens_ = std::min(tokens_ + static_cast<double>(wake - tokenTime_) / periodNs,
                     restUntil_ > 0 ? 1.0 : 3.0);
  tokenTime_ = wake;

  // 8. A clock frame draws when a token is there.
  bool accepted = false;
  if (picture) {
    deadline_ = wake + 2 * periodNs;
    accepted = rested && tokens_ >= 1;
    if (!accepted && trace_)
      qInfo("render trace: genlock picture %.1f ms after the last frame: %s (%.2f), skipped",
            ms(wake - lastRender_), rested ? "no token" : "resting", tokens_);
  }
  // 9.
  if (trace_ && clockedMode && (accepted || due) &&
      wake - lastRender_ > static_cast<std::int64_t>(1.6 * periodNs)) {
    QString list;
    const int shown = std::min(kickCount_, 6);
    for (int i = kickCount_ - shown; i < kickCount_; ++i)
      list += QStringLiteral(" %1").arg(static_cast<long long>(
          ms(kickTimes_[static_cast<std::size_t>(i) % kickTimes_.size()] - lastRender_)));
    qInfo(
        "render trace: genlock frame %.0f ms after the last (picture %d, tokens %.2f), "
        "pictures at +ms:%s",
        ms(wake - lastRender_), accepted ? 1 : 0, tokens_, qPrintable(list));
  }

  // 10. Which plan, if any.
  const bool take = (clockedMode && hasLast) ? (accepted || due)
                                            : (due || !hasLast || (rested && tokens_ >= 1));
  std::optional<FramePlan> plan;
  if (take && pending_) {
    plan = std::move(pending_);
    pending_.reset();
  }
  // 11.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  // 12.
  std::uint16_t flags = 0;
  if (clockedMode && hasLast)
    flags = accepted ? (kGenlock | kGenlockPicture) : (kGenlock | kGenlockNoPicture);
  const std::int64_t pictureTime = accepted ? newestKick : 0;

  // 13. Drawing happens outside the plan lock.
  lock.unlock();
  if (polling) {
    const std::int64_t before = clock_->now();
    device->poll();
    const std::int64_t took = clock_->now() - before;
    if (took > 20'000) log_.addOther(static_cast<float>(ms(took)));
  }
  const std::int64_t start = clock_->now();
  // 14.
  const float pictureWait = accepted ? static_cast<float>(ms(start - pictureTime)) : -1.0f;

  if (plan) {
    // 15. A new plan.
    if (plan->sequence == 0) plan->sequence = frameCounter.fetch_add(1) + 1;
    renderClocked_ = clockedMode;
    drawAndLog(*plan, start, flags, pictureWait, "frame");
    planRest(periodNs);
    last_ = std::move(plan);
    lastRender_ = wake;
    tokens_ -= 1;
    if (accepted) {
      lastPicture_ = wake;
      deadline_ = wake + 2 * periodNs;
    } else if (clockedMode) {
      deadline_ += periodNs;
      if (deadline_ <= wake) deadline_ = wake + periodNs;
    } else {
      deadline_ = wake + periodNs + periodNs / 2;
    }
  } else if ((accepted || due) && last_) {
    // 16. The flywheel: the last plan again, advanced in time.
    flywheel(*last_, ms(wake - lastRender_));
    lastRender_ = wake;
    flywheelFrames.fetch_add(1);
    drawAndLog(*last_, start, flags | kFlywheel, pictureWait, "flywheel frame");
    planRest(periodNs);
    tokens_ -= 1;
    if (accepted) {
      lastPicture_ = wake;
      deadline_ = wake + 2 * periodNs;
    } else {
      deadline_ += periodNs;
      if (deadline_ <= wake) deadline_ = wake + periodNs;
    }
  }

  // 17. Tasks of other threads.
  const std::int64_t tasksStart = clock_->now();
  runTasks(tasks);
  const double tasksMs = ms(clock_->now() - tasksStart);
  if (tasksMs > 0.02) log_.addOther(static_cast<float>(tasksMs));
  if (trace_ && tasksMs > 60) qInfo("render trace: %zu tasks %.0f ms", tasks.size(), tasksMs);
  lastTaskCount_ = tasks.size();
  lastTasksMs_ = tasksMs;

  // 18.
  lock.lock();
  tasks.clear();
  return true;
}

void Compositor::planRest(std::int64_t periodNs) {
  const auto took = static_cast<std::int64_t>(lastRenderMs_ * 1e6);
  // Only a frame that ran the device's programs kept the rasteriser busy: one
  // made on the CPU alone (its passes start from CPU pixels, nothing drawn)
  // leaves it free for the interface, and resting after it only loses slots.
  const bool slow = lastShaded_ && took * 2 > periodNs;
  const std::int64_t now = clock_->now();
  const bool guiWaiting = now - lastPostAt_.load() > periodNs;
  restUntil_ = slow && lastSlow_ && guiWaiting ? now + took : 0;
  lastSlow_ = slow;
}

void Compositor::drawAndLog(const FramePlan& plan, std::int64_t start, std::uint16_t flags,
                            float pictureWait, const char* traceWhat) {
  Gpu* device = gpu();
  const Gpu::Counts before = device ? device->counts() : Gpu::Counts{};
  render(plan);
  const Gpu::Counts after = device ? device->counts() : Gpu::Counts{};
  if (multiviewHeld_) flags |= kMultiviewHeld;
  lastShaded_ = after.draws != before.draws;
  drawnSlots_[static_cast<std::size_t>(plan.sequence) % drawnSlots_.size()] = {
      plan.sequence, std::chrono::duration_cast<std::chrono::nanoseconds>(plan.slotAt.time_since_epoch()).count()};
  renderClocked_ = false;
  countFrame();
  const std::int64_t hooksStart = clock_->now();
  afterFrame();
  const std::int64_t end = clock_->now();
  const std::int64_t postTime =
      std::chrono::duration_cast<std::chrono::nanoseconds>(plan.postedAt.time_since_epoch())
          .count();
  logFrame(start, hooksStart, end, postTime, flags, pictureWait, before, after);
  lastRenderMs_ = ms(hooksStart - start);
  lastHooksMs_ = ms(end - hooksStart);
  if (traceWhat && trace_ && end - start > 60'000'000)
    qInfo("render trace: %s %.0f ms, hooks %.0f ms", traceWhat, lastRenderMs_, lastHooksMs_);
}

std::int64_t Compositor::frameSlotUs(std::int64_t frame) const {
  const auto& [number, slotNs] = drawnSlots_[static_cast<std::size_t>(frame) % drawnSlots_.size()];
  return frame > 0 && number == frame ? slotNs / 1000 : -1;
}

void Compositor::flywheel(FramePlan& plan, double elapsedMs) {
  plan.sequence = frameCounter.fetch_add(1) + 1;
  // Drawn again, the plan stands for the slot of the grid it is drawn in:
  // its own moved on by the whole periods since, at least one.
  const double periodNs = periodMs() * 1e6;
  const std::int64_t slotNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(plan.slotAt.time_since_epoch()).count();
  const auto periods = std::max<std::int64_t>(1, std::llround(static_cast<double>(clock_->now() - slotNs) / periodNs));
  plan.slotAt += std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(periods) * periodNs));
  if (!plan.state) return;
  auto copy = std::make_shared<FrameState>(*plan.state);
  for (auto&& [key, snap] : copy->sources) {
    if (!snap.feed || snap.paused) continue;
    FrameFeed& feed = *snap.feed;
    {
      std::lock_guard pullLock(feed.pullMutex);
      if (feed.pull) feed.pull();
    }
    const auto counter = static_cast<std::uint64_t>(feed.counter.load());
    if (counter != snap.generation) {
      snap.frame = feed.current();
      snap.generation = counter;
    }
  }
  auto advance = [elapsedMs](ProgramPlan& p) {
    if (p.transition && p.transition->rate > 0)
      p.transition->position =
          std::min(p.transition->position + p.transition->rate * elapsedMs, 1.0);
  };
  advance(plan.main);
  for (MixPlan& mix : plan.mixes) advance(mix.program);
  plan.state = std::move(copy);
}

void Compositor::countFrame() {
  const std::int64_t now = clock_->now();
  if (renderedFrames.load() > 0 && now - lastFrameTime_ < 1'000'000'000) {
    const double interval = ms(now - lastFrameTime_);
    const double jitter = jitterMs.load();
    jitterMs = jitter + 0.05 * (std::abs(interval - periodMs()) - jitter);
  }
  lastFrameTime_ = now;
  renderedFrames.fetch_add(1);
}

void Compositor::afterFrame() {
  std::lock_guard lock(hookMutex_);
  for (auto& hook : hooks_) {
    try {
      hook(frameNumber_, fps_);
    } catch (const std::exception& e) {
      qWarning("GPU: a frame hook failed: %s", e.what());
    } catch (...) {
      qWarning("GPU: a frame hook failed");
    }
  }
}

void Compositor::logFrame(std::int64_t start, std::int64_t renderEnd, std::int64_t hooksEnd,
                          std::int64_t postTime, std::uint16_t flags, float pictureWait,
                          const Gpu::Counts& before, const Gpu::Counts& after) {
  FrameRecord r;
  r.passes = static_cast<std::uint32_t>(after.passes - before.passes);
  r.draws = static_cast<std::uint32_t>(after.draws - before.draws);
  r.pixels = after.pixels - before.pixels;
  r.cleared = after.cleared - before.cleared;
  r.uploaded = after.uploaded - before.uploaded;
  r.readBack = after.readBack - before.readBack;
  r.t = start;
  r.n = frameNumber_;
  r.render = static_cast<float>(ms(renderEnd - start));
  r.hooks = static_cast<float>(ms(hooksEnd - renderEnd));
  r.budget = static_cast<float>(periodMs());
  r.planAge = postTime == 0 ? -1.0f : static_cast<float>(ms(start - postTime));
  r.pictureWait = pictureWait;
  r.dropped = static_cast<std::uint16_t>(std::clamp(dropsThisFrame_, 0, 65535));
  r.flags = flags;
  log_.write(r);
}

}  // namespace brv::render
