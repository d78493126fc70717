/*
 * Picks the report blocks about the watched SSRC out of incoming RTCP and publishes their loss and
 * arrival time through two atomics.
 */
#include "meetings/media/send_feedback.h"

#include "meetings/media/bytes.h"
#include "meetings/media/clock.h"
#include "meetings/media/rtp.h"

namespace brv::media {

void SendFeedback::incoming(const Message* messages, std::size_t count) { incoming(messages, count, nowUs()); }

void SendFeedback::incoming(const Message* messages, std::size_t count, std::int64_t now) {
  for (std::size_t m = 0; m < count; ++m) {
    const Message& msg = messages[m];
    if (!msg.control || !msg.data || msg.size < 8) continue;
    walkRtcp(msg.data, msg.size, [&](const std::uint8_t* pkt, std::size_t size) {
      std::size_t first;
      // Blocks follow the 20 bytes of sender information in a sender report, and the reporter's
      // SSRC in a receiver report.
      if (pkt[1] == 200) first = 28;
      else if (pkt[1] == 201) first = 8;
      else return;
      const int blocks = pkt[0] & 0x1F;
      for (int b = 0; b < blocks; ++b) {
        const std::size_t at = first + 24 * std::size_t(b);
        if (at + 24 > size) break;
        if (rd32(pkt + at) == ssrc_) {
          // Stored before the time, so a reader who sees the new time does not get the older
          // fraction.
          fractionLost = pkt[at + 4];
          reportUs = now;
        }
      }
    });
  }
}

}  // namespace brv::media
