#include "meetings/mtslink/return_feed.h"

#include <memory>

#include "meetings/kit/return_audio.h"
#include "meetings/kit/return_video.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/mtslink.h"
#include "meetings/mtslink/service.h"
#include "outputs/manager/outputs.h"

namespace brv::mtslink {
namespace {

struct Feed {
  std::shared_ptr<meet::ReturnVideo> video;
  meet::ReturnAudio audio;
  bool videoOn = false;
  explicit Feed(AudioEngine* engine) : audio(engine) {}

  void stop() {
    videoOn = false;
    if (video) video->stop();
    audio.stop();
  }

  void start() {
    stop();
    MtsLink* client = serviceClient();
    const MeetingSetup* s = serviceSetup();
    if (!client || !s) return;
    const bool sendVideo = s->videoSource != "None", sendAudio = s->audioSource != "None";
    client->setSending(sendVideo, sendAudio && !serviceMuted());
    if (sendVideo) {
      videoOn = true;
      updateView();
    }
    if (sendAudio) {
      audio.start([client](const float* samples, std::size_t frames) { client->pushAudio(samples, frames); });
      updateTap();
    }
  }

  void updateView() {
    if (!videoOn || !video) return;
    MtsLink* client = serviceClient();
    const MeetingSetup* s = serviceSetup();
    if (!client || !s || status().state != QLatin1String("connected")) return video->stop();
    ViewKind view;  // the program
    if (const auto& resolve = Outputs::get().hooks.viewKind) view = resolve(s->videoSource, 0);
    video->setTarget(view, [client](media::SendPicture& p) { client->pushVideo(p); });
  }

  void updateTap() {
    const MeetingSetup* s = serviceSetup();
    if (!audio.running() || !s || s->audioSource == "None") return;
    audio.setTap(meet::returnTapName(inputKeys(), s->audioSource));
  }
};

std::unique_ptr<Feed>& feed() {
  static std::unique_ptr<Feed> f;
  return f;
}

}  // namespace

void installReturnFeed(Engine& engine, AudioEngine* audio) {
  if (feed()) return;
  feed() = std::make_unique<Feed>(audio);
  feed()->video = meet::ReturnVideo::install(engine, "mtslink:return");
  returnPaths().start = [] { feed()->start(); };
  returnPaths().stop = [] { feed()->stop(); };
  // The set of MTS Link inputs or the output behind the video source may
  // have changed.
  returnPaths().updateTap = [] {
    feed()->updateView();
    feed()->updateTap();
  };
}

void removeReturnFeed() {
  if (!feed()) return;
  feed()->stop();
  returnPaths() = ReturnPaths{};
  feed().reset();
}

}  // namespace brv::mtslink
