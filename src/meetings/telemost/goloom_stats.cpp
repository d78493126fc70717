// The Goloom session's statistics: state, slots and every receiving and
// sending stream's counters, built only when asked for.
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/json_read.h"

namespace brv::telemost {

nlohmann::json Goloom::statsJson() const {
  using nlohmann::json;
  json out = {{"state", state_.toStdString()}, {"network", selfNetworkScore_}, {"slotsKey", slotsKey_}};
  json video = json::array(), audio = json::array();
  {
    std::lock_guard lock(receiversMutex_);
    for (const auto& [mid, receiver] : videoReceivers_) {
      const media::VideoReceiver::Stats s = receiver->stats();
      Assignment a;
      if (const auto it = assignments_.find(mid); it != assignments_.end()) a = it->second;
      video.push_back({{"mid", mid}, {"peer", a.peer}, {"sharing", a.sharing}, {"active", a.active},
                       {"codec", s.codec}, {"width", std::int32_t(s.width)}, {"height", std::int32_t(s.height)},
                       {"packets", s.packets}, {"bytes", s.bytes}, {"frames", s.frames}, {"shown", s.shown},
                       {"damaged", s.damaged}, {"plis", s.plis}, {"recovered", s.recovered}, {"rtx", s.rtx}});
    }
    for (const auto& [mid, receiver] : audioReceivers_)
      audio.push_back({{"mid", mid}, {"packets", std::uint64_t(receiver->packets.load())}});
  }
  out["video"] = video;
  out["audio"] = audio;
  {
    std::lock_guard lock(sendersMutex_);
    if (videoSender_) {
      const media::SendStats s = videoSender_->stats();
      out["send"] = {{"video", sendVideo_},
                     {"audio", sendAudio_},
                     {"frames", std::uint64_t(std::max<std::int64_t>(0, s.frames))},
                     {"bytes", std::uint64_t(std::max<std::int64_t>(0, s.bytes))},
                     {"plis", std::uint64_t(std::max<std::int64_t>(0, s.plis))},
                     {"width", s.width},
                     {"height", s.height},
                     {"kbps", s.kbps},
                     {"loss", s.loss},
                     {"encoder", s.encoder},
                     {"fps", s.sentFps},
                     {"rateNote", s.rateNote},
                     {"audioPackets", audioSender_ ? std::uint64_t(std::max<std::int64_t>(
                                                         0, audioSender_->packets.load()))
                                                   : 0u}};
    }
  }
  json slots = json::array();
  for (const SlotTarget& t : slotTargets_) slots.push_back({{"peer", t.peer}, {"mid", t.mid}, {"sharing", t.sharing}});
  out["slots"] = slots;
  return out;
}

std::string Goloom::statsLine() const { return jr::dump(statsJson()); }

}  // namespace brv::telemost
