/*
 * Keeps one receiver per SSRC and ties it to the endpoint whose picture or sound it carries.
 * mapVideo and mapAudio create and relabel routes, applyTargets switches video routes on or off,
 * route finds the receiver for an SSRC, and decoded output returns through onFrame and onSamples
 * to the sinks. Receivers call back on other threads, so these two copy what they need under
 * mutex_ and release it before calling a sink. A mapped video route delivers under its new label
 * only after the next applyTargets.
 */
#include "meetings/jitsi/media_routes.h"

#include <utility>

#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/video_receiver.h"

namespace brv::jitsi {

// The sinks are taken before a receiver exists, since the callbacks later read them without the
// lock.
MediaRoutes::MediaRoutes(media::CodecMap videoCodecs, media::CodecMap audioCodecs, MediaSinks sinks)
    : videoCodecs_(std::move(videoCodecs)), audioCodecs_(std::move(audioCodecs)), sinks_(std::move(sinks)) {}

MediaRoutes::~MediaRoutes() { close(); }

void MediaRoutes::setMixer(media::AudioMixer* mixer) { mixer_ = mixer; }

void MediaRoutes::mapVideo(std::uint32_t ssrc, std::uint32_t rtx, const std::string& endpoint, bool desktop,
                           const std::string& source, const media::RtcpSend& feedback) {
  if (ssrc == 0) return;
  std::lock_guard lock(mutex_);
  if (closed_) return;
  VideoRoute& r = video_[ssrc];
  // A receiver is made once per SSRC and kept when the route moves to another endpoint; only the
  // labels below change.
  if (!r.receiver) {
    r.receiver = std::make_shared<media::VideoReceiver>(
        std::to_string(ssrc),
        [this, ssrc](const std::string&, std::uint64_t binding, std::shared_ptr<const VideoFrame> f) {
          onFrame(ssrc, binding, std::move(f));
        });
    r.receiver->feedMode(videoCodecs_, feedback);
  }
  // A route has one retransmission SSRC at a time, so a new one replaces the old entry in rtxMap_;
  // 0 leaves the present one in place.
  if (rtx != 0 && rtx != r.rtx) {
    if (r.rtx != 0) rtxMap_.erase(r.rtx);
    r.rtx = rtx;
    rtxMap_[rtx] = ssrc;
  }
  r.sourceName = source;
  if (endpoint != r.endpoint || desktop != r.desktop || r.binding == 0) {
    r.endpoint = endpoint;
    r.desktop = desktop;
    // Binding 0 marks the route as not yet targeted. Frames under the old number no longer match
    // in onFrame, so none of them is shown under the new endpoint, and applyTargets cannot skip
    // the route as unchanged.
    r.binding = 0;
  }
}

void MediaRoutes::mapAudio(std::uint32_t ssrc, const std::string& endpoint) {
  if (ssrc == 0) return;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    const auto it = audio_.find(ssrc);
    if (it != audio_.end() && it->second.receiver) {
      it->second.endpoint = endpoint;
      return;
    }
  }
  // A receiver decodes under its own lock and then takes this one (its
  // samples go to onSamples), so a new one is made and set up before this
  // lock is taken, never inside it.
  auto made = std::make_shared<media::AudioReceiver>(
      std::to_string(ssrc), [this, ssrc](const std::string& id, const float* s, std::size_t n) {
        onSamples(ssrc, id, s, n);
      });
  made->feedMode(audioCodecs_);
  std::lock_guard lock(mutex_);
  // The lock was released while the receiver was made, so close or another mapAudio may have run
  // in between. A receiver already entered is kept and the new one is discarded.
  if (closed_) return;
  AudioRoute& r = audio_[ssrc];
  if (!r.receiver) r.receiver = std::move(made);
  r.endpoint = endpoint;
}

void MediaRoutes::applyTargets(const std::map<std::string, int>& wishes) {
  struct Change {
    std::shared_ptr<media::VideoReceiver> receiver;
    std::uint64_t binding;
    bool wanted;
  };
  std::vector<Change> changes;
  {
    std::lock_guard lock(mutex_);
    for (auto& [ssrc, r] : video_) {
      const std::string key = r.desktop ? r.endpoint + "#share" : r.endpoint;
      const auto w = wishes.find(key);
      // A camera and a share of one endpoint are wanted separately: with wishes {"ab12": 720} the
      // route "ab12" is on and "ab12#share" is off.
      const bool wanted = !r.endpoint.empty() && w != wishes.end() && w->second > 0;
      // Unchanged routes keep their number, so repeating the same wishes does not disturb a
      // running stream. Every real change takes a fresh number, which lets onFrame tell late
      // frames from current ones.
      if (r.binding != 0 && r.active == wanted) continue;
      r.active = wanted;
      r.binding = ++bindingCounter_;
      changes.push_back({r.receiver, r.binding, wanted});
    }
  }
  // A playout thread's frame function takes the lock: retarget outside it.
  for (const Change& c : changes) c.receiver->retarget(c.binding, c.wanted);
}

std::map<std::string, std::vector<std::string>> MediaRoutes::shareSources() const {
  std::map<std::string, std::vector<std::string>> out;
  std::lock_guard lock(mutex_);
  for (const auto& [ssrc, r] : video_)
    if (r.desktop && !r.endpoint.empty() && !r.sourceName.empty()) out[r.endpoint].push_back(r.sourceName);
  return out;
}

MediaRoutes::Target MediaRoutes::route(std::uint32_t ssrc) const {
  Target t;
  std::lock_guard lock(mutex_);
  const auto rtx = rtxMap_.find(ssrc);
  // A retransmission SSRC leads to its media route: with media 100 and rtx 101, both give the
  // receiver of 100 and mediaSsrc 100. The shared pointer keeps the receiver alive after the lock
  // is released.
  const std::uint32_t media = rtx != rtxMap_.end() ? rtx->second : ssrc;
  if (const auto v = video_.find(media); v != video_.end()) {
    t.video = v->second.receiver;
    t.mediaSsrc = media;
  } else if (const auto a = audio_.find(ssrc); a != audio_.end()) {
    t.audio = a->second.receiver;
    t.mediaSsrc = ssrc;
  }
  return t;
}

void MediaRoutes::onFrame(std::uint32_t ssrc, std::uint64_t binding, std::shared_ptr<const VideoFrame> frame) {
  std::string endpoint;
  bool desktop = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = video_.find(ssrc);
    // Drops frames that were still under way when the route was removed, retargeted or switched
    // off.
    if (it == video_.end() || it->second.binding != binding || !it->second.active) return;
    endpoint = it->second.endpoint;
    desktop = it->second.desktop;
  }
  if (sinks_.video) sinks_.video(endpoint, desktop, std::move(frame));
}

void MediaRoutes::onSamples(std::uint32_t ssrc, const std::string& id, const float* samples,
                            std::size_t frames) {
  std::string endpoint;
  {
    std::lock_guard lock(mutex_);
    const auto it = audio_.find(ssrc);
    if (it == audio_.end()) return;
    endpoint = it->second.endpoint;
  }
  // Sound without a known endpoint goes neither to the sink nor into the mix.
  if (endpoint.empty()) return;
  if (sinks_.audio) sinks_.audio(endpoint, samples, frames);
  // Loaded once, so the null test and the call use the same pointer even if setMixer or close
  // changes it meanwhile.
  if (media::AudioMixer* m = mixer_.load()) m->push(id, samples, frames);
}

// Replaces only "video" and "audio" in `out`; other members stay as the caller set them.
void MediaRoutes::statsInto(nlohmann::json& out) const {
  nlohmann::json video = nlohmann::json::array(), audio = nlohmann::json::array();
  std::lock_guard lock(mutex_);
  for (const auto& [ssrc, r] : video_) {
    const media::VideoReceiver::Stats s = r.receiver->stats();
    video.push_back({{"ssrc", ssrc},
                     {"peer", r.endpoint},
                     {"sharing", r.desktop},
                     {"active", r.active},
                     {"codec", s.codec},
                     {"width", std::int32_t(s.width)},
                     {"height", std::int32_t(s.height)},
                     {"packets", s.packets},
                     {"bytes", s.bytes},
                     {"frames", s.frames},
                     {"shown", s.shown},
                     {"damaged", s.damaged},
                     {"plis", s.plis},
                     {"recovered", s.recovered},
                     {"rtx", s.rtx}});
  }
  for (const auto& [ssrc, r] : audio_)
    audio.push_back({{"ssrc", ssrc}, {"peer", r.endpoint}, {"packets", r.receiver->packets.load()}});
  out["video"] = std::move(video);
  out["audio"] = std::move(audio);
}

void MediaRoutes::close() {
  std::map<std::uint32_t, VideoRoute> video;
  std::map<std::uint32_t, AudioRoute> audio;
  {
    // closed_ turns later map calls away, and the routes are moved out so that the receivers are
    // stopped without the lock, which their callbacks need. A second call, such as the
    // destructor's, finds empty maps.
    std::lock_guard lock(mutex_);
    closed_ = true;
    video.swap(video_);
    audio.swap(audio_);
    rtxMap_.clear();
  }
  mixer_ = nullptr;
  for (auto& [ssrc, r] : video) r.receiver->stop();
  for (auto& [ssrc, r] : audio) r.receiver->stop();
}

std::vector<std::uint32_t> MediaRoutes::videoSsrcs() const {
  std::vector<std::uint32_t> out;
  std::lock_guard lock(mutex_);
  for (const auto& [ssrc, r] : video_) out.push_back(ssrc);
  return out;
}

// Returns a copy that shares the receiver, so later changes to the route do not show in it; an
// unknown SSRC gives an empty route.
MediaRoutes::VideoRoute MediaRoutes::videoRoute(std::uint32_t ssrc) const {
  std::lock_guard lock(mutex_);
  const auto it = video_.find(ssrc);
  return it != video_.end() ? it->second : VideoRoute{};
}

}  // namespace brv::jitsi
