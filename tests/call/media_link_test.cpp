// The call's media link against a guest made of our own peer connection
// on 127.0.0.1: the guest's H.264 and Opus are decoded, the return picture
// and sound reach the guest, the control channel the guest opens carries
// text both ways, the events arrive; and a link that places the call
// against one that answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../meetings/rtc/rtc_netns.h"
#include "../meetings/rtc/rtc_peers.h"
#include "call/media_link.h"
#include "call/udp_port.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/track.h"
#include "meetings/rtc/udp_mux.h"

namespace brv::call {
namespace {

using rtc::Description;
using rtc::test::pollFor;

// A solid return picture: NV12 of one luma and one chroma pair.
ReturnFrame solidFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  ReturnFrame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(std::size_t(w) * h, y);
  for (int i = 0; i < w * h / 4; ++i) {
    f.pixels.push_back(u);
    f.pixels.push_back(v);
  }
  f.timeUs = media::nowUs();
  return f;
}

// Centre luma of the last picture, and the loudest sample heard.
struct Heard {
  std::mutex mutex;
  int centreY = -1, width = 0;
  std::atomic<float> peak{0};
  std::atomic<std::uint64_t> pictures{0};
  void picture(const VideoFrame& f) {
    std::lock_guard lock(mutex);
    centreY = f.data[0][(f.height / 2) * f.stride[0] + f.width / 2];
    width = f.width;
    ++pictures;
  }
  void sound(const float* s, std::size_t n) {
    for (std::size_t i = 0; i < 2 * n; ++i)
      if (std::fabs(s[i]) > peak) peak = std::fabs(s[i]);
  }
};

// 10 ms of a sine into a tap's ring, as the mixer would write it.
void feedTap(AudioTap& tap, double& phase) {
  std::vector<float> block(960);
  for (std::size_t i = 0; i < 480; ++i) block[2 * i] = block[2 * i + 1] = float(0.4 * std::sin(phase += 0.0576));
  tap.ring.write(block.data(), 480);
}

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
  Heard back;
  media::VideoReceiver videoIn("guest-v", [&](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
    if (f) back.picture(*f);
  });
  videoIn.retarget(1, true);
  media::AudioReceiver audioIn("guest-a", [&](const std::string&, const float* s, std::size_t n) { back.sound(s, n); });
  media::attachReceiver(videoTrack, videoIn, media::codecMapOf(videoTrack->description()));
  media::attachReceiver(audioTrack, audioIn, media::codecMapOf(audioTrack->description()));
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
  // The answer takes H.264 only and sends the return feed back on it.
  ASSERT_NE(answer.mediaByMid("0"), nullptr);
  EXPECT_EQ(answer.mediaByMid("0")->payloadTypes(), std::vector<int>{102});
  EXPECT_EQ(answer.mediaByMid("0")->direction(), Description::Direction::SendRecv);
  auto tap = std::make_shared<AudioTap>("mm:in-test:A", 2);
  link->setTap(tap);
  guest.setRemoteDescription(answer);
  // The guest's own end of the control channel open too: it sends on it.
  ASSERT_TRUE(pollFor([&] { return state == 1 && opened > 0 && videoTrack->isOpen() && channel->isOpen(); }))
      << state << " " << opened << " " << channel->isOpen();

  std::atomic<bool> stop{false};
  std::thread pump([&] {
    std::vector<float> block(960);
    double phase = 0, tapPhase = 0;
    ReturnFrame frame;
    for (int tick = 0; !stop; ++tick) {
      feedTap(*tap, tapPhase);
      if (tick % 3 == 0) {
        frame = solidFrame(320, 180, 180, 128, 128);
        frame.programFps = 12;
        link->pushVideo(frame);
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
    return c.framesDecoded >= 10 && c.audioPackets >= 50 && c.audioPeak > 0.3f && back.pictures >= 10 &&
           back.peak > 0.3f;
  }, 90000);
  // The return picture goes out faster than the program draws: the status
  // names the program as the reason, except for a call that sends "None".
  const std::string slowProgram = "the program draws 12 frames a second, under the 30 asked";
  EXPECT_TRUE(pollFor(
      [&] {
        const auto c = link->counters();
        return c.rateNote == slowProgram;
      },
      30000))
      << link->counters().sentFps << " a second: " << link->counters().rateNote;
  EXPECT_NE(link->statsLine().find(" a second (" + slowProgram + ")"), std::string::npos)
      << link->statsLine();
  CallConfig none;
  none.videoSource = "None";
  link->setConfig(none);
  EXPECT_EQ(link->counters().rateNote, "");
  EXPECT_TRUE(link->sendControl("{\"type\":\"settings\"}"));
  EXPECT_TRUE(pollFor([&] {
    std::lock_guard lock(mutex);
    return !atGuest.empty() && !atHost.empty();
  }));
  stop = true;
  pump.join();
  videoOut.stop();
  audioOut.stop();
  videoIn.stop();
  audioIn.stop();
  const auto c = link->counters();
  EXPECT_TRUE(flowed) << c.framesDecoded << " pictures, " << c.audioPackets << " sound packets; back "
                      << back.pictures << " pictures, peak " << back.peak;
  EXPECT_GT(c.framesSent, 0u);
  EXPECT_GT(c.audioPacketsOut, 0u);
  {
    std::lock_guard lock(back.mutex);
    EXPECT_EQ(back.width, 320);
    EXPECT_NEAR(back.centreY, 180, 12);
  }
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

// A call placed to another Brivane: the caller offers H.264, Opus and the
// control channel; the called side answers with its own link; pictures and
// sound go both ways and the caller's text reaches the called side.
// A UDP socket on a free port of 0.0.0.0, as another program would hold it.
struct HeldPort {
  HeldPort() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1, port = 0;
};

// What one end of a link reported.
struct Side {
  std::atomic<int> state{9}, gathered{0}, opened{0};
  std::mutex mutex;
  std::vector<std::string> texts;
  PeerEvents events() {
    PeerEvents e;
    e.onGathered = [this] { ++gathered; };
    e.onState = [this](int s) { state = s; };
    e.onControlOpen = [this] { ++opened; };
    e.onControl = [this](const std::string& t) {
      std::lock_guard lock(mutex);
      texts.push_back(t);
    };
    return e;
  }
  bool heard(const std::string& t) {
    std::lock_guard lock(mutex);
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
};

TEST(CallMediaLink, PlacedCallRunsBothWays) {
  BRV_RTC_NETWORK_TEST();
  Side caller, called;
  PeerSetup a, b;
  a.inputKey = "in-caller";
  a.serial = 3;
  b.inputKey = "in-called";
  b.serial = 4;
  // The called side gets the port it asks for; the caller's is held by
  // another program, so it takes any port and still connects.
  forgetUdpPort();
  HeldPort held;
  ASSERT_GT(held.port, 0);
  a.net.udpPort = held.port;
  int freePort = 0;
  {
    HeldPort probe;
    freePort = probe.port;
  }
  ASSERT_GT(freePort, 0);
  b.net.udpPort = freePort;
  auto out = makeMediaLink(a, caller.events());
  auto in = makeMediaLink(b, called.events());
  out->offer();
  ASSERT_TRUE(pollFor([&] { return caller.gathered > 0; }));
  const Description offer(out->localSdp(), Description::Type::Offer);
  ASSERT_NE(offer.mediaByMid("0"), nullptr);
  EXPECT_EQ(offer.mediaByMid("0")->type(), "video");
  EXPECT_EQ(offer.mediaByMid("0")->direction(), Description::Direction::SendRecv);
  EXPECT_NE(out->localSdp().find("H264/90000"), std::string::npos);
  EXPECT_NE(out->localSdp().find("packetization-mode=1"), std::string::npos);
  EXPECT_NE(out->localSdp().find("opus/48000/2"), std::string::npos);
  EXPECT_NE(out->localSdp().find("m=application"), std::string::npos);
  in->answer(out->localSdp());
  ASSERT_TRUE(pollFor([&] { return called.gathered > 0; }));
  EXPECT_NE(in->localSdp().find(" " + std::to_string(freePort) + " typ host"), std::string::npos) << in->localSdp();
  EXPECT_EQ(out->localSdp().find(" " + std::to_string(held.port) + " typ host"), std::string::npos);
  out->acceptAnswer(in->localSdp());
  // Both ends of the control channel open: the caller sends on its own.
  ASSERT_TRUE(pollFor([&] { return caller.state == 1 && called.state == 1 && called.opened > 0 && caller.opened > 0; }))
      << caller.state << " " << called.state << " " << called.opened << " " << caller.opened;
  auto tapA = std::make_shared<AudioTap>("mm:in-caller:M", 2);
  auto tapB = std::make_shared<AudioTap>("mm:in-called:M", 2);
  out->setTap(tapA);
  in->setTap(tapB);
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    double pa = 0, pb = 0;
    ReturnFrame fa, fb;
    for (int tick = 0; !stop; ++tick) {
      feedTap(*tapA, pa);
      feedTap(*tapB, pb);
      if (tick % 3 == 0) {
        fa = solidFrame(320, 180, 41, 240, 110);
        fb = solidFrame(320, 180, 82, 90, 240);
        out->pushVideo(fa);
        in->pushVideo(fb);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_TRUE(out->sendControl("{\"type\":\"chat\",\"text\":\"hi\"}"));
  const bool flowed = pollFor([&] {
    const auto x = out->counters(), y = in->counters();
    return x.framesDecoded >= 10 && y.framesDecoded >= 10 && x.audioPeak > 0.3f && y.audioPeak > 0.3f;
  }, 90000);
  stop = true;
  pump.join();
  EXPECT_TRUE(flowed) << out->statsLine() << " / " << in->statsLine();
  EXPECT_NE(in->statsLine().find("h264 320x180"), std::string::npos) << in->statsLine();
  EXPECT_NE(out->statsLine().find("h264 320x180"), std::string::npos) << out->statsLine();
  {
    std::lock_guard lock(called.mutex);
    ASSERT_FALSE(called.texts.empty());
    EXPECT_EQ(called.texts[0], "{\"type\":\"chat\",\"text\":\"hi\"}");
  }
  out->close();
  in->close();
  forgetUdpPort();
}

TEST(CallMediaLink, TwoCallsAtOnceBothGetTheFixedPort) {
  BRV_RTC_NETWORK_TEST();
  forgetUdpPort();
  int port = 0;
  {
    HeldPort probe;
    port = probe.port;
  }
  ASSERT_GT(port, 0);
  // Two callers on any port each reach their own answering session; both
  // answers offer the one fixed port, whose socket they share.
  Side callers[2], called[2];
  std::unique_ptr<PeerLink> out[2], in[2];
  for (int i = 0; i < 2; ++i) {
    PeerSetup a, b;
    a.inputKey = "caller" + std::to_string(i);
    a.serial = 10 + i;
    b.inputKey = "called" + std::to_string(i);
    b.serial = 20 + i;
    b.net.udpPort = port;
    out[i] = makeMediaLink(a, callers[i].events());
    in[i] = makeMediaLink(b, called[i].events());
    out[i]->offer();
    ASSERT_TRUE(pollFor([&] { return callers[i].gathered > 0; }));
    in[i]->answer(out[i]->localSdp());
    ASSERT_TRUE(pollFor([&] { return called[i].gathered > 0; }));
    EXPECT_NE(in[i]->localSdp().find(" " + std::to_string(port) + " typ host"), std::string::npos)
        << in[i]->localSdp();
    out[i]->acceptAnswer(in[i]->localSdp());
  }
  EXPECT_TRUE(rtc::UdpMux::held(std::uint16_t(port)));
  // Forgotten while our calls hold it, the port is still ours to take.
  forgetUdpPort();
  EXPECT_EQ(takeUdpPort(port), port);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Both ends' control channels open before the caller sends on its own.
    ASSERT_TRUE(pollFor([&] {
      return callers[i].state == 1 && called[i].state == 1 && callers[i].opened > 0 && called[i].opened > 0;
    }))
        << callers[i].state << " " << called[i].state;
    const std::string text = "{\"type\":\"chat\",\"text\":\"to " + std::to_string(i) + "\"}";
    EXPECT_TRUE(out[i]->sendControl(text));
    EXPECT_TRUE(pollFor([&] { return called[i].heard(text); }));
    EXPECT_FALSE(called[1 - i].heard(text));
  }
  for (int i = 0; i < 2; ++i) {
    out[i]->close();
    in[i]->close();
    out[i].reset();
    in[i].reset();
  }
  EXPECT_TRUE(pollFor([&] { return !rtc::UdpMux::held(std::uint16_t(port)); }, 10000));
  EXPECT_TRUE(udpPortUsable(port));
  forgetUdpPort();
}

// A guest offering two cameras, a text section and several formats per
// section gets an answer for one picture and one sound: the second video and
// the text section are refused (port 0), and each answered section keeps the
// one format the call takes,
// the H.264 format with the best profile rather than the first listed.
TEST(CallMediaLink, AnswerRefusesASecondVideoAndKeepsOneFormat) {
  BRV_RTC_NETWORK_TEST();
  rtc::PeerConnection guest(rtc::test::loopbackConfig());
  for (const char* mid : {"0", "1"}) {
    Description::Media video("video", mid, Description::Direction::SendRecv);
    video.addH264Codec(101, std::string("profile-level-id=4d001f;packetization-mode=1"));
    video.addH264Codec(99, std::string(media::kH264Fmtp));
    video.addRtxCodec(100, 99, 90000);
    video.addH264Codec(98, std::string("profile-level-id=42e01f;packetization-mode=0"));
    guest.addTrack(video);
  }
  Description::Media audio("audio", "2", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  audio.addAudioCodec(0, "PCMU");
  guest.addTrack(audio);
  guest.createDataChannel("brvp");
  std::atomic<int> gathered{0};
  PeerEvents events;
  events.onGathered = [&] { ++gathered; };
  PeerSetup setup;
  setup.inputKey = "in-two";
  setup.serial = 3;
  auto link = makeMediaLink(setup, events);
  guest.setLocalDescription(Description::Type::Offer);
  ASSERT_TRUE(pollFor(
      [&] { return guest.gatheringState() == rtc::PeerConnection::GatheringState::Complete; }));
  link->answer(guest.localDescription()->generateSdp() +
               "m=text 9 UDP/TLS/RTP/SAVPF 98\r\nc=IN IP4 0.0.0.0\r\na=mid:7\r\na=sendrecv\r\n"
               "a=rtpmap:98 t140/1000\r\n");
  ASSERT_TRUE(pollFor([&] { return gathered > 0; }));
  const Description answer(link->localSdp(), Description::Type::Answer);
  ASSERT_NE(answer.mediaByMid("7"), nullptr);
  EXPECT_TRUE(answer.mediaByMid("7")->isRemoved()) << "a section of another kind";
  const Description::Media* first = answer.mediaByMid("0");
  const Description::Media* second = answer.mediaByMid("1");
  const Description::Media* sound = answer.mediaByMid("2");
  ASSERT_TRUE(first && second && sound) << link->localSdp();
  EXPECT_FALSE(first->isRemoved());
  EXPECT_EQ(first->payloadTypes(), std::vector<int>{99});
  EXPECT_EQ(first->direction(), Description::Direction::SendRecv);
  EXPECT_TRUE(second->isRemoved()) << link->localSdp();
  EXPECT_EQ(sound->payloadTypes(), std::vector<int>{111});
  EXPECT_FALSE(sound->isRemoved());
  link->close();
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
  // An answer that is no SDP leaves a placed call with a text too.
  auto caller = makeMediaLink(PeerSetup{}, PeerEvents{});
  caller->offer();
  try {
    caller->acceptAnswer("not sdp");
    FAIL() << "a broken answer was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The other Brivane's answer could not be used");
  }
}

}  // namespace
}  // namespace brv::call
