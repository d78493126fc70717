// The picture rings of the streams and the two return feeds: the return
// picture (the "zoom:return" frame hook's feed) and the return sound, a
// mix-minus of one bus pumped as 16-bit blocks every 10 ms.
#include <QDebug>
#include <QString>
#include <chrono>
#include <cmath>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "meetings/zoom/service.h"

namespace brv::zoom {

namespace {

// Creates the shared picture rings, announces them to the plug-in by JSON, and keeps the return
// picture and sound in step with the setup. startReturn() first clears the old state through
// stopReturn(), then opens ring 0, hooks the frame signal and starts the sound pump. The picture
// path publishes its state in feed_ under that object's mutex. The pump thread shares only the tap
// and the link with the GUI thread, each copied under its own mutex. This clock stamps the sound
// blocks in steady microseconds.
std::uint64_t streamClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Skips spaces and reads digits: "Output 2" from position 6 gives 2. It returns -1 when no digit
// follows. The bound stops reading once the value reaches 100000, so a long digit string can't
// overflow the int.
int numberAfter(const std::string& text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && text[i] == ' ') ++i;
  int n = 0;
  bool any = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000) {
    n = n * 10 + (text[i++] - '0');
    any = true;
  }
  return any ? n : -1;
}

ViewKind programView() { return ViewKind{}; }

// Maps a source name to a view. "Output 2" is replaced by the source of slots[1] and looked up
// again with slots disallowed, so slots that point at outputs can't recurse endlessly. Names that
// match nothing, and mixes or inputs that aren't found, keep the default view, the same one
// programView() returns.
ViewKind viewOf(Engine& engine, std::string source, bool slotAllowed) {
  if (slotAllowed && source.rfind("Output", 0) == 0) {
    const int n = numberAfter(source, 6);
    const auto& slots = Store::get().settings.outputs.slots;
    source = n >= 1 && n <= int(slots.size()) ? slots[n - 1].source : "Output";
    return viewOf(engine, source, false);
  }
  ViewKind v;
  if (source == "Preview") {
    v.kind = ViewKind::kPreview;
  } else if (source == "MultiView" || source == "MultiView1" || source == "MultiView2") {
    v.kind = ViewKind::kMultiView;
    v.index = source == "MultiView2" ? 1 : 0;
  } else if (source.rfind("Mix", 0) == 0) {
    const int n = numberAfter(source, 3);
    // Mix numbers in names count from 1 but the switcher is asked from 0: "Mix 2" asks for "1".
    const std::string key = engine.switcher().mixContextFor(std::to_string(n - 1));
    if (!key.empty() && key != "main") {
      v.kind = ViewKind::kMix;
      v.key = key;
    }
  } else if (source.rfind("Input", 0) == 0) {
    if (InputState* input = engine.resolve(source.substr(5), false)) {
      v.kind = ViewKind::kInput;
      v.key = input->key;
    }
  }
  return v;
}

}  // namespace

// Each call takes a new serial, so a replacement ring never reuses the name of one that may still
// be mapped. The ring is initialised and registered before the message goes out, so the reader
// thread can already find it when the plug-in responds.
bool Service::openRing(std::uint32_t stream, std::uint64_t bytes) {
  const std::string name = zipc::shmName(shmBase_, stream, ++shmSerial_);
  std::string error;
  std::shared_ptr<zipc::Shm> ring = zipc::Shm::create(name, bytes, &error);
  if (!ring) {
    qWarning().noquote() << "Zoom: shared memory:" << QString::fromStdString(error);
    return false;
  }
  zipc::initRing(*ring);
  {
    std::lock_guard lock(rings_->mutex);
    // Stream 0 is the return picture. It is held in returnRing_ and listed only as pending, not
    // among the incoming streams.
    if (stream > 0) rings_->rings[stream] = ring;
    rings_->pending[name] = ring;
  }
  if (stream == 0) returnRing_ = ring;
  sendJson({{"t", "shm"}, {"stream", stream}, {"name", name}, {"bytes", bytes}});
  return true;
}

void Service::onNeed(std::uint32_t stream, std::uint64_t bytes) {
  // Stream 0 is sized on this side, so requests for it are ignored, as are sizes above 512 MiB.
  if (stream == 0 || bytes > 536870912ull) return;
  // Only a stream that a route still uses gets a ring; a late request for a dropped stream ends
  // here without effect.
  for (const auto& [key, route] : routes_)
    if (route.videoStream == stream) {
      openRing(stream, bytes);
      return;
    }
}

void Service::startReturn() {
  // Must come first: assigning to pump_ while the old thread is still joinable would terminate the
  // program.
  stopReturn();
  if (!ready_) return;
  const bool video = setup_.videoSource != "None";
  const bool sound = setup_.audioSource != "None";
  if (video) {
    const bool hd = setup_.resolution == "1080P";
    // A size asked for by Zoom wins over the setup; otherwise "1080P" gives 1920x1080 and anything
    // else 1280x720.
    returnW_ = askedW_ > 0 ? askedW_ : (hd ? 1920 : 1280);
    returnH_ = askedH_ > 0 ? askedH_ : (hd ? 1080 : 720);
    if (openRing(0, zipc::ringBytes(returnW_, returnH_))) {
      hook_ =
          QObject::connect(&engine_, &Engine::frameRendered, this, [this] { updateReturnFeed(); });
      {
        std::lock_guard lock(feed_->mutex);
        feed_->credit = 1.0;
      }
      updateReturnFeed();
    }
  }
  // The return picture is announced only once a ring carries it.
  sendJson({{"t", "ret"},
            {"video", video && returnRing_ != nullptr},
            {"w", returnW_},
            {"h", returnH_},
            {"fps", 30},
            {"audio", sound}});
  if (sound) {
    // Set before the next two steps: updateReturnSound() may return early without it, and the
    // thread would leave its loop at once.
    pumpRunning_ = true;
    updateReturnSound();
    pump_ = std::thread([this] {
      std::vector<float> floats(960 * 2);
      std::vector<std::int16_t> shorts(960 * 2);
      while (pumpRunning_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The shared pointers are copied under the locks and used outside them, so tap and pipe
        // stay alive during a block while the GUI thread can swap either one.
        std::shared_ptr<AudioTap> tap;
        {
          std::lock_guard lock(soundMutex_);
          tap = tap_;
        }
        std::shared_ptr<zipc::Pipe> link;
        {
          std::lock_guard lock(linkMutex_);
          link = link_;
        }
        if (!tap || !link) continue;
        std::size_t available = tap->ring.queued();
        // Limits the delay after a stall: above 4800 frames (100 ms) the queue is cut to 1920 (40
        // ms). With 6000 queued, 4080 are dropped.
        if (available > 4800) tap->ring.drop(available - 1920);
        // Empties the queue in blocks of at most 960 frames: 1500 queued go out as 960 and 540,
        // and the short block ends the loop.
        for (;;) {
          available = tap->ring.queued();
          const std::size_t n = std::min<std::size_t>(available, 960);
          if (n == 0) break;
          tap->ring.read(floats.data(), n);
          for (std::size_t i = 0; i < 2 * n; ++i) {
            // Clamped before the cast, because converting an out-of-range double is undefined: 1.5
            // scales to 49151 and becomes 32767.
            const double v = std::round(double(floats[i]) * 32767.0);
            shorts[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
          }
          // The header is packed by hand at offsets 0, 4, 8, 10 and 12, so no struct padding gets
          // in. The payload is 4 bytes per stereo frame, 3840 for a full block.
          std::uint8_t head[20];
          const std::uint32_t stream = 0, rate = 48000;
          const std::uint16_t channels = 2, format = 1;
          const std::uint64_t time = streamClockUs();
          std::memcpy(head, &stream, 4);
          std::memcpy(head + 4, &rate, 4);
          std::memcpy(head + 8, &channels, 2);
          std::memcpy(head + 10, &format, 2);
          std::memcpy(head + 12, &time, 8);
          link->send(zipc::Audio, head, 20, shorts.data(), 4 * n);
          if (available < 960) break;
        }
      }
    });
  }
}

// The order matters: the hook goes first so no later frame refills the feed, and the pump is
// joined before its tap is removed so nothing reads a removed tap. With nothing running, the steps
// have nothing to undo.
void Service::stopReturn() {
  if (hook_) QObject::disconnect(hook_);
  hook_ = {};
  {
    std::lock_guard lock(feed_->mutex);
    feed_->active = false;
    feed_->ring.reset();
    feed_->link.reset();
  }
  if (multiview_) {
    engine_.planner().removeMultiviewUser();
    multiview_ = false;
  }
  pumpRunning_ = false;
  if (pump_.joinable()) pump_.join();
  std::shared_ptr<AudioTap> old;
  {
    std::lock_guard lock(soundMutex_);
    old = std::move(tap_);
    tapName_.clear();
  }
  if (old && engine_.audioEngine()) engine_.audioEngine()->removeTap(old);
  returnRing_.reset();
}

void Service::updateReturnFeed() {
  const bool active = returnRing_ && ready_;
  const ViewKind view = active ? viewOf(engine_, setup_.videoSource, true) : programView();
  const bool isMultiview = view.kind == ViewKind::kMultiView;
  // This runs for each rendered frame, so the planner is told only when the need changes; that
  // keeps one add matched by one remove.
  if (isMultiview != multiview_) {
    if (isMultiview)
      engine_.planner().addMultiviewUser();
    else
      engine_.planner().removeMultiviewUser();
    multiview_ = isMultiview;
  }
  std::shared_ptr<zipc::Pipe> link;
  {
    std::lock_guard lock(linkMutex_);
    link = link_;
  }
  std::lock_guard lock(feed_->mutex);
  feed_->active = active;
  feed_->view = view;
  feed_->width = returnW_;
  feed_->height = returnH_;
  feed_->ring = active ? returnRing_ : nullptr;
  feed_->link = link;
}

// Sizes are capped at 1920x1080 and rounded down to even numbers: 1281x721 becomes 1280x720. The
// asked size is stored even when nothing changes, because the next startReturn() uses it.
void Service::onReturnSize(int w, int h) {
  if (w <= 0 || h <= 0) return;
  const int W = w >= 1920 ? 1920 : w / 2 * 2;
  const int H = h >= 1080 ? 1080 : h / 2 * 2;
  askedW_ = W;
  askedH_ = H;
  if (W == returnW_ && H == returnH_) return;
  qInfo().noquote() << QString("Zoom: return video %1x%2 (asked by Zoom)").arg(W).arg(H);
  returnW_ = W;
  returnH_ = H;
  if (returnRing_ && hook_ && openRing(0, zipc::ringBytes(W, H))) updateReturnFeed();
}

// The tap name encodes the inputs to leave out and the bus: inputs a and b with "Bus A" give
// "mm:a,b:A". Other source names use bus M. An unchanged name keeps the current tap.
void Service::updateReturnSound() {
  if (!(pumpRunning_ || (joinWanted_ && status_.state == "connected"))) return;
  if (setup_.audioSource == "None") return;
  std::string name = "mm:";
  const std::vector<std::string> keys = zoomInputKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) name += (i ? "," : "") + keys[i];
  const std::string& source = setup_.audioSource;
  const char bus = source.rfind("Bus ", 0) == 0 && source.size() == 5 ? source[4] : 'M';
  name += std::string(":") + bus;
  if (name == tapName_ || !engine_.audioEngine()) return;
  // The new tap is added before the old one is removed, so the pump finds one or the other at each
  // pass.
  std::shared_ptr<AudioTap> fresh = engine_.audioEngine()->addTap(name, 2);
  std::shared_ptr<AudioTap> old;
  {
    std::lock_guard lock(soundMutex_);
    old = std::move(tap_);
    tap_ = fresh;
    tapName_ = name;
  }
  if (old) engine_.audioEngine()->removeTap(old);
}

}  // namespace brv::zoom
