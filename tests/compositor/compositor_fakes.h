// A Gpu that records what it is asked and draws nothing, and a pacing clock
// in virtual time: a wait without an event jumps to its limit.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/compositor/pacing_clock.h"
#include "render/gpu/gpu.h"

namespace brv::test {

class RecordingGpu : public Gpu {
 public:
  void release() override {}
  bool isMetal() const override { return false; }
  QString description() const override { return "recording"; }
  QString vendor() const override { return "test"; }
  int maxTextureSize() const override { return 16384; }
  GpuTex* createTexture(int w, int h, TexFormat f, bool target) override {
    auto* t = new GpuTex;
    t->width = w;
    t->height = h;
    t->format = f;
    t->renderTarget = target;
    ++liveTextures;
    return t;
  }
  void destroyTexture(GpuTex*& t) override {
    if (!t) return;
    delete t;
    t = nullptr;
    --liveTextures;
  }
  void upload(GpuTex* t, const void*, int, const std::shared_ptr<void>&) override { countUpload(t); }
  GpuTex* defaultTexture() override { return nullptr; }
  quint64 nativeTexture(GpuTex*) override { return 0; }
  bool nativeSurfaces() const override { return false; }
  // Passes go on as the devices' do: one keeping what the last pass of the
  // frame drew into the same target continues it.
  void beginPass(const RenderTarget& t, bool clear, float, float, float, float) override {
    ++passes;
    if (!clear && lastTarget == t.tex) return;
    fills.erase(t.tex);
    lastTarget = t.tex;
    countPass(t.width, t.height, clear);
  }
  // With `takesPixels`, a pass may start from the caller's pixels.
  bool takesPassPixels() const override { return takesPixels; }
  bool beginPassFrom(const RenderTarget& t, std::shared_ptr<const QByteArray> rgba,
                     int stride) override {
    if (!takesPixels) return false;
    ++passes;
    fills[t.tex] = {std::move(rgba), stride};
    lastTarget = t.tex;
    countPass(t.width, t.height, false);
    countUpload(t.tex);
    return true;
  }
  void draw(Prog, const Quad& quad, const void*, size_t, GpuTex* const*, size_t, bool,
            const QRect* scissor) override {
    fills.erase(lastTarget);
    countDraw(quad, scissor);
  }
  std::shared_ptr<const QByteArray> pendingFill(const GpuTex* t, int* stride) const override {
    const auto at = fills.find(t);
    if (at == fills.end()) return nullptr;
    if (stride) *stride = at->second.second;
    return at->second.first;
  }
  void readBack(GpuTex* t, std::function<void(const QByteArray&)> done) override {
    countRead(t);
    done(QByteArray(t->width * t->height * 4, '\x7f'));
  }
  void afterFrame(std::function<void()> fn) override { fn(); }
  quint64 submit(bool) override {
    ++submits;
    lastTarget = nullptr;
    fills.clear();
    if (onSubmit) onSubmit();
    return submits;
  }
  bool hasPendingWork() const override { return false; }
  bool readsInFlight() const override { return readsPending.load(); }
  void poll() override {
    ++polls;
    if (onPoll) onPoll();
  }
  std::function<void()> onPoll;
  std::function<void()> onSubmit;

  std::atomic<int> liveTextures{0};
  std::atomic<int> passes{0};
  std::atomic<int> submits{0};
  std::atomic<int> polls{0};
  std::atomic<bool> readsPending{false};
  bool takesPixels = false;
  const GpuTex* lastTarget = nullptr;
  // The pixels each target's pass of the frame started from, while nothing
  // was drawn over them.
  std::map<const GpuTex*, std::pair<std::shared_ptr<const QByteArray>, int>> fills;
};

class VirtualClock : public render::PacingClock {
 public:
  std::int64_t now() override { return t; }
  // Scheduled events run inside waits, with the lock released, at their
  // time; a wait that no event ends jumps to its limit.
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::int64_t limit,
                 const std::function<bool()>& ready) override {
    waits.push_back(limit);
    for (;;) {
      if (ready()) return true;
      auto next = std::min_element(events.begin(), events.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next == events.end() || next->first >= limit) break;
      t = std::max(t, next->first);
      auto fn = std::move(next->second);
      events.erase(next);
      lock.unlock();
      fn();
      lock.lock();
    }
    if (limit != kNever && limit > t) t = limit;
    return ready();
  }
  void at(std::int64_t time, std::function<void()> fn) { events.emplace_back(time, std::move(fn)); }
  void sleepMs(int ms) override { t += std::int64_t{ms} * 1'000'000; }
  void advanceMs(double ms) { t += static_cast<std::int64_t>(ms * 1e6); }

  std::int64_t t = 1'000'000'000;  // 1 s, so that 0 never means a time
  std::vector<std::int64_t> waits;
  std::vector<std::pair<std::int64_t, std::function<void()>>> events;
};

}  // namespace brv::test
