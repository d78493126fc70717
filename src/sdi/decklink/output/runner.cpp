/*
 * Plays the pictures of one output on its own thread. Ticks or finished pictures arrive under
 * handoffMutex; the loop reads the picture back, joins two fields where needed and calls
 * playPicture, which shows it directly or schedules it. When scheduling, nextFrame must stay a
 * certain lead ahead of the card's clock, and slots or pictures are left out to restore it. Sound
 * blocks are numbered like frames, so nextAudio follows every such jump. The card's completion
 * callback measures lateness and asks for a correction through the reanchor flag.
 */
#include "sdi/decklink/output/runner.h"

#include <QDebug>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/thread_role.h"
#include "engine/mix/audio_types.h"
#include "sdi/data/output_path.h"

namespace brv::decklink {

double steadyNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Matters for a runner whose start failed: stopOutput never sees it, so its pool, keyer and output
// are let go here, the output last.
Runner::~Runner() {
  releasePool();
  keyer.reset();
  output.reset();
}

// Swaps instead of copying, so the caller gets the previous buffer back for reuse. Whatever the
// loop had not yet taken is replaced and counted as dropped.
void Runner::handOver(Bytes& shared, double arrival) {
  {
    std::lock_guard lock(handoffMutex);
    if (pictureReady || tick) ++dropped;
    picture.swap(shared);
    pictureReady = true;
    arrivalMs = arrival;
  }
  wake.notify_one();
}

void Runner::handTick(double arrival) {
  {
    std::lock_guard lock(handoffMutex);
    // In fields mode a missed tick is no loss by itself: the loop fetches pictures through
    // captureAll and counts the gaps there.
    if ((pictureReady || tick) && !fieldsMode) ++dropped;
    tick = true;
    arrivalMs = arrival;
  }
  wake.notify_one();
}

// First sample of block k, calculated from k itself so that rounding never adds up. With duration
// 1001 and scale 30000 the starts are 0, 1601, 3203, 4804, 6406 and 8008, so blocks have 1601 or
// 1602 samples.
std::int64_t Runner::blockStart(std::int64_t k) const {
  const std::int64_t scale = std::max<std::int64_t>(1, mode.timeScale);
  return k * 48000 * mode.frameDuration / scale;
}

void Runner::noteEvent(const char* text, double value) {
  const int before = events++;
  // Logs the first ten events and then every fiftieth, so a lasting disturbance does not flood the
  // log.
  if (before < 10 || events % 50 == 0)
    qInfo().noquote() << QString("DeckLink output %1 %2: %3 (frame %4 frames ahead of the card, %5 events)")
                             .arg(deviceName, modeName, text)
                             .arg(value, 0, 'f', 2)
                             .arg(events);
}

void Runner::fetchAudio(int n, bool silent) {
  // Starts from silence, so a short read, a missing tap or channels beyond the tapped ones need no
  // further handling.
  audioBuffer.assign(std::size_t(std::max(0, n)) * std::size_t(audioChannels), 0);
  if (silent || !tap || n <= 0) return;
  AudioRing& ring = tap->ring;
  std::size_t available = ring.queued();
  // Limits the sound's delay. With n at 1920, more than 7680 queued samples are cut down to 3840,
  // of which this call reads 1920.
  if (available > 4 * std::size_t(n)) {
    ring.drop(available - 2 * std::size_t(n));  // keep about two blocks
    available = ring.queued();
  }
  const std::size_t m = std::min(available, std::size_t(n));
  std::vector<float> floats(m * std::size_t(tapChannels));
  const std::size_t got = ring.read(floats.data(), m);
  for (std::size_t i = 0; i < got; ++i)
    for (int c = 0; c < tapChannels && c < audioChannels; ++c) {
      const double v = double(floats[i * std::size_t(tapChannels) + std::size_t(c)]) * 2147483648.0;
      // A sample of 1.0 scales to 2147483648, one above the largest 32-bit value, so both ends are
      // clamped before the conversion.
      audioBuffer[i * std::size_t(audioChannels) + std::size_t(c)] =
          v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? std::int32_t(-2147483647 - 1) : std::int32_t(v);
    }
}

void Runner::scheduleAudioBlock(std::int64_t k) {
  if (!tap || !output) return;
  const std::int64_t start = blockStart(k), length = blockStart(k + 1) - start;
  fetchAudio(int(length), false);
  std::uint32_t written = 0;
  output->ScheduleAudioSamples(audioBuffer.data(), std::uint32_t(length), start, 48000, &written);
}

// Puts every second row of the older picture, from fieldParity on, into the newer one, which keeps
// its other rows. If the older buffer is too short, the newer picture stays whole.
void Runner::weave(Bytes& newer, const Bytes& older) const {
  if (older.size() < newer.size()) return;
  for (int row = fieldParity; row < height; row += 2)
    std::memcpy(newer.data() + std::size_t(row) * std::size_t(sourceRowBytes),
                older.data() + std::size_t(row) * std::size_t(sourceRowBytes), std::size_t(sourceRowBytes));
}

void Runner::loop() {
  setThreadRole(ThreadRole::Interactive, 0);
  Bytes buffer;
  std::vector<Bytes> list;
  for (;;) {
    bool isTick = false;
    double arrival = 0;
    {
      std::unique_lock lock(handoffMutex);
      wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return pictureReady || tick || !running; });
      if (!running) return;
      // A tick goes before a handed picture; if both wait, the picture remains ready for the next
      // pass.
      if (tick) {
        tick = false;
        isTick = true;
      } else if (pictureReady) {
        picture.swap(buffer);
        pictureReady = false;
      } else {
        continue;
      }
      arrival = arrivalMs;
    }
    const std::size_t needed = std::size_t(sourceRowBytes) * std::size_t(height);
    const double engineRate = renderFps ? renderFps() : 25.0;
    // True when the engine renders one picture per field, such as 50 a second for an interlaced
    // mode of 25 frames.
    const bool fieldRate =
        interlaced && std::fabs(engineRate - 2.0 * double(mode.timeScale) / double(std::max<std::int64_t>(1, mode.frameDuration))) < 0.5;
    fieldsMode = fieldRate && isTick;
    list.clear();
    if (fieldsMode && compositor) {
      const ViewKind v = currentView();
      // Read once, so that ages turn into fixed picture numbers: at counter 100, age 1 is picture
      // 99.
      const long long counter = compositor->renderedFrames.load();
      compositor->captureAll(captureKey, v, width, height, captureFormat,
                             [&](Bytes& bytes, int age) {
                               if (bytes.size() < needed) return;
                               const long long number = counter - age;
                               // Only neighbouring pictures form a frame. With 98 held, 99
                               // completes it; if 100 comes instead, 98 counts as dropped and 100
                               // is held.
                               if (holdingField && number == heldFrame + 1) {
                                 weave(bytes, heldPicture);
                                 list.push_back(bytes);
                                 holdingField = false;
                               } else {
                                 if (holdingField) ++dropped;
                                 heldPicture = bytes;
                                 heldFrame = number;
                                 holdingField = true;
                               }
                             },
                             counter);
      if (list.empty()) continue;
    } else {
      if (isTick) {
        if (!compositor || !compositor->captureNow(captureKey, currentView(), width, height, captureFormat, buffer)) {
          ++dropped;
          ++notReadBack;
          if (notReadBack == 1 || notReadBack % 250 == 0)
            qWarning().noquote() << QString("decklink: %1: picture not read back in time (%2 so far)")
                                        .arg(deviceName)
                                        .arg(notReadBack);
          continue;
        }
      }
      if (buffer.size() < needed) continue;
      if (fieldRate && !isTick) {
        // Handed pictures carry no number, so they are paired in order of arrival: the first is
        // held, the second is woven with it and played.
        if (!holdingField) {
          heldPicture = buffer;
          holdingField = true;
          continue;
        }
        holdingField = false;
        weave(buffer, heldPicture);
      } else {
        // Forgets a half pair, so that it cannot be joined with a much later picture.
        holdingField = false;
      }
      list.push_back(buffer);
    }
    for (const Bytes& one : list) playPicture(one, arrival);
  }
}

void Runner::playPicture(const Bytes& pic, double arrival) {
  dlapi::IDeckLinkMutableVideoFrame* frame = takeFrame();
  if (!frame) {
    ++dropped;
    return;
  }
  fillPicture(frame, pic);
  double ahead = 0;
  if (direct) {
    dlapi::IDeckLinkVideoFrame* prepared = prepareFrame(frame, -1);
    output->DisplayVideoFrameSync(prepared);
    // prepareFrame may return the same frame or another one; another one has a reference of its
    // own to give back.
    if (prepared != frame) prepared->Release();
    if (tap) {
      std::uint32_t buffered = 0;
      output->GetBufferedAudioSampleFrameCount(&buffered);
      const std::int64_t block = blockStart(nextAudio + 1) - blockStart(nextAudio);
      ++nextAudio;
      // Keeps the card's sound buffer between one and four blocks. With blocks of 1920, 1000
      // buffered samples lead to 3840 being written, 5000 to 1920, and 7680 or more to none.
      if (std::int64_t(buffered) < 4 * block) {
        const int n = int(std::int64_t(buffered) < block ? 2 * block : block);
        fetchAudio(n, false);
        std::uint32_t written = 0;
        output->WriteAudioSamplesSync(audioBuffer.data(), std::uint32_t(n), &written);
      }
    }
  } else {
    if (frames == 0 && steadyNowMs() - startMs < std::max(2.5 * frameMs, 100.0)) {
      frame->Release();  // the card's warm-up: not played, not counted
      return;
    }
    dlapi::BMDTimeValue streamTime = 0;
    double speed = 0;
    output->GetScheduledStreamTime(mode.timeScale, &streamTime, &speed);
    // The card's position in frames, with a fraction, comparable with nextFrame.
    const double card = double(streamTime) / double(std::max<std::int64_t>(1, mode.frameDuration));
    // Set by the completion callback after repeated lateness; the exchange makes each request
    // count once. Playback moves one slot later and the lead grows by half a frame, up to depth +
    // 1.
    if (reanchor.exchange(false)) {
      // Blocks the card has already begun are passed over. The sound then also covers the slot
      // left out: with nextFrame at 10, block 10 is scheduled and both numbers go on at 11.
      nextAudio = std::max<std::int64_t>(nextAudio, std::int64_t(std::floor(card)) + 1);
      while (tap && nextAudio <= nextFrame) scheduleAudioBlock(nextAudio++);
      nextAudio = nextFrame + 1;
      nextFrame += 1;
      lead = std::min(double(depth + 1), lead + 0.5);
      noteEvent("frames shown a frame late, one slot left out", double(nextFrame) - card);
    }
    ahead = double(nextFrame) - card;
    if (trace && (frames < 30 || ahead < lead + 0.3))
      qInfo().noquote() << QString("decklink trace: frame %1, card at %2, %3 frames ahead")
                               .arg(nextFrame)
                               .arg(card, 0, 'f', 3)
                               .arg(ahead, 0, 'f', 2);
    if (ahead >= lead) {
      minAhead = std::min(minAhead, ahead);
      ++aheadCount;
      const bool full = aheadCount >= window;
      // Far ahead acts at once, slightly ahead only after a whole window. With a lead of 1.1 the
      // limits are 4.6 now, or a minimum above 3.1 over the window. nextFrame stays put, so the
      // card catches up by one frame.
      if (ahead > lead + 3.5 || (full && minAhead > lead + 2)) {
        noteEvent("running ahead of the card, a picture left out", ahead);
        ++dropped;
        if (tap) {
          const std::int64_t block = blockStart(nextAudio + 1) - blockStart(nextAudio);
          // One block of sound goes with the picture, which keeps the two in step.
          tap->ring.drop(std::min<std::size_t>(tap->ring.queued(), std::size_t(block)));
        }
        minAhead = 1e9;
        aheadCount = 0;
        frame->Release();
        return;
      }
      if (full) {
        minAhead = 1e9;
        aheadCount = 0;
      }
    } else {
      if (frames > 0)
        noteEvent(ahead < 0 ? "no picture for a while, the card repeated frames"
                            : "a picture too late for its slot, the frame on air held one frame longer",
                  ahead);
      // Example: card at 10.3 and lead 1.1 give target 12. A nextFrame of 11 would be just 0.7
      // ahead, so it moves to 12, and the loop below fills slot 11 with sound.
      const std::int64_t target = std::int64_t(std::ceil(card + lead + 0.5));
      if (nextFrame < target) {
        nextAudio = std::max<std::int64_t>(nextAudio, std::int64_t(std::floor(card)) + 1);
        while (tap && nextAudio < target) scheduleAudioBlock(nextAudio++);
        nextAudio = nextFrame = target;
      }
      ahead = double(nextFrame) - card;
      minAhead = 1e9;
      aheadCount = 0;
    }
    const std::uint64_t seq = sequence;
    dlapi::IDeckLinkVideoFrame* prepared = prepareFrame(frame, nextFrame);
    {
      std::lock_guard lock(pendingMutex);
      // Entered before scheduling, because the completion may arrive on another thread before
      // ScheduleVideoFrame returns.
      pending[prepared] = seq;
    }
    if (output->ScheduleVideoFrame(prepared, nextFrame * mode.frameDuration, mode.frameDuration, mode.timeScale) !=
        dlapi::S_OK) {
      {
        std::lock_guard lock(pendingMutex);
        pending.erase(prepared);
      }
      // A refused frame gets no completion from the card, so it is reported as dropped here.
      sdidata::outputFrameDone(index, seq, true);
    }
    ++nextFrame;
    if (prepared != frame) prepared->Release();
    if (tap) scheduleAudioBlock(nextAudio++);
  }
  frame->Release();
  ++frames;
  // Time queued plus time since arrival: 1.5 frames ahead at 40 ms and 12 ms since arrival make 72
  // ms. Direct output has no queue part.
  latencyMs = ahead * frameMs + (arrival > 0 ? steadyNowMs() - arrival : 0);
}

dlapi::HRESULT Runner::ScheduledFrameCompleted(dlapi::IDeckLinkVideoFrame* frame,
                                               dlapi::BMDOutputFrameCompletionResult result) {
  bool found = false;
  std::uint64_t seq = 0;
  {
    std::lock_guard lock(pendingMutex);
    // The black frames queued at the start are not in pending, so no result is reported for them.
    if (auto it = pending.find(frame); it != pending.end()) {
      found = true;
      seq = it->second;
      pending.erase(it);
    }
  }
  if (found) sdidata::outputFrameDone(index, seq, result == dlapi::kFrameDropped);
  // The first depth completions belong to the start-up queue and say nothing about the pace.
  if (completions++ < depth) return dlapi::S_OK;
  if (trace && result != dlapi::kFrameCompleted)
    qInfo().noquote() << QString("decklink trace: completion %1: %2")
                             .arg(completions)
                             .arg(result == 1 ? "late" : result == 2 ? "dropped" : "flushed");
  if (result == dlapi::kFrameDisplayedLate) {
    ++late;
    if (grace > 0) {
      --grace;
      lateRun = 0;
    } else if (lateRun++ >= 2) {
      // The third late frame in a row asks for a correction. Frames already queued may still come
      // late, so the next depth + 4 completions, 6 at depth 2, do not count towards another.
      reanchor = true;
      lateRun = 0;
      grace = depth + 4;
    }
  } else {
    if (result == dlapi::kFrameDropped) ++dropped;
    if (grace > 0) --grace;
    lateRun = 0;
  }
  return dlapi::S_OK;
}

}  // namespace brv::decklink
