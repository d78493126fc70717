// A sent stream over a link that loses every tenth packet, repaired by
// retransmissions the receiver's NACKs ask for.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <map>
#include <mutex>

#include "meetings/media/bytes.h"
#include "meetings/media/rtp.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"

namespace brv::media {
namespace {

using Packet = std::vector<std::uint8_t>;

// The far end of the link: keeps what was sent and answers NACKs with
// retransmissions (payload type 97, their own SSRC and numbers), sent
// after the next packet as they would arrive over a network.
struct LossyLink {
  std::mutex mutex;
  std::map<std::uint16_t, Packet> sent;
  std::uint16_t rtxSeq = 1;
  int dropped = 0;
  std::vector<std::uint16_t> asked;
  VideoReceiver* rx = nullptr;

  void send(const Packet& p) {
    const auto rtp = parseRtp(p.data(), p.size());
    if (!rtp) return;
    {
      std::lock_guard lock(mutex);
      sent[rtp->seq] = p;
      if (rtp->seq % 10 == 3) {
        ++dropped;
        return;
      }
    }
    rx->push(p.data(), p.size());
    std::vector<std::uint16_t> now;
    {
      std::lock_guard lock(mutex);
      now.swap(asked);
    }
    for (std::uint16_t seq : now) resend(seq);
  }

  void rtcp(const std::vector<std::uint8_t>& p) {
    if (p.size() < 16 || p[1] != 205 || (p[0] & 0x1F) != 1) return;
    for (std::size_t at = 12; at + 4 <= p.size(); at += 4) {
      const std::uint16_t id = rd16(p.data() + at);
      const std::uint16_t mask = rd16(p.data() + at + 2);
      for (int bit = -1; bit < 16; ++bit) {
        if (bit >= 0 && !(mask & (1 << bit))) continue;
        std::lock_guard lock(mutex);
        asked.push_back(static_cast<std::uint16_t>(id + bit + 1));
      }
    }
  }

  void resend(std::uint16_t seq) {
    Packet out;
    {
      std::lock_guard lock(mutex);
      const auto it = sent.find(seq);
      if (it == sent.end()) return;
      const Packet& orig = it->second;
      const auto rtp = parseRtp(orig.data(), orig.size());
      out.assign(orig.begin(), orig.begin() + static_cast<std::ptrdiff_t>(rtp->headerSize));
      out[1] = static_cast<std::uint8_t>((out[1] & 0x80) | 97);
      set16(out.data() + 2, rtxSeq++);
      out[8] = out[9] = out[10] = 0x77;
      out[11] = 0x01;
      out.push_back(static_cast<std::uint8_t>(seq >> 8));
      out.push_back(static_cast<std::uint8_t>(seq));
      out.insert(out.end(), orig.begin() + static_cast<std::ptrdiff_t>(rtp->payloadOffset),
                 orig.begin() + static_cast<std::ptrdiff_t>(rtp->payloadOffset + rtp->payloadSize));
    }
    rx->push(out.data(), out.size());
  }
};

TEST(MediaLoss, NackRepairsTenPercentLoss) {
  LossyLink link;
  VideoReceiver rx("lossy", [](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame>) {});
  link.rx = &rx;
  VideoSender sender;
  struct StopFirst {
    VideoSender& sender;
    ~StopFirst() { sender.stop(); }
  } stopFirst{sender};
  CodecMap map;
  map.codecs[96] = "vp8";
  map.rtx[97] = 96;
  rx.feedMode(map, [&](const std::vector<std::uint8_t>& p) {
    link.rtcp(p);
    sender.rtcpIn(p.data(), p.size());
  });
  rx.retarget(1, true);
  sender.maxKbps = 3000;
  sender.attach({[] { return true; }, [&](const Packet& p) { link.send(p); }, {}}, 96, false);
  // A detailed moving picture, so that frames span several packets.
  std::int64_t t = 0;
  int n = 0;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60000 && (rx.stats().frames < 30 || rx.stats().rtx < 5)) {
    SendPicture p;
    p.width = 640;
    p.height = 360;
    p.timeUs = t += 33'333;
    p.data.resize(640 * 360 * 3 / 2);
    for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = static_cast<std::uint8_t>((i * 7919 + n * 31) >> 3);
    ++n;
    sender.push(p);
    QThread::msleep(15);
  }
  sender.stop();
  const auto s = rx.stats();
  {
    std::lock_guard lock(link.mutex);
    EXPECT_GT(link.dropped, 0);
  }
  EXPECT_GE(s.frames, 30u);
  EXPECT_GE(s.rtx, 5u);
  EXPECT_GE(s.recovered, s.rtx);
  EXPECT_GT(s.nacks, 0u);
  // Without the repairs nearly every picture would miss a packet.
  EXPECT_LT(s.damaged * 4, s.frames);
}

}  // namespace
}  // namespace brv::media
