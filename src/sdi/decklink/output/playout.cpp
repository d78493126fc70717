/*
 * Owns the running outputs, one Runner for each index, and takes them through start and stop.
 * startOutput picks a mode, opens the card, queues black frames when playback is scheduled, starts
 * the playout thread and last enters the runner in the active list. From then on the compositor's
 * frame hook ticks it on the render thread. The map belongs to the GUI thread and has no lock; the
 * active list and the clock key are shared with the render thread under the table's mutex.
 * stopOutput undoes this in the opposite direction, beginning with the active list.
 */
#include "sdi/decklink/output/playout.h"

#include <QDebug>
#include <cmath>
#include <cstdlib>

#include "app/store.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/genlock/arrivals.h"
#include "sdi/decklink/modes.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "outputs/stream/stream_quality.h"
#include "sdi/data/output_path.h"

namespace brv::decklink {

using dlapi::fourcc;

namespace {

struct Table {
  std::map<int, std::unique_ptr<Runner>> runners;
  std::mutex mutex;  // guards active and clockKey
  std::vector<Runner*> active;
  std::string clockKey;
  bool hookAdded = false;
  std::vector<std::uint8_t> shared;  // the hook's picture buffer on the GUI thread
};

// Allocated once and not freed, so no destructor runs on the table at exit while another thread
// might still reach it.
Table& table() {
  static Table* t = new Table;
  return *t;
}

// The mutex is held over the ticks, so once stopOutput has removed a runner under the same mutex,
// no tick can still be using it. An arrival of 0 means unknown, and playPicture then leaves that
// part out of the latency.
void frameHook() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (t.active.empty()) return;
  const double arrival = t.clockKey.empty() ? 0 : lastArrival(t.clockKey);
  // On the render thread: each playout thread reads its picture back itself.
  for (Runner* r : t.active) r->handTick(arrival);
}

// Derives the list afresh from the map, so it holds exactly the runners the map owns.
void rebuildActive(Table& t) {
  std::lock_guard lock(t.mutex);
  t.active.clear();
  for (auto& [index, runner] : t.runners) t.active.push_back(runner.get());
  if (playoutServices().clockKey) t.clockKey = playoutServices().clockKey();
}

}  // namespace

PlayoutServices& playoutServices() {
  static PlayoutServices s;
  return s;
}

const std::map<int, std::unique_ptr<Runner>>& runners() { return table().runners; }

bool outputRunning(int index) { return table().runners.count(index) != 0; }

void refreshClockKey() {
  Table& t = table();
  // The engine is asked before the lock is taken, which keeps the render thread's possible wait in
  // frameHook short.
  const std::string key = playoutServices().clockKey ? playoutServices().clockKey() : std::string();
  std::lock_guard lock(t.mutex);
  if (t.clockKey != key) t.clockKey = key;
}

// Replaces whatever runs at this index. The old output is stopped before anything is checked, so a
// failed start leaves the index empty. Until the runner moves into the table, the local unique_ptr
// owns it and frees it on a failure.
bool startOutput(int index, const OutCfg& cfg, QString* error) {
  stopOutput(index);
  PlayoutServices& services = playoutServices();
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  auto r = std::make_unique<Runner>();
  r->cfg = cfg;
  r->index = index;
  r->trace = std::getenv("BRV_DECKLINK_TRACE") != nullptr;
  r->compositor = services.compositor;
  r->renderFps = services.fps;
  const auto device = dl::findDevice(QString::fromStdString(cfg.device));
  if (!device)
    return fail(dl::driverResponding() ? "Device not found"
                                       : "The DeckLink driver is not responding (restart the computer)");
  r->deviceId = device->id;
  r->deviceName = device->name;
  r->output = dl::query<dlapi::IDeckLinkOutput>(device->deckLink.get(), dlapi::IID_IDeckLinkOutput);
  if (!r->output) return fail("The device cannot play out");

  // Later sources win: 1920x1080, then the display size, then a size in cfg. A display size with
  // one readable number changes the width alone.
  int w = 1920, h = 1080;
  {
    int pw = 0, ph = 0;
    const std::string& size = Store::get().settings.display.outputSize;
    const int n = std::sscanf(size.c_str(), "%dx%d", &pw, &ph);
    if (n >= 1) w = pw;
    if (n >= 2) h = ph;
  }
  if (cfg.width > 0 && cfg.height > 0) w = cfg.width, h = cfg.height;
  const double fps = services.fps ? services.fps() : 25.0;
  const dl::Mode* mode = nullptr;
  if (cfg.mode == "Auto") {
    const std::string& rate = Store::get().settings.display.frameRate;
    // The last argument asks for an interlaced mode when the display rate ends in "i", as in
    // "50i".
    mode = dl::matchMode(device->outputModes, w, h, fps, !rate.empty() && rate.back() == 'i');
    if (!mode)
      return fail(QString("%1 has no output format for %2x%3 at %4 fps").arg(device->name).arg(w).arg(h).arg(fps, 0, 'f', 2));
  } else {
    mode = dl::findMode(device->outputModes, QString::fromStdString(cfg.mode));
    if (!mode) return fail(QString("%1 has no output format %2").arg(device->name, QString::fromStdString(cfg.mode)));
  }
  r->mode = *mode;
  r->displayMode = std::uint32_t(mode->mode);
  r->modeName = mode->name;
  r->width = mode->width;
  r->height = mode->height;
  // A duration of 1000 at a time scale of 25000 gives 40 ms, which is also the fallback for a
  // duration below 1.
  r->frameMs = mode->frameDuration >= 1 ? double(mode->frameDuration) * 1000.0 / double(mode->timeScale) : 40;

  r->keying = cfg.keying != "None";
  r->pixelFormat = r->keying ? fourcc("BGRA") : fourcc("2vuy");
  r->captureFormat = r->keying ? CaptureFormat::Bgra : CaptureFormat::Uyvy;
  // BGRA takes 4 bytes a pixel and UYVY 2, so a row of 1920 pixels has 7680 or 3840 bytes. This is
  // the captured row; the card's row may differ, see frameRowBytes.
  r->sourceRowBytes = r->width * (r->keying ? 4 : 2);
  if (auto attrs = dl::query<dlapi::IDeckLinkProfileAttributes>(device->deckLink.get(),
                                                               dlapi::IID_IDeckLinkProfileAttributes)) {
    dlapi::BOOL f = false;
    // A query that fails counts as an absent feature; f is cleared before each one so no earlier
    // answer carries over.
    r->needsTenBitForAncillary = attrs->GetFlag(fourcc("vioY"), &f) == dlapi::S_OK && f;
    f = false;
    r->hdrMetadata = attrs->GetFlag(fourcc("hdrm"), &f) == dlapi::S_OK && f;
    f = false;
    r->highFrameRateTimecode = attrs->GetFlag(fourcc("HFRT"), &f) == dlapi::S_OK && f;
  }
  r->tenBitFrames = !r->keying && r->needsTenBitForAncillary && sdidata::outputWants10Bit();
  if (r->tenBitFrames) {
    r->pixelFormat = fourcc("v210");
    // v210 packs 48 pixels into 128 bytes and the row is rounded up to whole groups: 1920 pixels
    // give 40 groups or 5120 bytes, 1280 give 27 groups or 3456.
    r->frameRowBytes = ((r->width + 47) / 48) * 128;
  } else {
    r->frameRowBytes = r->sourceRowBytes;
  }
  if (auto config = dl::query<dlapi::IDeckLinkConfiguration>(device->deckLink.get(), dlapi::IID_IDeckLinkConfiguration)) {
    config->SetFlag(fourcc("llvo"), cfg.latency != "Normal");
    config->SetFlag(fourcc("fdfr"), false);
    // A connection of 0 leaves the card's own setting as it is.
    if (const std::int64_t c = dl::connectionOf(QString::fromStdString(cfg.connection)); c != 0)
      config->SetInt(fourcc("vocn"), c);
  }
  // Direct output shows each picture at once without a schedule. An interlaced mode at "Lowest" is
  // still scheduled, with a depth of 2.
  r->direct = cfg.latency == "Lowest" && !mode->interlaced;
  r->depth = cfg.latency == "Normal" ? 4 : 2;
  // The lead is the least distance to the card, in frames, that playPicture accepts. Depth 2 gives
  // 1.1 at 40 ms a frame and 1.2 at 20 ms.
  r->lead = (r->depth - 1) + 4.0 / r->frameMs;
  // About three seconds of pictures, at least 25: 75 at 40 ms a frame.
  r->window = std::max(25, int(std::lround(3000.0 / r->frameMs)));
  r->interlaced = mode->interlaced;
  // The first row that weave takes from the older picture: row 1 for heights 486 and 480, row 0
  // for the others.
  r->fieldParity = (r->height == 486 || r->height == 480) ? 1 : 0;

  r->timecode = sdidata::outputWantsTimecode();
  r->ancillary = true;
  const bool sd = r->height < 577;
  auto enable = [&](dlapi::BMDVideoOutputFlags flags) {
    return r->output->EnableVideoOutput(r->displayMode, flags) == dlapi::S_OK;
  };
  const dlapi::BMDVideoOutputFlags tcFlags = sd ? dlapi::kOutputVitc | dlapi::kOutputRp188 : dlapi::kOutputRp188;
  // Tries the richest set of flags first and gives up features one by one: ancillary lines, then
  // timecode, then plain video. The two members record what was really enabled, and the start
  // fails only if plain video is refused too.
  if (!enable(dlapi::kOutputVanc | (r->timecode ? tcFlags : 0))) {
    r->ancillary = false;
    if (!enable(r->timecode ? (sd ? dlapi::kOutputVitc : dlapi::kOutputRp188) : 0)) {
      r->timecode = false;
      if (!enable(0)) return fail(QString("Unable to open %1 %2 (in use by another application?)").arg(device->name, mode->name));
    }
  }
  if (r->keying) {
    const bool internal = cfg.keying == "Internal Key";
    r->straightAlpha = cfg.keying == "Straight";
    r->keyer = dl::query<dlapi::IDeckLinkKeyer>(device->deckLink.get(), dlapi::IID_IDeckLinkKeyer);
    if (!r->keyer || !(internal ? device->internalKeying : device->externalKeying)) {
      // Video output is already enabled at this point, so it has to be closed before returning.
      r->output->DisableVideoOutput();
      return fail(QString("The device does not support %1").arg(internal ? "internal keying" : "Key + Fill output"));
    }
    r->keyer->Enable(!internal);
    r->keyer->SetLevel(255);
  }
  int tapCh = cfg.audio == "None" ? 2 : out::tapChannels(cfg.audio);
  const int n = std::max(cfg.audioChannels, tapCh);
  // The card gets 2, 8 or 16 channels, capped by what the device offers. Six tapped channels on a
  // 16-channel device open 8; the tap keeps six and fetchAudio leaves the other two silent.
  r->audioChannels = n <= 2 ? 2 : std::min(std::max(device->maxAudioChannels, 2), n > 8 ? 16 : 8);
  r->tapChannels = std::min(r->audioChannels, tapCh);
  if (cfg.audio != "None" && services.audio) {
    r->tap = services.audio->addTap(cfg.audio, r->tapChannels);
    // Direct output writes samples as a continuous stream, scheduled output gives each block a
    // stream time.
    r->output->EnableAudioOutput(48000, dlapi::kAudioSampleType32, std::uint32_t(r->audioChannels),
                                 r->direct ? dlapi::kAudioStreamContinuous : dlapi::kAudioStreamTimestamped);
  }
  if (!r->direct) {
    r->output->SetScheduledFrameCompletionCallback(r.get());
    // Queues depth black frames, with silence if there is a tap, so the card has something to play
    // when the clock starts. nextFrame advances even without a frame, which keeps picture and
    // sound numbers equal.
    for (int i = 0; i < r->depth; ++i) {
      if (dlapi::IDeckLinkMutableVideoFrame* frame = r->takeFrame()) {
        r->fillBlack(frame);
        r->output->ScheduleVideoFrame(frame, r->nextFrame * mode->frameDuration, mode->frameDuration, mode->timeScale);
        frame->Release();
      }
      ++r->nextFrame;
      if (r->tap) {
        r->fetchAudio(int(r->blockStart(r->nextAudio + 1) - r->blockStart(r->nextAudio)), true);
        std::uint32_t written = 0;
        r->output->ScheduleAudioSamples(r->audioBuffer.data(),
                                        std::uint32_t(r->blockStart(r->nextAudio + 1) - r->blockStart(r->nextAudio)),
                                        r->blockStart(r->nextAudio), 48000, &written);
        ++r->nextAudio;
      }
    }
    r->output->StartScheduledPlayback(0, mode->timeScale, 1.0);
    r->startMs = steadyNowMs();
  }
  // Must be set before the thread starts, because the loop returns as soon as it sees false.
  r->running = true;
  Runner* raw = r.get();
  raw->thread = std::thread([raw] { raw->loop(); });
  {
    // The thread already runs but merely waits: nothing ticks it before rebuildActive lists the
    // runner, so view and capture key are in place before their first use.
    std::lock_guard lock(r->viewMutex);
    r->view = services.viewKind ? services.viewKind(cfg.source) : ViewKind{};
  }
  r->captureKey = "decklink:" + std::to_string(index);
  if (services.demand) services.demand(r->view, +1);
  sdidata::OutView v;
  v.kind = r->view.kind;
  v.key = r->view.key;
  v.fps = r->frameMs > 0 ? 1000.0 / r->frameMs : 25;
  v.width = r->width;
  v.height = r->height;
  v.device = r->deviceName.toStdString();
  sdidata::outputStarted(index, v,
                         {{"timecode", r->timecode},
                          {"ancillary", r->ancillary},
                          {"tenBitFrames", r->tenBitFrames},
                          {"needsTenBitForAncillary", r->needsTenBitForAncillary},
                          {"hdrMetadata", r->hdrMetadata},
                          {"highFrameRateTimecode", r->highFrameRateTimecode}});
  Table& t = table();
  t.runners[index] = std::move(r);
  // The hook is added once and stays; with no active output it returns at once.
  if (!t.hookAdded && services.compositor) {
    t.hookAdded = true;
    services.compositor->addFrameHook([](long long, double) { frameHook(); });
  }
  rebuildActive(t);
  return true;
}

void stopOutput(int index) {
  Table& t = table();
  auto it = t.runners.find(index);
  if (it == t.runners.end()) return;
  Runner* r = it->second.get();
  {
    // First step, so the render thread can no longer reach the runner that is about to be
    // destroyed.
    std::lock_guard lock(t.mutex);
    t.active.erase(std::remove(t.active.begin(), t.active.end(), r), t.active.end());
  }
  PlayoutServices& services = playoutServices();
  if (services.demand) services.demand(r->view, -1);
  if (r->running) {
    {
      // Changed under the mutex the loop waits with, so the wake-up cannot fall between its check
      // and its wait.
      std::lock_guard lock(r->handoffMutex);
      r->running = false;
    }
    r->wake.notify_all();
    // The thread calls into the card's output, so it must have ended before the calls below close
    // it.
    if (r->thread.joinable()) r->thread.join();
  }
  if (r->output) {
    if (!r->direct) {
      r->output->StopScheduledPlayback(0, nullptr, 0);
      r->output->SetScheduledFrameCompletionCallback(nullptr);
    }
    if (r->keyer) r->keyer->Disable();
    r->output->DisableAudioOutput();
    r->output->DisableVideoOutput();
    if (r->tap && services.audio) services.audio->removeTap(r->tap);
    r->tap.reset();
    r->releasePool();
    r->output.reset();
  }
  sdidata::outputStopped(index);
  if (services.makeCurrent) services.makeCurrent();
  if (services.compositor) services.compositor->releaseCapture(r->captureKey);
  t.runners.erase(it);
}

void stopAllOutputs() {
  // Indices are collected first, since stopOutput erases from the map and would invalidate the
  // iterator.
  std::vector<int> indices;
  for (const auto& [index, runner] : table().runners) indices.push_back(index);
  for (int index : indices) stopOutput(index);
}

// The External record decides unless its field is empty or "Output"; then the slot with the same
// index is asked, and "Master" remains for the rest, including a negative index.
std::string outputSource(const AppSettings& settings, int index) {
  if (index < 0) return "Master";
  const auto& externals = settings.external.outputs;
  if (index < int(externals.size())) {
    const std::string& channels = externals[std::size_t(index)].audioChannels;
    if (!channels.empty() && channels != "Output") return channels;
  }
  const auto& slots = settings.outputs.slots;
  if (index < int(slots.size()) && !slots[std::size_t(index)].audioChannels.empty())
    return slots[std::size_t(index)].audioChannels;
  return "Master";
}

}  // namespace brv::decklink
