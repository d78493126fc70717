// The call's media link against a guest made of our own peer connection
// on 127.0.0.1: the guest's H.264 and Opus are decoded, the control
// channel the guest opens carries text both ways, the events arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "../rtc/rtc_netns.h"
#include "../rtc/rtc_peers.h"
#include "call/media_link.h"
#include "media/audio_sender.h"
#include "media/clock.h"
#include "media/track_attach.h"
#include "media/video_sender.h"
#include "rtc/data_channel.h"
#include "rtc/track.h"

namespace brv::call {
namespace {

using rtc::Description;
using rtc::test::pollFor;

TEST(CallMediaLink, GuestPictureSoundAndControlText) {
  BRV_RTC_NETWORK_TEST();
  rtc::PeerConnection guest(rtc::test::loopbackConfig());
  media::VideoSender videoOut;
  media::AudioSender audioOut;
  Description::Media video("video", "0", Description::Direction::SendRecv);
  video.addH264Codec(102, std::string(media::kH264Fmtp));
  video.addVP8Codec(96);
  video.addSSRC(videoOut.ssrc, "guest", "stream", "video");
  Description::Media audio("audio", "1", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  audio.addSSRC(audioOut.ssrc, "guest", "stream", "audio");
  auto videoTrack = guest.addTrack(video);
  auto audioTrack = guest.addTrack(audio);
  media::attachSender(videoTrack, videoOut, 102, true, "guest");
  media::attachSender(audioTrack, audioOut, 111, "guest");
  auto channel = guest.createDataChannel("brvp");
  std::mutex mutex;
  std::vector<std::string> atGuest, atHost;
  channel->onMessage([&](rtc::message_variant m) {
    std::lock_guard lock(mutex);
    if (auto* s = std::get_if<std::string>(&m)) atGuest.push_back(*s);
  });

  std::atomic<int> state{9}, opened{0}, gathered{0}, width{0};
  PeerEvents events;
  events.onGathered = [&] { ++gathered; };
  events.onState = [&](int s) { state = s; };
  events.onControl = [&](const std::string& t) {
    std::lock_guard lock(mutex);
    atHost.push_back(t);
  };
  events.onControlOpen = [&] { ++opened; };
  events.onVideoSize = [&](int w, int) { width = w; };
  PeerSetup setup;
  setup.inputKey = "in-test";
  setup.serial = 7;
  auto link = makeMediaLink(setup, events);

  guest.setLocalDescription(Description::Type::Offer);
  ASSERT_TRUE(pollFor([&] { return guest.gatheringState() == rtc::PeerConnection::GatheringState::Complete; }));
  link->answer(guest.localDescription()->generateSdp());
  ASSERT_TRUE(pollFor([&] { return gathered > 0; }));
  const Description answer(link->localSdp(), Description::Type::Answer);
  // The answer takes H.264 only and sends nothing back.
  ASSERT_NE(answer.mediaByMid("0"), nullptr);
  EXPECT_EQ(answer.mediaByMid("0")->payloadTypes(), std::vector<int>{102});
  EXPECT_EQ(answer.mediaByMid("0")->direction(), Description::Direction::RecvOnly);
  guest.setRemoteDescription(answer);
  ASSERT_TRUE(pollFor([&] { return state == 1 && opened > 0 && videoTrack->isOpen(); }))
      << state << " " << opened;

  std::atomic<bool> stop{false};
  std::thread pump([&] {
    std::vector<float> block(960);
    double phase = 0;
    for (int tick = 0; !stop; ++tick) {
      if (tick % 3 == 0) {
        media::SendPicture p;
        p.width = 320;
        p.height = 240;
        p.data.assign(320 * 240, 100);
        p.data.resize(320 * 240 * 3 / 2, 128);
        p.timeUs = media::nowUs();
        videoOut.push(p);
      }
      for (std::size_t i = 0; i < 480; ++i) block[2 * i] = block[2 * i + 1] = float(0.5 * std::sin(phase += 0.0576));
      audioOut.push(block.data(), 480);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  channel->send(std::string("{\"type\":\"chat\",\"text\":\"hi\"}"));
  const bool flowed = pollFor([&] {
    const auto c = link->counters();
    return c.framesDecoded >= 10 && c.audioPackets >= 50 && c.audioPeak > 0.3f;
  }, 90000);
  EXPECT_TRUE(link->sendControl("{\"type\":\"settings\"}"));
  EXPECT_TRUE(pollFor([&] {
    std::lock_guard lock(mutex);
    return !atGuest.empty() && !atHost.empty();
  }));
  stop = true;
  pump.join();
  videoOut.stop();
  audioOut.stop();
  const auto c = link->counters();
  EXPECT_TRUE(flowed) << c.framesDecoded << " pictures, " << c.audioPackets << " sound packets";
  EXPECT_EQ(width, 320);
  EXPECT_NE(link->statsLine().find("h264 320x240"), std::string::npos) << link->statsLine();
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(atHost.empty());
    EXPECT_EQ(atHost[0], "{\"type\":\"chat\",\"text\":\"hi\"}");
  }
  // No event after close.
  link->close();
  state = 9;
  guest.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(state, 9);
  EXPECT_FALSE(link->sendControl("late"));
}

TEST(CallMediaLink, UnusableOfferIsRefusedWithAText) {
  auto link = makeMediaLink(PeerSetup{}, PeerEvents{});
  try {
    link->answer("v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n");
    FAIL() << "an offer without ICE credentials was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The call offer could not be used");
  }
  EXPECT_EQ(link->localSdp(), "");
}

}  // namespace
}  // namespace brv::call
