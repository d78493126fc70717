// The media engine's shared state under ThreadSanitizer: the receive
// feedback between the network and decode threads, transport-wide
// feedback between recording and building, the participant mixer's queues
// against its thread, and a video receiver's intake, retargeting, key-frame
// requests and statistics from several threads while it stops.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "meetings/media/audio_mixer.h"
#include "meetings/media/recv_feedback.h"
#include "meetings/media/twcc_feedback.h"
#include "meetings/media/video_receiver.h"

namespace brv::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small RTP packets and pushes them, or blocks of audio, into one shared object from
// several threads while others call its control and statistics methods. Thread timing differs from
// run to run, so the tests assert just that some work got through and leave the race checks to the
// sanitizer. Final counts are read after the threads that feed them are joined.
Bytes packet(std::uint16_t seq, bool ext) {
  // 0x90 sets the extension bit that 0x80 leaves clear. The sequence number is big-endian, and seq
  // / 3 gives three neighbouring packets one timestamp.
  Bytes p{static_cast<std::uint8_t>(ext ? 0x90 : 0x80), 96, static_cast<std::uint8_t>(seq >> 8),
          static_cast<std::uint8_t>(seq), 0, 0, 0, static_cast<std::uint8_t>(seq / 3), 0, 0, 0, 7};
  // 0xBEDE announces one-byte extension headers, one 32-bit word long. 0x31 means id 3 with two
  // data bytes, the id passed to twcc.packet, and the last zero pads the word.
  if (ext) p.insert(p.end(), {0xBE, 0xDE, 0, 1, 0x31, static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq), 0});
  p.insert(p.end(), {0x90, 0x80, 0x81, 0x01, 0x10, 0x02, 0x03});
  return p;
}

TEST(MediaTsan, FeedbackAndTwccFromTwoThreads) {
  CodecMap map;
  map.codecs[96] = "vp8";
  RecvFeedback fb(map, true);
  TwccFeedback twcc;
  std::atomic<bool> done{false};
  // Atomic because the send callbacks run on both the network thread and this one.
  std::atomic<int> sent{0};
  std::thread net([&] {
    for (int i = 0; i < 20000; ++i) {
      // Multiples of seven are doubled, so after 6 comes 14, then 8. Number 7 never arrives and 14
      // comes early, which gives the feedback both gaps and reordering to handle.
      const Bytes p = packet(static_cast<std::uint16_t>(i * (i % 7 ? 1 : 2)), true);
      const Message m{p.data(), p.size(), false};
      fb.incoming(&m, 1, [&](const std::vector<std::uint8_t>&) { ++sent; });
      twcc.packet(p.data(), p.size(), 3, i * 333);
    }
    done = true;
  });
  Bytes out;
  while (!done) {
    fb.requestKeyframe([&](const std::vector<std::uint8_t>&) { ++sent; });
    fb.requestBitrate(1000000);
    twcc.build(out, 1, 2);
    (void)fb.nacked.load();
  }
  net.join();
  EXPECT_GT(sent, 0);
  EXPECT_GT(twcc.feedbacks, 0u);
}

TEST(MediaTsan, MixerQueuesAgainstTheMixThread) {
  std::atomic<int> blocks{0};
  {
    // The callback refers to blocks, so the mixer lives in an inner scope and is destroyed before
    // the count is read.
    AudioMixer mixer([&](const float*, std::size_t) { ++blocks; });
    std::vector<float> chunk(960, 0.1f);
    std::thread a([&] {
      for (int i = 0; i < 400; ++i) {
        mixer.push("a", chunk.data(), 480);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    std::thread b([&] {
      for (int i = 0; i < 400; ++i) {
        mixer.push("b", chunk.data(), 480);
        // The next push uses the same key again, so the queue is dropped and recreated while the
        // other thread keeps pushing.
        if (i % 50 == 0) mixer.forget("b");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    a.join();
    b.join();
  }
  EXPECT_GT(blocks, 0);
}

TEST(MediaTsan, VideoReceiverFromSeveralThreads) {
  std::atomic<int> frames{0};
  VideoReceiver rx("t", [&](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame>) { ++frames; });
  CodecMap map;
  map.codecs[96] = "vp8";
  rx.feedMode(map, [](const std::vector<std::uint8_t>&) {});
  std::atomic<bool> stop{false};
  std::thread net([&] {
    for (int i = 0; i < 5000 && !stop; ++i) {
      const Bytes p = packet(static_cast<std::uint16_t>(i), false);
      rx.push(p.data(), p.size());
    }
  });
  std::thread control([&] {
    for (int i = 0; i < 200; ++i) {
      // The target changes every 20 rounds, from 0 to 9, while the flag turns false on every
      // third.
      rx.retarget(static_cast<std::uint64_t>(i / 20), i % 3 != 0);
      rx.requestKeyframe(i % 2 == 0);
      (void)rx.stats();
      if (i == 100) rx.feedMode(map, [](const std::vector<std::uint8_t>&) {});
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  control.join();
  // Two threads call stop at once, and the network thread may still be pushing because its own
  // flag is set only afterwards.
  std::thread stopper([&] { rx.stop(); });
  rx.stop();
  stopper.join();
  stop = true;
  net.join();
  EXPECT_GT(rx.stats().packets, 0u);
}

}  // namespace
}  // namespace brv::media
