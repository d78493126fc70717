/*
 * Feeds one replay channel to the mixer as pictures and sound. update runs for every tick: it tops
 * up the audio ring, then either passes on the live camera's picture or finds the recorded entry
 * at the channel's position. That entry goes through a single request slot to the source's own
 * thread, where loop reads, decodes, blends and publishes it. requestMutex_ guards the slot and
 * the stop flag; frameMutex_ guards the last picture and the dissolve, which both threads use.
 */
#include "show/replay/replay_input.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/remote_address.h"
#include "app/safe_path.h"
#include "app/thread_role.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "show/replay/audio_recorder.h"
#include "show/replay/replay_engine.h"
#include "sources/media/media_source.h"
#include "state/input_origin.h"
#include "state/input_state.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace brv {

namespace {

// Milliseconds of the system clock. Dissolves are timed with it on both threads, so they run in
// real time whatever the replay speed.
double wallMsNow() {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
}

// Blends `to` towards itself from `from` at t/256, plane by plane.
void blend(const VideoFrame& from, VideoFrame& to, int t) {
  // Both frames must have the same format and size, because the loops take their bounds from the
  // target alone; loop checks this before it calls.
  const int planes = to.format == PixFmt::Nv12 ? 2 : 3;
  for (int p = 0; p < planes; ++p) {
    // Chroma has half the rows and columns, rounded up so that an odd size keeps its last line:
    // 1081 rows have 541 chroma rows.
    const int rows = p == 0 ? to.height : (to.height + 1) / 2;
    int bytes = p == 0 ? to.width : (to.width + 1) / 2;
    // The second NV12 plane holds U and V side by side, so its rows are twice as long in bytes.
    if (p == 1 && planes == 2) bytes *= 2;
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* a = from.data[p] + static_cast<std::ptrdiff_t>(y) * from.stride[p];
      std::uint8_t* b = to.data[p] + static_cast<std::ptrdiff_t>(y) * to.stride[p];
      // At t = 0 the old picture is left, at 256 the new one. With a = 16, b = 235 and t = 64 the
      // sum is 18112, which gives 70.
      for (int x = 0; x < bytes; ++x) b[x] = static_cast<std::uint8_t>((a[x] * (256 - t) + b[x] * t) >> 8);
    }
  }
}

}  // namespace

ReplayInputSource::ReplayInputSource(const InputState& input) : Source(input) {
  // The thread starts in the constructor's body, after the members it uses have been initialised.
  thread_ = std::thread([this] { loop(); });
}

ReplayInputSource::~ReplayInputSource() {
  {
    // The flag is set under the mutex, so the worker cannot miss it between testing its condition
    // and going to sleep.
    std::lock_guard lock(requestMutex_);
    stop_ = true;
  }
  requestReady_.notify_all();
  if (thread_.joinable()) thread_.join();
  music_.reset();
}

QImage ReplayInputSource::placeholder(bool camerasChosen) {
  QImage image(1280, 720, QImage::Format_RGBA8888_Premultiplied);
  image.fill(QColor("#101418"));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font("Arial");
  font.setPixelSize(44);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(QColor("#AEB4BA"));
  painter.drawText(QRect(0, 0, 1280, 660), Qt::AlignCenter, "Instant Replay");
  font.setPixelSize(24);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.drawText(QRect(0, 380, 1280, 60), Qt::AlignCenter,
                   camerasChosen ? "Waiting for recorded video"
                                 : "Select cameras in the Instant Replay settings");
  return image;
}

void ReplayInputSource::start() {
  if (ReplayEngine* engine = ReplayEngine::active()) showPlaceholder(*engine);
  // updateSound writes interleaved stereo and counts 48 frames to the millisecond, so it relies on
  // this layout.
  ensureAudioRing(2, 48000);
  if (onInfo) {
    SourceInfo info;
    info.hasAudio = true;
    onInfo(info);
  }
}

void ReplayInputSource::showPlaceholder(ReplayEngine& engine) {
  // Forgetting the recorder makes the next recorded entry count as new, even if it is the one
  // shown before the placeholder.
  lastRecorder_ = nullptr;
  // The image is published once and not again on each update, until a real picture clears the
  // flag.
  if (placeholderShown_) return;
  placeholderShown_ = true;
  bool chosen = false;
  if (const ReplaySource* c = engine.cfg())
    for (std::size_t i = 0; i < c->cameras.size() && i < 16; ++i)
      if (c->cameras[i] && !c->cameras[i]->empty()) chosen = true;
  publishImage(placeholder(chosen));
}

void ReplayInputSource::update(double nowMs, const InputState&) {
  ReplayEngine* engine = ReplayEngine::active();
  if (!engine) return;
  const InputState* b = engine->inputB();
  // The source serves channel 1 if it is the engine's second input, and channel 0 otherwise.
  const int index = b && b->key == key ? 1 : 0;
  const ReplayEngine::Channel& ch = engine->channels[index];
  const ReplaySource* c = engine->cfg();
  // Sound comes first because the picture code below returns early in several cases, and the ring
  // needs filling in all of them.
  updateSound(*engine, index, nowMs);

  const double start = engine->recordedStart(ch.camera);
  const double end = engine->recordedEnd(ch.camera);
  // Position and duration count from the start of the recording, in milliseconds: a channel at
  // 61000 in a recording from 60000 stands at 1000. A start of 0 means there is no recording to
  // measure.
  position_ = start > 0 ? std::max(ch.position - start, 0.0) : 0;
  duration_ = start > 0 ? std::max(end - start, 0.0) : 0;

  // The cameras' own pictures while live.
  if (c && c->live && c->liveSources && !ch.eventsActive && ch.camera < 16 &&
      ch.camera < static_cast<int>(c->cameras.size()) && c->cameras[ch.camera] &&
      !c->cameras[ch.camera]->empty()) {
    if (Source* source = engine->engine().sources().source(*c->cameras[ch.camera])) {
      const auto counter = static_cast<std::uint64_t>(source->feed->counter.load());
      // The camera's frame is passed on only when its counter has moved, and it is shared, not
      // copied.
      if (counter != lastLiveFrames_) {
        lastLiveFrames_ = counter;
        std::shared_ptr<const VideoFrame> frame;
        {
          std::lock_guard lock(source->feed->mutex);
          frame = source->feed->latest;
        }
        if (frame) {
          publish(std::move(frame));
          placeholderShown_ = false;
          // With the recorder forgotten, going back from live to a recording requests a picture
          // even at the old offset.
          lastRecorder_ = nullptr;
        }
      }
      return;
    }
  }
  // Clearing the counter lets a return to live show the camera's latest picture at once, even if
  // no new one has come since.
  lastLiveFrames_ = 0;

  // A dissolve between two events.
  if (ch.clip && ch.clipSerial != lastSerial_) {
    const int old = lastSerial_;
    lastSerial_ = ch.clipSerial;
    // A dissolve needs an event before this one: the first clip has none, and events must have
    // been active at the last recorded update. A continuation of the same event and the "Cut"
    // effect go over without one.
    if (old != 0 && c && previousEventsActive_ && !ch.clip->continuation &&
        c->eventTransition.effect != "Cut" && c->eventTransition.duration > 0) {
      // The decoding thread reads and clears these fields, so they are set together under the
      // lock. The dissolve starts from the picture last shown.
      std::lock_guard lock(frameMutex_);
      dissolveFrom_ = lastFrame_;
      dissolveStart_ = wallMsNow();
      // With matched speed the dissolve stretches with slow motion: 500 ms at half speed takes
      // 1000 ms. The floor of 0.05 limits that to twenty times.
      dissolveDuration_ = c->eventTransition.duration /
                          (c->matchSpeed ? std::max(ch.clip->speed, 0.05) : 1.0);
    }
  }
  previousEventsActive_ = ch.eventsActive;

  const auto recorder = engine->recorder(ch.camera);
  const auto entry = recorder ? recorder->entryAt(ch.position) : std::nullopt;
  if (!recorder || !entry) {
    showPlaceholder(*engine);
    return;
  }
  // Only a different entry is worth decoding, so a paused channel causes no work here.
  if (recorder.get() != lastRecorder_ || entry->offset != lastOffset_) {
    lastRecorder_ = recorder.get();
    lastOffset_ = entry->offset;
    placeholderShown_ = false;
    {
      std::lock_guard lock(requestMutex_);
      // There is one slot and no queue: a newer request replaces one not yet taken, so slow
      // decoding skips pictures instead of falling behind.
      pendingRecorder_ = recorder;
      pendingEntry_ = *entry;
      hasRequest_ = true;
    }
    requestReady_.notify_one();
  }
}

void ReplayInputSource::updateSound(ReplayEngine& engine, int index, double nowMs) {
  const ReplaySource* c = engine.cfg();
  const std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!c || !ring) return;
  const ReplayEngine::Channel& ch = engine.channels[index];
  const std::size_t waiting = ring->queued();
  // The ring is kept filled to 4800 frames, a tenth of a second. With 1800 waiting, 3000 are
  // added.
  if (waiting >= 4800) return;
  const std::size_t l = 4800 - waiting;
  // The block starts as silence, and silence is what gets written when no recording or music fills
  // it.
  std::vector<float> block(l * 2, 0.0f);
  const double v = ch.clip ? ch.clip->speed : c->speed;
  // Recorded sound is heard live or in forward play within 3 percent of normal speed; slow motion
  // and reverse play are silent.
  const bool allowed = (c->live && !ch.eventsActive) ||
                       (ch.playing && ch.direction == 1 && (!c->reverse || ch.clip) &&
                        std::abs(v - 1.0) <= 0.03);
  const bool music = c->music && !c->musicFile.empty() && ch.eventsActive;
  if (allowed && !music) {
    int key = -1;
    if (c->audioSource.rfind("Camera", 0) == 0) {
      const int n = std::atoi(c->audioSource.c_str() + 6);
      // Settings count cameras from 1 and keys from 0: "Camera3" gives 2, "Camera0" gives 0 and
      // "Camera20" gives 15.
      key = n < 1 ? 0 : std::min(n, 16) - 1;
    } else if (c->audioSource == "Follow") {
      key = ch.clip ? ch.clip->camera : ch.camera;
    }
    const int shown = ch.clip ? ch.clip->camera : ch.camera;
    // A picture from the Clips track brings its own sound, whichever camera the setting names.
    if (shown == ReplayEngine::kClips) key = ReplayEngine::kClips;
    if (const auto rec = engine.audioRecorder(key)) {
      const double start = ch.position - static_cast<double>(waiting) * 1000.0 / 48000.0;
      // Reading goes on from where the last block ended, so that blocks join without clicks. Only
      // after a break, or when more than 200 ms off, does it jump to the channel's position.
      if (!soundContinues_ || std::abs(soundPosition_ - start) > 200) soundPosition_ = start;
      rec->read(block.data(), static_cast<std::int64_t>(l), soundPosition_);
      soundPosition_ += static_cast<double>(l) * 1000.0 / 48000.0;
    }
  }
  soundContinues_ = allowed && !music;
  if (music)
    mixMusic(*c, inputOrigin(engine.inputA()->source).remote(), block.data(), l, nowMs);
  else if (music_ && music_->playing())
    music_->pause();
  ring->write(block.data(), std::min(l, ring->free()));
}

void ReplayInputSource::mixMusic(const ReplaySource& c, bool remote, float* block,
                                 std::size_t frames, double nowMs) {
  if (!music_ || musicFile_ != c.musicFile || musicRemote_ != remote) {
    // The old player goes before the InputState it was built from is replaced.
    music_.reset();
    musicInput_ = std::make_unique<InputState>();
    musicInput_->type = "AudioFile";
    musicInput_->key = key + ":music";
    musicInput_->loop = true;
    MediaOptions options;
    options.url = c.musicFile;
    options.audioOnly = true;
    options.loop = true;
    // A remote caller's file is judged as it stands open when it is opened.
    if (remote) options.remote = RemoteMediaRule{currentRemoteAddressRule(), remoteMediaFolders()};
    musicFile_ = c.musicFile;
    musicRemote_ = remote;
    music_ = std::make_unique<MediaSource>(*musicInput_, options);
    music_->start();
  }
  if (!music_->playing()) music_->play();
  music_->update(nowMs, *musicInput_);
  const std::shared_ptr<AudioRing> ring = music_->audioRing.load();
  if (!ring || ring->channels() < 1) return;
  const int channels = ring->channels();
  musicScratch_.resize(frames * static_cast<std::size_t>(channels));
  // The ring may hold fewer frames than asked for; the rest of the block then stays silent.
  const std::size_t got = ring->read(musicScratch_.data(), frames);
  const double v = std::max(c.musicVolume, 0.0) / 100.0;
  // The fourth power makes the volume control feel more even to the ear: 100 gives a gain of 1,
  // and 50 gives 0.0625.
  const auto g = static_cast<float>(v * v * v * v);
  for (std::size_t i = 0; i < got; ++i) {
    const float* in = musicScratch_.data() + i * static_cast<std::size_t>(channels);
    // Mono goes to both sides; more than two channels keep their first two.
    block[i * 2] += in[0] * g;
    block[i * 2 + 1] += (channels > 1 ? in[1] : in[0]) * g;
  }
}

void ReplayInputSource::loop() {
  setThreadRole(ThreadRole::Interactive, 0);
  std::vector<std::uint8_t> packet;
  AVFrame* picture = av_frame_alloc();
  for (;;) {
    std::shared_ptr<CameraRecorder> recorder;
    CameraRecorder::IndexEntry entry;
    {
      std::unique_lock lock(requestMutex_);
      requestReady_.wait(lock, [&] { return stop_ || hasRequest_; });
      if (stop_) break;
      // Moving the pointer out empties the slot, so a handled request does not keep its recorder
      // alive.
      recorder = std::move(pendingRecorder_);
      entry = pendingEntry_;
      hasRequest_ = false;
    }
    // If reading or decoding fails, nothing is published and the previous picture stays.
    if (!recorder || !recorder->readPacket(entry, packet)) continue;
    if (!decoder_.decode(recorder->isProRes(), recorder->qualityCode() < 5 ? 1 : 0,
                         packet.data(), packet.size(), picture))
      continue;
    AVFrame* held = av_frame_clone(picture);
    av_frame_unref(picture);
    // The clone shares its buffers with the decoder's frame. Blending writes into the picture, so
    // it needs buffers of its own; FFmpeg copies them only if somebody else still refers to them.
    if (!held || av_frame_make_writable(held) < 0) {
      av_frame_free(&held);
      continue;
    }
    auto frame = std::make_shared<VideoFrame>();
    const bool nv12 = held->format == AV_PIX_FMT_NV12;
    frame->format = nv12 ? PixFmt::Nv12 : PixFmt::I420;
    frame->width = held->width;
    frame->height = held->height;
    for (int p = 0; p < (nv12 ? 2 : 3); ++p) {
      frame->data[p] = held->data[p];
      frame->stride[p] = held->linesize[p];
    }
    frame->timeUs = static_cast<std::int64_t>(entry.time * 1000.0);
    // The plane pointers above point into this AVFrame, so it is released only when the last user
    // of the VideoFrame lets go.
    frame->owner = std::shared_ptr<void>(held, [](void* p) {
      AVFrame* f = static_cast<AVFrame*>(p);
      av_frame_free(&f);
    });
    {
      std::lock_guard lock(frameMutex_);
      const double now = wallMsNow();
      const double progress =
          dissolveDuration_ > 0 ? (now - dissolveStart_) / dissolveDuration_ : 1.0;
      if (dissolveDuration_ > 0 && dissolveFrom_ && dissolveFrom_->format == frame->format &&
          dissolveFrom_->width == frame->width && dissolveFrom_->height == frame->height &&
          progress < 1) {
        // Progress is rounded to 256 steps: 125 ms into a 500 ms dissolve gives 64. It advances
        // only as new pictures are decoded.
        const int t = std::clamp(static_cast<int>(std::lround(progress * 256)), 0, 256);
        blend(*dissolveFrom_, *frame, t);
      } else {
        // The dissolve ends when its time is up, and also when the two pictures differ in format
        // or size.
        dissolveFrom_.reset();
        dissolveDuration_ = 0;
      }
      // The blended picture is what is remembered, so a dissolve that begins during another starts
      // from what was on screen. From here on the frame is shared and must not be written to.
      lastFrame_ = frame;
    }
    publish(std::shared_ptr<const VideoFrame>(std::move(frame)));
  }
  av_frame_free(&picture);
}

}  // namespace brv
