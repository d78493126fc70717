/*
 * Runs a Custom input as a Source whose Runner works on its own thread. Everything both sides need
 * sits in one Shared block: apply turns the stored input into ports, controls, values and script
 * under its mutex, update asks for a frame, and the compositor's frame hook drops captured
 * pictures into its video slots. The runner answers through the callbacks of RunnerEnv; those that
 * touch the store are queued to the source's context object. The free functions at the end find a
 * source by input key through the engine pointer, which is set from registerSource until
 * forgetEngine.
 */
#include "sources/custom/custom_source.h"

#include <QObject>
#include <algorithm>
#include <mutex>
#include <thread>

#include "app/queued_call.h"
#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "sources/custom/approval.h"
#include "sources/custom/control_model.h"
#include "sources/custom/python_env.h"
#include "sources/custom/runner.h"
#include "sources/custom/shared.h"
#include "sources/custom/status_hub.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::custom {

namespace {

using nlohmann::json;

// The Shared blocks of the existing sources: the constructor adds its block and the destructor
// removes it, so the frame hook can reach them without going through the engine's source list.
struct Instances {
  std::mutex mutex;
  std::vector<std::shared_ptr<Shared>> list;
};

Instances& instanceList() {
  static Instances s;
  return s;
}

// Returned by reference so that registerSource and forgetEngine can assign it; readers have to
// expect null before the one and after the other.
Engine*& enginePointer() {
  static Engine* engine = nullptr;
  return engine;
}

Timeouts& timeoutSetting() {
  static Timeouts t;
  return t;
}

// Control values the script set, waiting for the GUI thread; merged so
// that the store sees them at most once per pass of the event loop.
struct PendingSet {
  std::mutex mutex;
  json values = json::object();
  // True while a drain call is waiting in the event loop; sets that arrive meanwhile only merge
  // into values.
  bool queued = false;
};

// The view a port's source identifier names: "in:<key>" an input of the
// production; any other name what the outputs module makes of it ("Output
// 2" the view output 2 shows), else the program, the preview or a
// multiview by their own names.
ViewKind viewFor(const std::string& id, bool* wanted) {
  ViewKind view;
  *wanted = true;
  // "in:cam1" gives the key "cam1". A key the store doesn't know leaves wanted false, and the port
  // then captures nothing.
  if (id.rfind("in:", 0) == 0) {
    view.kind = ViewKind::kInput;
    view.key = id.substr(3);
    *wanted = std::as_const(Store::get()).input(view.key) != nullptr;
  } else if (id.empty()) {
    *wanted = false;
  } else if (const auto& named = Catalog::outputViewKind()) {
    // When the catalog has this callback it decides every remaining name, so the comparisons with
    // "Preview" and "MultiView" below are reached only without it.
    view = named(id);
  } else if (id == "Preview") {
    view.kind = ViewKind::kPreview;
  } else if (id == "MultiView") {
    view.kind = ViewKind::kMultiView;
  } else {
    view.kind = ViewKind::kOutput;
  }
  return view;
}

// Maps an assigned sound id to a tap name; empty means no tap. For the input "k1", "Master" gives
// "mm:k1:M" and "BusA" gives "mm:k1:A". A "ch:" id is used unchanged as long as its input exists.
// The length test lets exactly one letter follow "Bus".
std::string tapNameFor(const std::string& own, const std::string& id) {
  if (id == "Master") return "mm:" + own + ":M";
  if (id.size() == 4 && id.rfind("Bus", 0) == 0) return "mm:" + own + ":" + id.substr(3);
  if (id.rfind("ch:", 0) == 0)
    return std::as_const(Store::get()).input(id.substr(3)) ? id : std::string();
  return {};
}

std::string textMember(const json& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs from the compositor's frame hook and fills every capturing slot of every source. It holds
// each block's mutex while capturing, so apply can't release or move a slot halfway through.
void captureHook() {
  Engine* engine = enginePointer();
  Compositor* compositor = engine ? engine->compositor() : nullptr;
  if (!compositor) return;
  for (const std::shared_ptr<Shared>& shared : instances()) {
    std::lock_guard lock(shared->mutex);
    // Four bytes per pixel: 960x540 needs 2,073,600 bytes.
    const std::size_t bytes = std::size_t(shared->width) * shared->height * 4;
    for (VideoSlot& slot : shared->video) {
      if (!slot.capturing) continue;
      bool got = false;
      compositor->captureAll(slot.captureName, slot.view, shared->width, shared->height,
                             CaptureFormat::Rgba, [&](Compositor::Bytes& b, int) {
                               // Swaps the buffers instead of copying the picture; b receives the
                               // slot's former spare.
                               slot.spare.swap(b);
                               got = true;
                             });
      // A picture that is missing or too short for the current size stays in spare, so ready keeps
      // the last complete one and fresh isn't raised.
      if (got && slot.spare.size() >= bytes) {
        slot.spare.swap(slot.ready);
        slot.fresh = true;
      }
    }
  }
}

class CustomSource : public Source {
 public:
  CustomSource(const InputState& input, Engine& engine)
      : Source(input), engine_(engine), shared_(std::make_shared<Shared>()) {
    shared_->key = key;
    // Must come before env.ring is set below, because the runner's environment takes the ring
    // pointer just once.
    if (!audioRing.load()) ensureAudioRing(2, 96000);
    RunnerEnv env;
    env.python = &pythonPath;
    env.host = &hostScript;
    env.timeouts = timeoutSetting();
    // This callback and the next hold a bare this, which is why the destructor joins the worker
    // and destroys the runner before anything else goes.
    env.publish = [this](std::shared_ptr<VideoFrame> frame) { publish(std::move(frame)); };
    env.publishImage = [this](const QImage& image) { publishImage(image); };
    env.ring = audioRing.load();
    QObject* context = &context_;
    const std::string own = key;
    // Takes the control values a script sets and hands them to the store by a queued call. If the
    // script sets a=1 and then a=2 before that call runs, the two merge and setValue sees only
    // a=2.
    env.applySet = [this, context, own](const json& set) {
      bool queue = false;
      {
        std::lock_guard lock(pending_->mutex);
        for (const auto& [name, value] : set.items()) pending_->values[name] = value;
        // exchange returns the former flag, so only the first set since the last drain queues a
        // call.
        queue = !std::exchange(pending_->queued, true);
      }
      if (!queue) return;
      std::shared_ptr<PendingSet> pending = pending_;
      queueCall(context, [pending, own] {
        json values;
        {
          // Takes the values and clears the flag in one locked step, so a set that arrives while
          // setValue runs below queues a new call and isn't lost. setValue itself runs without the
          // lock.
          std::lock_guard lock(pending->mutex);
          values.swap(pending->values);
          pending->values = json::object();
          pending->queued = false;
        }
        for (const auto& [name, value] : values.items()) {
          // Caught for each value separately, so one that setValue refuses doesn't keep the rest
          // from being stored.
          try {
            setValue(own, name, value);
          } catch (const std::exception&) {
          }
        }
      });
    };
    Engine* enginePtr = &engine_;
    // Marks the input as having sound the first time it is reported. If hasAudio is already set,
    // or the input has left the store, neither the store nor the audio setup is touched.
    env.audioStarted = [context, own, enginePtr] {
      queueCall(context, [own, enginePtr] {
        const InputState* in = std::as_const(Store::get()).input(own);
        if (!in || in->hasAudio) return;
        Store::get().updateInput(
            own, [](InputState& i) { i.hasAudio = true; }, false);
        enginePtr->applyAudio();
      });
    };
    // Runs apply again, whose script check then carries the changed approval into the shared
    // block.
    env.approvalLost = [context, this] {
      queueCall(context, [this] {
        if (const InputState* in = std::as_const(Store::get()).input(key)) apply(*in);
      });
    };
    runner_ = std::make_unique<Runner>(shared_, std::move(env));

    static std::once_flag once;
    // Done once per process, not per source: the one hook walks all instances, so a second one
    // would capture every slot twice. The sweep removes frame files untouched for ten minutes.
    std::call_once(once, [this] {
      if (Compositor* compositor = engine_.compositor())
        compositor->addFrameHook([](long long, double) { captureHook(); });
      sweepFrameFiles(600);
    });
    addInstance(shared_);
    Hub::get().setStatus(key, [](Status& s) {
      s = Status{};
      s.state = "starting";
    }, true);
    // Fills the shared block before start launches the worker, so the runner's first look already
    // finds the size, ports, values and script.
    apply(input);
    // Queued, so apply runs later from the event loop and not inside the call that emitted the
    // signal, whatever locks that caller holds.
    QObject::connect(&Hub::get(), &Hub::changed, &context_, [this](const QString& changed) {
      if (changed.toStdString() != key) return;
      if (const InputState* in = std::as_const(Store::get()).input(key)) apply(*in);
    }, Qt::QueuedConnection);
    QObject::connect(&Hub::get(), &Hub::pythonChanged, &context_, [this] { reloadScript(); },
                     Qt::QueuedConnection);
    QObject::connect(&Store::get(), &Store::changed, &context_, [this](const StoreChange& change) {
      if (change.runTimeOnly()) return;
      if (const InputState* in = std::as_const(Store::get()).input(key)) apply(*in);
    });
  }

  // The order matters: stop the worker, destroy the runner, leave the instance list so that new
  // hook passes no longer see the block, and only then release the captures and taps.
  ~CustomSource() override {
    {
      // stop is set under the mutex, so a worker between testing it and going to sleep can't miss
      // the wake-up.
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
    runner_.reset();
    removeInstance(shared_);
    std::vector<std::shared_ptr<AudioTap>> taps;
    {
      // Still locked, since a hook pass that copied the list earlier may hold this block; once the
      // slots are cleared it finds nothing to capture.
      std::lock_guard lock(shared_->mutex);
      for (VideoSlot& slot : shared_->video) release(slot);
      for (AudioSlot& slot : shared_->audio)
        if (slot.tap) taps.push_back(slot.tap);
      shared_->video.clear();
      shared_->audio.clear();
      Hub::get().drop(key);
    }
    detach(taps);
  }

  bool live() const override { return true; }

  // Reports the size that the constructor's apply worked out before the thread starts, so onInfo
  // comes ahead of the first published frame.
  void start() override {
    SourceInfo info;
    {
      std::lock_guard lock(shared_->mutex);
      info.width = shared_->width;
      info.height = shared_->height;
    }
    info.clearError = true;
    if (onInfo) onInfo(info);
    worker_ = std::thread([this] { runner_->run(); });
  }

  void update(double, const InputState& input) override {
    // A periodic refresh beside the signals: called 60 times a second, it applies the input twice
    // a second. apply therefore has to be cheap and without effect when nothing changed.
    if (++updates_ % 30 == 0) apply(input);
    const bool live = engine_.switcher().programTally().count(key) > 0;
    const bool preview = engine_.switcher().previewTally().count(key) > 0;
    {
      std::lock_guard lock(shared_->mutex);
      // The engine's rate counts as at least 1; at half rate an engine running at 60 gives the
      // script 30.
      shared_->fps = std::max(1.0, engine_.fps()) / (halfRate_ ? 2.0 : 1.0);
      shared_->live = live;
      shared_->preview = preview;
      // At half rate odd updates stop here: the rate and the tally flags are stored already, but
      // no frame is requested and the worker isn't woken.
      if (halfRate_ && updates_ % 2 != 0) return;
      shared_->frameWanted = true;
    }
    shared_->wake.notify_all();
  }

  // Brings the shared block in line with the stored input. It is called on store and hub changes,
  // after approvals and periodically, so it compares first and raises a generation counter only
  // for a real difference. Ports, controls, script check and revision are fetched before the mutex
  // is taken.
  void apply(const InputState& input) override {
    const json params =
        input.source.params && input.source.params->is_object() ? *input.source.params : json::object();
    const std::vector<PortDef> ports = portsOf(key);
    const std::vector<ControlDef> controls = controlsOf(key);
    json controlArray = json::array(), values = json::object();
    for (const ControlDef& c : controls) {
      controlArray.push_back(toJson(c));
      // Buttons have no value; their presses travel through pressButton as events.
      if (c.type != "button") values[c.name] = valueOf(params, c);
    }
    const auto [width, height] =
        processingSize(Store::get().settings.display.outputSize, textMember(params, "size"));
    halfRate_ = textMember(params, "rate") == "Half";
    const std::string reference = textMember(params, "script");
    const ScriptCheck check = checkScript(key, reference);
    // The answer may come later, so the callback looks the input up again and applies whatever it
    // holds by then.
    if (check.askable)
      requestApproval(key, reference, check.path, [this] {
        if (const InputState* in = std::as_const(Store::get()).input(key)) apply(*in);
      });
    const json assign = params.contains("assign") && params["assign"].is_object() ? params["assign"]
                                                                                 : json::object();
    const std::uint64_t revision = Hub::get().status(key).revision;
    std::vector<std::shared_ptr<AudioTap>> dropped;
    bool sizeChanged = false;
    {
      std::lock_guard lock(shared_->mutex);
      bool layout = false;
      // Every capture is released on a size change. The slots then count as not capturing, so the
      // loop below starts each wanted one again, and the swapped-in pictures have the new size.
      if (width != shared_->width || height != shared_->height) {
        for (VideoSlot& slot : shared_->video) release(slot);
        shared_->width = width;
        shared_->height = height;
        layout = sizeChanged = true;
      }
      std::vector<VideoSlot> video;
      std::vector<AudioSlot> audio;
      for (const PortDef& port : ports) {
        // The assignment is looked up by kind and name, such as "video:A", so a video and an audio
        // port may share a name.
        const std::string member = port.kind + ":" + port.name;
        const std::string id = assign.contains(member) && assign[member].is_string()
                                   ? assign[member].get<std::string>()
                                   : std::string();
        if (port.kind == "video") {
          auto old = std::find_if(shared_->video.begin(), shared_->video.end(),
                                  [&](const VideoSlot& s) { return s.name == port.name; });
          VideoSlot slot;
          if (old != shared_->video.end()) {
            // Moves the slot with its buffers and running capture into the new list. What remains
            // in the old list after the loop belongs to ports that no longer exist.
            slot = std::move(*old);
            shared_->video.erase(old);
          } else {
            slot.name = port.name;
            slot.captureName = "custom:" + key + ":" + port.name;
            layout = true;
          }
          bool wanted = false;
          const ViewKind view = viewFor(id, &wanted);
          // A slot that already captures the wanted view is left alone. Otherwise the old capture
          // must be released before slot.view is overwritten, because release uses that view to
          // give back the interest.
          if (!(wanted && slot.capturing && slot.view == view)) {
            if (slot.capturing) release(slot);
            if (wanted) {
              slot.view = view;
              slot.capturing = true;
              // Keeps a picture of the former view from passing as a new one of this view.
              slot.fresh = false;
              if (view.kind == ViewKind::kInput) {
                engine_.addViewInterest(view);
                // Remembers that an interest was taken, so release gives back exactly one;
                // multiviewUser does the same for the planner's count.
                slot.interest = true;
              } else if (view.kind == ViewKind::kMultiView) {
                engine_.planner().addMultiviewUser();
                slot.multiviewUser = true;
              }
            }
          }
          slot.source = id;
          video.push_back(std::move(slot));
        } else {
          auto old = std::find_if(shared_->audio.begin(), shared_->audio.end(),
                                  [&](const AudioSlot& s) { return s.name == port.name; });
          AudioSlot slot;
          if (old != shared_->audio.end()) {
            slot = std::move(*old);
            shared_->audio.erase(old);
          } else {
            slot.name = port.name;
            layout = true;
          }
          const std::string tap = tapNameFor(key, id);
          if (tap != slot.tapName) {
            // Only collected here; the audio engine removes the taps after the mutex is released.
            if (slot.tap) dropped.push_back(slot.tap);
            slot.tap.reset();
            if (!tap.empty())
              if (AudioEngine* audioEngine = engine_.audioEngine())
                slot.tap = audioEngine->addTap(tap, 2);
            slot.tapName = tap;
            // A new tap has to fill its reserve again before it is read. The reserve size the port
            // has grown to is kept.
            slot.port.started = false;
          }
          slot.source = id;
          audio.push_back(std::move(slot));
        }
      }
      // Leftover slots mean a port was removed, which changes the layout just as an added one
      // does.
      if (!shared_->video.empty() || !shared_->audio.empty()) layout = true;
      for (VideoSlot& slot : shared_->video) release(slot);
      for (AudioSlot& slot : shared_->audio)
        if (slot.tap) dropped.push_back(slot.tap);
      shared_->video = std::move(video);
      shared_->audio = std::move(audio);
      if (controlArray != shared_->controls) {
        shared_->controls = controlArray;
        layout = true;
      }
      // Compared as a whole, so a periodic apply with unchanged values doesn't move the counter.
      if (values != shared_->values) {
        shared_->values = values;
        ++shared_->valuesGeneration;
      }
      // The approval state counts as well as the path: approving the same file changes blocked or
      // hash and so raises the generation.
      if (check.path != shared_->script || check.blocked != shared_->blocked ||
          check.hash != shared_->approvedHash) {
        shared_->script = check.path;
        shared_->blocked = check.blocked;
        shared_->approvedHash = check.hash;
        ++shared_->scriptGeneration;
      }
      if (layout) ++shared_->configGeneration;
      // Acknowledges the ready count once per hub revision; a repeated apply at the same revision
      // leaves readyAck as it is.
      if (revision != seenRevision_) {
        seenRevision_ = revision;
        shared_->readyAck = shared_->readyCount;
      }
    }
    detach(dropped);
    // Called outside the lock, so the receiver may call back into this source.
    if (sizeChanged && onInfo) {
      SourceInfo info;
      info.width = width;
      info.height = height;
      onInfo(info);
    }
    shared_->wake.notify_all();
  }

  // Presses are appended, not merged: two quick ones leave two events, in order.
  void pressButton(const std::string& name) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->events.push_back(name);
    }
    shared_->wake.notify_all();
  }

  // Raises the script generation although path and hash are the same, then asks the runner for a
  // restart.
  void reloadScript() {
    {
      std::lock_guard lock(shared_->mutex);
      ++shared_->scriptGeneration;
    }
    runner_->requestRestart();
  }

  long long pid() {
    std::lock_guard lock(shared_->mutex);
    return shared_->pid;
  }

 private:
  // Shared's mutex is held.
  void release(VideoSlot& slot) {
    if (slot.interest) engine_.removeViewInterest(slot.view);
    slot.interest = false;
    if (slot.multiviewUser) engine_.planner().removeMultiviewUser();
    slot.multiviewUser = false;
    if (slot.capturing)
      if (Compositor* compositor = engine_.compositor()) compositor->releaseCapture(slot.captureName);
    slot.capturing = false;
    slot.fresh = false;
  }

  void detach(const std::vector<std::shared_ptr<AudioTap>>& taps) {
    if (AudioEngine* audioEngine = engine_.audioEngine())
      for (const auto& tap : taps) audioEngine->removeTap(tap);
  }

  Engine& engine_;
  std::shared_ptr<Shared> shared_;
  // Shared with the queued drain calls, which hold their own reference and so don't depend on the
  // source for it.
  std::shared_ptr<PendingSet> pending_ = std::make_shared<PendingSet>();
  std::unique_ptr<Runner> runner_;
  std::thread worker_;
  // Receiver of the queued calls and signal connections. Declared after the runner and the shared
  // block, it is destroyed before them, which cuts connections whose lambdas use this.
  QObject context_;
  int updates_ = 0;
  bool halfRate_ = false;
  // Starts at the highest value, so the first apply sees a new revision unless the hub reports
  // that very number.
  std::uint64_t seenRevision_ = ~0ull;
};

// Null when the engine is forgotten or the key belongs to another type of input; callers then do
// nothing or report 0.
CustomSource* sourceOf(const std::string& key) {
  Engine* engine = enginePointer();
  if (!engine) return nullptr;
  return dynamic_cast<CustomSource*>(engine->sources().source(key));
}

}  // namespace

void addInstance(const std::shared_ptr<Shared>& shared) {
  std::lock_guard lock(instanceList().mutex);
  instanceList().list.push_back(shared);
}

void removeInstance(const std::shared_ptr<Shared>& shared) {
  std::lock_guard lock(instanceList().mutex);
  std::erase(instanceList().list, shared);
}

// Returns a copy, so the caller can walk it without holding the list's mutex, and its shared
// pointers keep the blocks alive meanwhile.
std::vector<std::shared_ptr<Shared>> instances() {
  std::lock_guard lock(instanceList().mutex);
  return instanceList().list;
}

void registerSource(Engine& engine, SourceRegistry& registry) {
  enginePointer() = &engine;
  registry.add(
      {"Custom", SourceCap::Video | SourceCap::Live | SourceCap::ReportsSound,
       [&engine](const InputState& input) { return std::make_unique<CustomSource>(input, engine); },
       InputLocation::None});
}

void forgetEngine() { enginePointer() = nullptr; }

void trigger(const std::string& inputKey, const std::string& controlName) {
  const std::vector<ControlDef> controls = controlsOf(inputKey);
  const auto control = std::find_if(controls.begin(), controls.end(),
                                    [&](const ControlDef& c) { return c.name == controlName; });
  if (control == controls.end()) throw ApiError("No control named \"" + controlName + "\"");
  if (control->type == "toggle") {
    // Anything but a stored true counts as off, so the first flip of a toggle without a boolean
    // value turns it on.
    const json current = valueOf(paramsOf(inputKey), *control);
    setValue(inputKey, controlName, !(current.is_boolean() && current.get<bool>()));
    return;
  }
  if (control->type != "button") throw ApiError("\"" + controlName + "\" is not a button");
  // Without a running source the press is dropped without an error.
  if (CustomSource* source = sourceOf(inputKey)) source->pressButton(controlName);
}

void reload(const std::string& inputKey) {
  if (CustomSource* source = sourceOf(inputKey)) source->reloadScript();
}

long long hostPid(const std::string& inputKey) {
  CustomSource* source = sourceOf(inputKey);
  return source ? source->pid() : 0;
}

void setTimeouts(const Timeouts& timeouts) { timeoutSetting() = timeouts; }

}  // namespace brv::custom
