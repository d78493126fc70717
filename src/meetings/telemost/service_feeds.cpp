// The service's return feeds: the chosen view sent back into the meeting
// as this client's camera and a bus without the Telemost inputs as its
// microphone, through the kit's return picture hook and sound pump, while
// the meeting is connected.
#include <QObject>
#include <cctype>
#include <cstdlib>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/switching/switcher.h"
#include "meetings/kit/return_audio.h"
#include "meetings/kit/return_video.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/service.h"
#include "state/input_state.h"

namespace brv::telemost {

// Works in two steps: an "Output n" choice is first replaced by that slot's source text, then the
// text is matched to a view. With slots {"Preview", "Mix 2"}, "Output 2" becomes "Mix 2" and ends
// as a mix view. The view starts as kOutput, so text that matches nothing leaves it there.
ViewKind returnView(const std::string& videoSource, const std::vector<std::string>& outputSources,
                    const std::function<std::string(int)>& mixContext,
                    const std::function<std::string(const std::string&)>& inputKey) {
  ViewKind view;
  view.kind = ViewKind::kOutput;
  std::string name = videoSource;
  // At least one character must follow "Output", so the bare word skips the parsing and stays the
  // program.
  if (name.size() >= 7 && name.rfind("Output", 0) == 0) {
    std::size_t i = 6;
    while (i < name.size() && name[i] == ' ') ++i;
    int n = 0;
    // The n < 1000 test ends the loop after four digits at most, so a long number cannot overflow
    // the int; 9999 is the largest result.
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < 1000)
      n = n * 10 + (name[i++] - '0');
    // Slots count from 1 in the text and from 0 in the vector. A missing number gives n = 0 and,
    // like a number past the last slot, falls back to the program.
    name = n >= 1 && std::size_t(n) <= outputSources.size() ? outputSources[std::size_t(n - 1)] : std::string("Output");
  }
  if (name == "Preview") {
    view.kind = ViewKind::kPreview;
  } else if (name == "MultiView" || name == "MultiView1") {
    view.kind = ViewKind::kMultiView;
  } else if (name == "MultiView2") {
    view.kind = ViewKind::kMultiView;
    view.index = 1;
  } else if (name.rfind("Mix", 0) == 0) {
    // "Mix 2" asks for context 1. An empty context or "main" keeps the program view.
    const std::string ctx = mixContext ? mixContext(std::atoi(name.c_str() + 3) - 1) : std::string();
    if (!ctx.empty() && ctx != "main") {
      view.kind = ViewKind::kMix;
      view.key = ctx;
    }
  } else if (name.rfind("Input", 0) == 0) {
    const std::string key = inputKey ? inputKey(name.substr(5)) : std::string();
    if (!key.empty()) {
      view.kind = ViewKind::kInput;
      view.key = key;
    }
  }
  return view;
}

// Without an engine both feeds stay null, which the other feed methods check for.
void Service::installFeeds() {
  if (!engine) return;
  returnVideo = meet::ReturnVideo::install(*engine, "telemost:return");
  returnAudio = std::make_unique<meet::ReturnAudio>(engine->audioEngine());
}

// Runs at the start of the feed and again on each rendered frame, so a changed output slot, mix or
// input reaches the picture without a restart. Outside the connected state it stops the picture.
void Service::configureReturnVideo() {
  if (!returnVideo) return;
  if (!videoOn || status.state != QLatin1String("connected")) {
    returnVideo->stop();
    return;
  }
  std::vector<std::string> outputs;
  for (const auto& slot : Store::get().settings.outputs.slots) outputs.push_back(slot.source);
  const ViewKind view = returnView(
      setup.videoSource, outputs,
      [this](int n) { return engine->switcher().mixContextFor(std::to_string(n)); },
      [](const std::string& ref) {
        const InputState* in = std::as_const(Store::get()).resolve(ref);
        return in ? in->key : std::string();
      });
  // The callback holds this pointer by value, so the session has to live until the target is
  // stopped or replaced.
  Goloom* session = goloom;
  returnVideo->setTarget(view, [session](media::SendPicture& picture) { session->pushVideo(picture); });
}

// Needs a live goloom. Stopping first keeps a second call from leaving two frame connections
// behind.
void Service::startFeeds() {
  stopFeeds();
  const bool video = setup.videoSource != "None";
  const bool audio = setup.audioSource != "None";
  goloom->setSending(video, audio && !status.mutedSelf);
  if (video && returnVideo) {
    frameConnection = QObject::connect(engine, &Engine::frameRendered, this, [this] { configureReturnVideo(); });
    // Set before the call below, which would otherwise stop the picture.
    videoOn = true;
    configureReturnVideo();
  }
  if (audio && returnAudio) {
    Goloom* session = goloom;
    returnAudio->start([session](const float* samples, std::size_t frames) { session->pushAudio(samples, frames); });
    // The tap is set after start because refreshAudioTap returns early while the sound is not
    // running.
    refreshAudioTap();
  }
}

void Service::stopFeeds() {
  if (frameConnection) QObject::disconnect(frameConnection);
  frameConnection = {};
  videoOn = false;
  if (returnVideo) returnVideo->stop();
  if (returnAudio) {
    returnAudio->stop();
    returnAudio->setTap(std::string());
  }
}

// Chooses the tap again from the current input keys and audio source; does nothing unless the
// return sound is running.
void Service::refreshAudioTap() {
  if (!returnAudio || !returnAudio->running() || setup.audioSource == "None") return;
  returnAudio->setTap(meet::returnTapName(inputKeys(), setup.audioSource));
}

}  // namespace brv::telemost
