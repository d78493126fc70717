// The named functions of video delay inputs and the savers of their clips.
#include "sources/videodelay/video_delay_module.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "app/remote_disk_room.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "engine/module.h"
#include "engine/params.h"
#include "sources/videodelay/clip_name.h"
#include "sources/videodelay/clip_writer.h"
#include "sources/videodelay/saver.h"
#include "state/api_error.h"
#include "state/api_refusal.h"

namespace brv::videodelay {

namespace {

constexpr const char* kOwner = "videodelay";
// A ring holds at most this much of the past.
constexpr double kMaxRingSeconds = 60;

// Everything the module's functions share. init() fills store and engine and shutdown() nulls them
// again; notices and reader are set from outside and stay across a shutdown.
struct ModuleState {
  Store* store = nullptr;
  Engine* engine = nullptr;
  Notices notices;
  RingReader reader;
  // At most one saver per input key; a finished one is deleted by the next
  // save.
  std::map<std::string, std::unique_ptr<Saver>> savers;
};

// Created on first use and never destroyed, so a notice or hook that runs late in the program's
// exit still finds it.
ModuleState& state() {
  static auto* s = new ModuleState;
  return *s;
}

// Points into the input's own params, so the result is good only until they change. Null covers
// params that are absent or no object as well as a missing name.
const json* param(const InputState& input, const char* name) {
  const auto& params = input.source.params;
  if (!params || !params->is_object()) return nullptr;
  const auto at = params->find(name);
  return at == params->end() ? nullptr : &*at;
}

// Sets one key of the input's params, which become an object first.
void setParam(const std::string& key, const char* name, json value, bool markUnsaved) {
  Store& store = *state().store;
  // A saver can outlast its input; the flag it clears then has nowhere to go and is dropped.
  if (!std::as_const(store).input(key)) return;
  store.updateInput(
      key,
      [&](InputState& input) {
        // An emplaced json is null, not an object, so the check below turns both a fresh value and
        // one of another type into an empty object before the key is set.
        json& params = input.source.params ? *input.source.params : input.source.params.emplace();
        if (!params.is_object()) params = json::object();
        params[name] = std::move(value);
      },
      markUnsaved);
}

// The input a call names by key, else the first video delay input.
InputState& delayInput(const CallArgs& args) {
  // A key that finds no input falls through to the first video delay, while a key that finds an
  // input of another type ends in the error below.
  Store& store = *state().store;
  InputState* input = nullptr;
  if (const std::string key = args.call.input(); !key.empty()) input = store.input(key);
  if (!input)
    for (InputState& in : store.production.inputs)
      if (in.type == "VideoDelay") {
        input = &in;
        break;
      }
  if (!input || input->type != "VideoDelay") throw ApiError("Video Delay input not found");
  return *input;
}

// An absent or non-boolean "delayRecording" counts as recording, so the first toggle of a new
// input stops it.
bool recording(const InputState& input) {
  const json* value = param(input, "delayRecording");
  return value && value->is_boolean() ? value->get<bool>() : true;
}

// Builds the start, stop and toggle functions, which differ only in `next`: it gets the current
// state and returns the one to store. The change marks the production unsaved, unlike the passing
// "delaySaving" flag.
FunctionDef recordingFunction(const char* name, const char* help,
                              std::function<bool(bool)> next) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters = {"Input"};
  def.owner = kOwner;
  def.handler = [next](Engine&, const CallArgs& args) {
    InputState& input = delayInput(args);
    setParam(input.key, "delayRecording", next(recording(input)), true);
  };
  return def;
}

void notifyError(const QString& text) {
  if (state().notices.error)
    state().notices.error(text, "Brivane");
  else
    qWarning("%s", qPrintable(text));
}

// Adds a saved clip to the first "List" input that takes them, made once.
void addToList(const QString& path) {
  Store& store = *state().store;
  std::string key;
  for (const InputState& in : std::as_const(store.production.inputs)) {
    const json* clips = in.type == "List" ? param(in, "videoDelayClips") : nullptr;
    if (clips && clips->is_boolean() && clips->get<bool>()) {
      key = in.key;
      break;
    }
  }
  // The new list carries the flag the loop above looks for, so the next clip finds it instead of
  // making another.
  if (key.empty()) {
    InputSource source;
    source.params = json{{"videoDelayClips", true}};
    if (InputState* made = state().engine->inputList().add("List", source, "Video Delay Clips"))
      key = made->key;
  }
  // No list could be made: the clip stays on the disk and is just not listed.
  if (key.empty()) return;
  store.updateInput(
      key,
      [&](InputState& input) {
        if (!input.list) input.list.emplace();
        ListItem item;
        item.path = path.toStdString();
        item.enabled = true;
        input.list->items.push_back(std::move(item));
      },
      true);
}

// Runs on the GUI thread, queued by the writer thread after the file is closed. On success the
// grabber's queued call has already cleared "delaySaving"; after an error that call may still be
// on its way, so the flag is cleared here before the user is told.
void complete(Saver& saver, const QString& error) {
  if (!error.isEmpty()) {
    setParam(saver.inputKey(), "delaySaving", false, false);
    notifyError("Video Delay: " + error);
    return;
  }
  if (saver.toList()) addToList(saver.path());
  const QString text = "Saved Video Delay clip " + QFileInfo(saver.path()).fileName();
  if (state().notices.toast)
    state().notices.toast(text, 2500);
  else
    qInfo("%s", qPrintable(text));
}

FunctionDef saveFunction() {
  FunctionDef def;
  def.name = "SaveVideoDelay";
  def.help = "Save the last seconds of the Video Delay input (Duration in milliseconds) as a "
             "movie file.";
  def.parameters = {"Input", "Duration"};
  def.owner = kOwner;
  // Each clip is a new movie file of the clips folder.
  def.paths = {writesUnnamedInto("Video Delay clip", &clipFolder)};
  def.handler = [](Engine& engine, const CallArgs& args) {
    const InputState& input = delayInput(args);
    const std::string key = input.key;
    double duration = requireNumberOf("Duration", args.call.get("Duration"), 0);
    // Written as a negation so that NaN also takes the fallback: the input's "delaySaveSeconds",
    // or 10 seconds when that is no number, turned into milliseconds.
    if (!(duration > 0)) {
      const json* seconds = param(input, "delaySaveSeconds");
      duration = (seconds && seconds->is_number() ? seconds->get<double>() : 10.0) * 1000;
    }
    // Finished savers are deleted here and not in complete(), which runs inside a call of the
    // saver itself; done() turns true only after it returns.
    auto& savers = state().savers;
    for (auto it = savers.begin(); it != savers.end();)
      it = it->second->done() ? savers.erase(it) : std::next(it);
    if (savers.count(key)) throw ApiError("A clip of this Video Delay is already being saved");

    const double fps = engine.fps() > 0 ? engine.fps() : 29.97;
    // Limited before it becomes an integer; the ring never holds more than
    // a minute of frames anyway.
    const double wanted = std::round(std::min(duration / 1000 * fps, 1e6));
    // 10000 ms at 29.97 fps is 299.7, so 300 frames. A zero or negative "delaySaveSeconds" still
    // gives one frame.
    const int frames = std::max(1, static_cast<int>(std::isfinite(wanted) ? wanted : 1));

    const QString folder = clipFolder();
    const std::string codec = input.source.saveCodec.value_or("Brivane Video Codec");
    const QString path =
        freeClipPath(folder, clipFileName(input.title, QDateTime::currentDateTime(), codec));
    // The clip takes its room on the disk from the start, counted as the
    // pictures the ring may hold at the output's size: a burst of saves
    // cannot cross the free-space floor before the first clip lands.
    const Compositor* compositor = engine.compositor();
    // Without a compositor, or before it has an output width, the room is reckoned for 1920 x
    // 1080.
    const bool sized = compositor && compositor->outputWidth() > 0;
    // At 29.97 fps this is 1799 frames. A request for five minutes, 8991 frames, therefore
    // reserves room for 1799 only.
    const int ringFrames = static_cast<int>(std::ceil(kMaxRingSeconds * fps));
    const std::uint64_t bytes = clipBytesAtMost(codec, sized ? compositor->outputWidth() : 1920,
                                                sized ? compositor->outputHeight() : 1080, fps,
                                                std::min(frames, ringFrames));
    // Checked before the folder is made, the flag set or a saver created, so a refusal leaves
    // nothing to undo.
    if (engine.functions().heldToRemoteFloor())
      if (const QString why = remoteWriteRoomRefusal(path, bytes); !why.isEmpty()) {
        qWarning("SaveVideoDelay: %s is not written: %s", qPrintable(path), qPrintable(why));
        throw ApiRefusal("Unable to save Video Delay clip: " + why.toStdString());
      }
    QDir().mkpath(folder);
    // A missing location means the list; a string other than "List", or a value that is no string,
    // leaves the clip as a file only.
    const json* location = param(input, "delaySaveLocation");
    const bool toList =
        !location || (location->is_string() && location->get<std::string>() == "List");

    // The first two hooks run on the grabber thread and the other two on the GUI thread. Each goes
    // through state() when called, so none holds a pointer to the input.
    Saver::Hooks hooks;
    hooks.count = [](const std::string& k) { return state().reader.count(k); };
    hooks.frames = [](const std::string& k, int back, int count) {
      return state().reader.frames(k, back, count);
    };
    hooks.setSaving = [](const std::string& k, bool on) { setParam(k, "delaySaving", on, false); };
    hooks.complete = &complete;
    auto saver = std::make_unique<Saver>(key, frames, path, toList, codec, fps, std::move(hooks));
    // Has to come before start(), because the writer thread lets go of it once the file is closed.
    saver->holdUntilWritten(std::make_shared<PendingWrite>(path, bytes));
    // Raised before the threads start: the saver fixes its frame total on the first turn and
    // counts back from the newest frame, which holds only while the ring stands still.
    setParam(key, "delaySaving", true, false);
    saver->start(&engine, &Engine::frameRendered);
    savers[key] = std::move(saver);
  };
  return def;
}

}  // namespace

void setNotices(Notices notices) { state().notices = std::move(notices); }

// A reader set before init() is kept; init() puts in the compositor's own only when `count` is
// empty.
void setRingReader(RingReader reader) { state().reader = std::move(reader); }

// The compositor is asked for at each call and not stored, so the reader follows the engine being
// set, cleared or set again.
RingReader compositorRingReader(std::function<Compositor*()> compositor) {
  RingReader reader;
  reader.count = [compositor](const std::string& key) {
    Compositor* c = compositor();
    return c ? c->delayFrameCount(key) : 0;
  };
  reader.frames = [compositor](const std::string& key, int back, int count) {
    // The result has `count` entries whatever the ring gives; frames that could not be read stay
    // null images, so positions still match.
    std::vector<QImage> images(static_cast<std::size_t>(std::max(count, 0)));
    Compositor* c = compositor();
    if (!c) return images;
    const std::vector<RgbaPicture> pictures = c->delayFrames(key, back, count);
    // The QImage made here only borrows the pixels of `pictures`, which go away on return, hence
    // the deep copy. Rows are packed at four bytes a pixel.
    for (std::size_t i = 0; i < pictures.size() && i < images.size(); ++i)
      if (!pictures[i].empty())
        images[i] = QImage(pictures[i].pixels.data(), pictures[i].width, pictures[i].height,
                           pictures[i].width * 4, QImage::Format_RGBA8888_Premultiplied)
                        .copy();
    return images;
  };
  return reader;
}

// A finished saver may stay in the map until the next save, so being found is not enough.
bool videoDelaySaving(const std::string& inputKey) {
  const auto& savers = state().savers;
  const auto at = savers.find(inputKey);
  return at != savers.end() && !at->second->done();
}

void init(ModuleContext& context) {
  ModuleState& s = state();
  s.store = &context.store;
  s.engine = &context.engine;
  if (!s.reader.count)
    s.reader = compositorRingReader(
        [] { return state().engine ? state().engine->compositor() : nullptr; });
  context.addFunctions(
      "Input",
      {recordingFunction("VideoDelayStartRecording", "Start recording of the Video Delay input.",
                         [](bool) { return true; }),
       recordingFunction("VideoDelayStopRecording", "Stop recording of the Video Delay input.",
                         [](bool) { return false; }),
       recordingFunction("VideoDelayStartStopRecording",
                         "Toggle recording of the Video Delay input.",
                         [](bool on) { return !on; }),
       saveFunction()});
  Catalog::videoDelaySaving() = videoDelaySaving;
}

// Clearing the savers joins their threads, and a grabber may still be reading through
// state().engine, so the pointers are nulled only afterwards. A clip under way is closed with the
// frames already queued.
void shutdown() {
  ModuleState& s = state();
  Catalog::videoDelaySaving() = nullptr;
  s.savers.clear();
  s.store = nullptr;
  s.engine = nullptr;
}

}  // namespace brv::videodelay
