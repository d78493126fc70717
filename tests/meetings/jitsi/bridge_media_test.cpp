// The media side against a bridge made of our own peer connection on
// 127.0.0.1: the bridge's streams reach the sinks once mapped and wanted,
// the program goes back as VP8 and Opus, the bridge channel carries text
// both ways and the statistics count it all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "../rtc/rtc_netns.h"
#include "../rtc/rtc_peers.h"
#include "engine/sources/video_frame.h"
#include "meetings/jitsi/bridge_media.h"
#include "meetings/jitsi/session.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"
#include "standins.h"
#include "test_support.h"
#include "tone_check.h"

namespace brv::jitsi {
namespace {

using rtc::Description;

// Builds a picture with one full luma plane and a half-size chroma part behind it. For 320 by 240
// that is 76800 bytes of y followed by 38400 bytes of 128, the neutral chroma value. The resize
// only appends, so the luma written by assign stays. The time is taken here, so a picture has to
// be built anew for each push to carry a current stamp.
media::SendPicture grey(int w, int h, std::uint8_t y) {
  media::SendPicture p;
  p.width = w;
  p.height = h;
  p.data.assign(std::size_t(w) * h, y);
  p.data.resize(std::size_t(w) * h * 3 / 2, 128);
  p.timeUs = media::nowUs();
  return p;
}

TEST(JitsiBridgeMedia, StreamsBothWaysAndTheBridgeChannel) {
  BRV_RTC_NETWORK_TEST();
  rtc::PeerConnection bridge(rtc::test::loopbackConfig());
  // The two senders play the bridge's side. Their SSRCs go into the offer below and later into
  // mapVideo and mapAudio, which is how the client learns whose stream it receives.
  media::VideoSender videoOut;
  media::AudioSender audioOut;
  Description::Media audio("audio", "0", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  audio.addSSRC(audioOut.ssrc, "jvb", "ep1-a0", "a0");
  Description::Media video("video", "1", Description::Direction::SendRecv);
  video.addVP8Codec(100);
  video.addRtxCodec(101, 100, 90000);
  video.addSSRC(videoOut.ssrc, "jvb", "ep1-v0", "v0");
  auto audioTrack = bridge.addTrack(audio);
  auto videoTrack = bridge.addTrack(video);
  media::attachSender(audioTrack, audioOut, 111, "jvb");
  media::attachSender(videoTrack, videoOut, 100, false, "jvb");
  // Creating a channel before the offer puts a data section into it, which the client needs to
  // open its own channel.
  auto own = bridge.createDataChannel("bridge side");
  // Guards ours, atBridge and endpointSeen, which are written from callbacks and read by the test
  // body.
  std::mutex mutex;
  std::shared_ptr<rtc::DataChannel> ours;
  std::vector<std::string> atBridge;
  // Takes the channel that the client opens. The message handler is set before the pointer is
  // moved into ours, because c is empty after the move.
  bridge.onDataChannel([&](std::shared_ptr<rtc::DataChannel> c) {
    c->onMessage([&](rtc::message_variant m) {
      std::lock_guard lock(mutex);
      // Binary messages are passed over; just text is collected.
      if (auto* s = std::get_if<std::string>(&m)) atBridge.push_back(*s);
    });
    std::lock_guard lock(mutex);
    ours = std::move(c);
  });
  bridge.setLocalDescription(Description::Type::Offer);
  // The offer is handed over once as a whole, so its text is read after gathering has completed;
  // earlier it could lack candidates.
  ASSERT_TRUE(rtc::test::pollFor(
      [&] { return bridge.gatheringState() == rtc::PeerConnection::GatheringState::Complete; }));
  const std::string offer = bridge.localDescription()->generateSdp();

  // Atomic because the sinks count on other threads while the test body polls the values.
  std::atomic<int> frames{0}, width{0}, samples{0}, mixed{0};
  std::string endpointSeen;
  MediaStart start;
  start.offerSdp = QString::fromStdString(offer);
  start.nick = "me12";
  start.bindAddress = "127.0.0.1";
  start.opusPayload = 111;
  start.vp8Payload = 100;
  start.sendVideo = start.sendAudio = true;
  // The codec maps come from the offer text itself, by the mids 0 and 1 given to the sections
  // above, so they match what the bridge really sends.
  const Description parsed(offer, Description::Type::Offer);
  start.audioCodecs = media::codecMapOf(*parsed.mediaByMid("0"));
  start.videoCodecs = media::codecMapOf(*parsed.mediaByMid("1"));
  // Shared screens and empty frames are left out, so frames counts camera pictures alone and width
  // is taken from a real picture.
  start.sinks.video = [&](const std::string& endpoint, bool desktop, std::shared_ptr<const VideoFrame> f) {
    if (desktop || !f) return;
    {
      std::lock_guard lock(mutex);
      endpointSeen = endpoint;
    }
    width = f->width;
    ++frames;
  };
  start.sinks.audio = [&](const std::string&, const float*, std::size_t n) { samples += int(n); };
  brv::test::SoundTail sound;
  start.sinks.mixed = [&](const float* block, std::size_t n) {
    sound.push(block, n);
    mixed += int(n);
  };

  std::atomic<int> connected{0}, opened{0};
  QString answer;
  std::vector<std::string> atClient;
  MediaCallbacks cb;
  cb.answer = [&](const QString& sdp) { answer = sdp; };
  cb.connected = [&] { ++connected; };
  // A reported failure fails the test with its text at once, where otherwise just a later wait
  // would time out.
  cb.failed = [&](const QString& m) { ADD_FAILURE() << m.toStdString(); };
  cb.bridgeOpen = [&] { ++opened; };
  cb.bridgeText = [&](const std::string& t) { atClient.push_back(t); };
  // The object has the same name as the media namespace. A name in front of :: is looked up among
  // namespaces and types alone, so media::VideoReceiver further down still means the namespace.
  BridgeMedia media;
  media.start(start, cb);
  ASSERT_TRUE(brv::test::waitFor([&] { return !answer.isEmpty(); }, 30000));
  const Description ans(answer.toStdString(), Description::Type::Answer);
  // Our senders' SSRCs are in the answer under our endpoint's names.
  ASSERT_NE(ans.mediaByMid("1"), nullptr);
  EXPECT_TRUE(ans.mediaByMid("1")->hasSSRC(media.videoSsrc()));
  EXPECT_TRUE(ans.mediaByMid("0")->hasSSRC(media.audioSsrc()));
  // The name is built from the nick given in start: me12 leads to me12-video-0-1.
  EXPECT_NE(answer.indexOf("me12-video-0-1"), -1);
  // The bridge can connect only from here on, as this completes the offer and answer exchange.
  bridge.setRemoteDescription(ans);

  // These receivers take what the client sends back. Their sinks do nothing, since the test reads
  // just their counters.
  media::VideoReceiver videoBack("back", [](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame>) {});
  media::AudioReceiver audioBack("back", [](const std::string&, const float*, std::size_t) {});
  videoBack.retarget(1, true);
  media::attachReceiver(videoTrack, videoBack, media::codecMapOf(videoTrack->description()));
  media::attachReceiver(audioTrack, audioBack, media::codecMapOf(audioTrack->description()));
  // Media and the channel come up separately, so both have to be reported before anything is sent.
  ASSERT_TRUE(brv::test::waitFor([&] { return connected > 0 && opened > 0; }, 60000));

  // Not mapped yet: counted as unknown. Then mapped and wanted.
  std::atomic<bool> stop{false};
  // Each tick sends 480 stereo frames and sleeps 10 ms, which is the pace of 48 kHz sound; every
  // third tick adds a picture in each direction. The sizes differ on purpose: 320 by 240 leaves
  // the bridge and 640 by 360 leaves the client, so the widths checked at the end tell the
  // directions apart.
  std::thread pump([&] {
    std::vector<float> block(960);
    double phase = 0;
    for (int tick = 0; !stop; ++tick) {
      if (tick % 3 == 0) {
        auto a = grey(320, 240, 90);
        videoOut.push(a);
        auto b = grey(640, 360, 160);
        media.pushVideo(b);
      }
      // The phase grows by 0.0576 per frame, and 0.0576 * 48000 / 6.2832 is about 440 Hz, the tone
      // expected from the mix. It advances once per frame, and both channels get the same value.
      for (std::size_t i = 0; i < 480; ++i) block[2 * i] = block[2 * i + 1] = float(0.5 * std::sin(phase += 0.0576));
      audioOut.push(block.data(), 480);
      media.pushAudio(block.data(), 480);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // The streams are left unmapped until more than 20 packets have been counted as unknown. Mapping
  // them earlier would leave this counter untested.
  ASSERT_TRUE(brv::test::waitFor([&] { return media.statsJson().value("unknown", 0) > 20; }, 60000));
  media.mapVideo(videoOut.ssrc, 0, "ep1", false, "ep1-v0");
  media.mapAudio(audioOut.ssrc, "ep1");
  media.applyTargets({{"ep1", 720}});
  // The one mapped video is flagged as no desktop, so there is no share to list.
  EXPECT_EQ(media.shareSources().size(), 0u);
  // The result is kept and checked after the pump has been joined, so that a failure prints the
  // statistics and all counters. 4800 samples are a tenth of a second at 48 kHz, enough to rule
  // out a single stray block.
  const bool flowed = brv::test::waitFor(
      [&] {
        return frames >= 10 && samples > 4800 && mixed > 4800 && videoBack.stats().frames >= 10 &&
               audioBack.packets >= 50 && media.statsJson()["packets"].get<std::uint64_t>() > 100;
      },
      90000);
  // The participant's 440 Hz tone (peak 0.5) comes out of the mix as itself
  // on both channels, judged on the last of one and a half seconds.
  EXPECT_TRUE(brv::test::waitFor([&] { return sound.frames() > 72000; }, 30000));
  brv::test::expectTone(sound.last(48000), 440, 0.5, "the mixed sound");
  EXPECT_TRUE(media.sendBridge("{\"colibriClass\":\"Hello\"}"));
  {
    // The bridge answers on the channel the client opened.
    std::lock_guard lock(mutex);
    ASSERT_TRUE(ours);
    ours->send(std::string("{\"colibriClass\":\"EndpointStats\"}"));
  }
  EXPECT_TRUE(brv::test::waitFor(
      [&] {
        std::lock_guard lock(mutex);
        return !atBridge.empty() && !atClient.empty();
      },
      30000));
  // A route no longer wanted stops delivering.
  media.applyTargets({});
  // The condition never holds, so this is a plain pause of 300 ms. It lets pictures already on
  // their way arrive before the first count; without it they would look like deliveries after the
  // wish was dropped.
  brv::test::waitFor([] { return false; }, 300);
  const int before = frames;
  brv::test::waitFor([] { return false; }, 500);
  // The pump is still pushing during the 500 ms between the two counts. Equal counts therefore
  // mean that the route holds pictures back, not that the source ran dry, which is why stop is set
  // only afterwards.
  const int after = frames;
  stop = true;
  pump.join();

  const nlohmann::json s = media.statsJson();
  EXPECT_TRUE(flowed) << s.dump() << " frames " << frames << " samples " << samples << " mixed " << mixed;
  EXPECT_EQ(before, after);
  // 320 is the width the bridge sends; 640 here would mean the client was shown its own picture.
  EXPECT_EQ(width, 320);
  EXPECT_EQ(endpointSeen, "ep1");
  ASSERT_EQ(s["video"].size(), 1u);
  EXPECT_EQ(s["video"][0]["peer"], "ep1");
  EXPECT_EQ(s["video"][0]["codec"].get<std::string>().find("vp8") != std::string::npos, true) << s.dump();
  EXPECT_GT(s["video"][0]["shown"].get<std::uint64_t>(), 5u);
  EXPECT_GT(s["audio"][0]["packets"].get<std::uint64_t>(), 50u);
  EXPECT_GT(s["send"]["frames"].get<std::int64_t>(), 5);
  // The return path reports the size of the pictures given to pushVideo.
  EXPECT_EQ(s["send"]["width"], 640);
  EXPECT_GT(s["send"]["audioPackets"].get<std::int64_t>(), 20);
  EXPECT_GT(s["packets"].get<std::uint64_t>(), 100u);
  EXPECT_TRUE(s.contains("twcc"));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(atBridge.front(), "{\"colibriClass\":\"Hello\"}");
  }

  // Nothing after close.
  media.close();
  // Reset after the close, so that any later connected callback shows as a count other than zero
  // while the bridge shuts down.
  connected = 0;
  bridge.close();
  brv::test::waitFor([] { return false; }, 300);
  EXPECT_EQ(connected, 0);
  EXPECT_FALSE(media.sendBridge("late"));
  videoBack.stop();
  audioBack.stop();
  videoOut.stop();
  audioOut.stop();
}

// Asks whether Python can load both modules; the test below skips itself if not, since its bridge
// runs on them.
bool haveAiortc() { return brv::test::havePythonModules({"websockets", "aiortc"}); }

// The whole session against the stand-in's aiortc bridge on ::1: the focus's
// offer from aiortc, our session-accept as its answer, Anna's red and
// Bob's blue on one video section, our return picture decoded by aiortc.
TEST(JitsiBridgeMedia, AgainstTheAiortcBridge) {
  BRV_RTC_NETWORK_TEST();
  if (!haveAiortc()) GTEST_SKIP() << "python3-aiortc or python3-websockets is not installed";
  // Set before the session is created and removed at the end, because the environment belongs to
  // the whole process and later tests would inherit it.
  qputenv("BRV_JITSI_BIND", "::1");
  test::Standin server(QStringLiteral("media"));
  ASSERT_GT(server.port(), 0);
  // Guards frames and centreY, which the video sink fills while the test body reads them.
  std::mutex mutex;
  std::map<std::string, int> frames;
  std::map<std::string, int> centreY;
  std::atomic<int> samples{0}, mixed{0};
  std::vector<std::string> states;
  Jitsi::Events events;
  events.onState = [&](const std::string& s, const std::string& t) { states.push_back(s + " " + t); };
  Jitsi session(events);
  MediaSinks sinks;
  // Shares are counted under the endpoint's name with #share added, so they cannot pass for camera
  // pictures.
  sinks.video = [&](const std::string& endpoint, bool desktop, std::shared_ptr<const VideoFrame> f) {
    std::lock_guard lock(mutex);
    ++frames[endpoint + (desktop ? "#share" : "")];
    // The centre is found by the stride, not the width, because rows may be padded. A 640 by 360
    // picture with a stride of 704 is read at 180 * 704 + 320 = 127040.
    if (f && f->data[0]) centreY[endpoint] = f->data[0][(f->height / 2) * f->stride[0] + f->width / 2];
  };
  sinks.audio = [&](const std::string&, const float*, std::size_t n) { samples += int(n); };
  sinks.mixed = [&](const float*, std::size_t n) { mixed += int(n); };
  // Sinks and factory are in place before join, so the first media of the session already has
  // somewhere to go.
  session.setMediaSinks(sinks);
  session.setMediaFactory(bridgeMediaFactory());
  session.join(server.info(), "Brivane", true, true);
  ASSERT_TRUE(brv::test::waitFor([&] { return session.state() == "connected"; }, 90000))
      << session.state() << " " << (states.empty() ? "" : states.back()) << " "
      << server.lines().filter(QStringLiteral("error")).join(QLatin1Char('\n')).toStdString();
  // Pictures of both participants are needed, so both are wished for; the resulting constraints
  // message is looked for in the bridge's log further down.
  session.setWishes({{"abcd1234", 720}, {"efgh5678", 720}});
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    std::vector<float> tone(960);
    double phase = 0;
    for (int tick = 0; !stop; ++tick) {
      if (tick % 3 == 0) {
        // Red in BT.709 limited range.
        media::SendPicture p = grey(640, 360, 63);
        std::fill(p.data.begin() + 640 * 360, p.data.end(), 0);
        // Chroma is stored as pairs behind the 230400 luma bytes, so each step writes one Cb of
        // 102 and one Cr of 240. Together with the luma of 63 this gives red.
        for (std::size_t i = 640 * 360; i + 1 < p.data.size(); i += 2) {
          p.data[i] = 102;
          p.data[i + 1] = 240;
        }
        session.pushVideo(p);
      }
      // A step of 0.1309 per frame at 48 kHz is a tone of about 1000 Hz.
      for (std::size_t i = 0; i < 480; ++i) tone[2 * i] = tone[2 * i + 1] = float(0.3 * std::sin(phase += 0.1309));
      session.pushAudio(tone.data(), 480);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // Takes the lock for each look, so the sink can go on between polls. An endpoint not seen yet
  // reads as 0.
  auto count = [&](const std::string& e) {
    std::lock_guard lock(mutex);
    return frames[e];
  };
  // Kept for after the join, like the next result, so that a failure comes with the statistics.
  const bool both = brv::test::waitFor([&] { return count("abcd1234") > 10 && count("efgh5678") > 10; }, 90000);
  const QString log = server.dir() + "/bridge.log";
  // Opens and reads the log afresh on each call, so lines added since the last poll are found. A
  // log that cannot be opened counts as not seen yet. The text is compared byte for byte,
  // including the blank after the colon.
  auto bridgeSaw = [&](const char* what) {
    QFile f(log);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(what);
  };
  const bool back = brv::test::waitFor([&] { return bridgeSaw("\"event\": \"video\"") && bridgeSaw("\"event\": \"audio\""); }, 90000);
  // Read while the session is connected and the pump still runs; the checks below expect the state
  // and the send figures of a live session.
  const nlohmann::json stats = session.statsJson();
  stop = true;
  pump.join();
  EXPECT_TRUE(both) << stats.dump();
  EXPECT_TRUE(back) << stats.dump();
  EXPECT_TRUE(bridgeSaw("ReceiverVideoConstraints"));
  {
    // The sink may still be writing, as the session has not been left yet.
    std::lock_guard lock(mutex);
    // Red and blue pictures have clearly different luma.
    EXPECT_GT(centreY["abcd1234"], centreY["efgh5678"] + 20) << centreY["abcd1234"] << " " << centreY["efgh5678"];
  }
  EXPECT_GT(samples.load(), 4800);
  EXPECT_GT(mixed.load(), 4800);
  EXPECT_EQ(stats.value("state", ""), "connected");
  EXPECT_GT(stats.value("packets", 0), 100) << stats.dump();
  // One entry for each participant, even though both arrive on the same video section.
  ASSERT_EQ(stats["video"].size(), 2u) << stats.dump();
  ASSERT_TRUE(stats.contains("send")) << stats.dump();
  EXPECT_GT(stats["send"].value("frames", 0), 5) << stats.dump();
  EXPECT_GT(stats["send"].value("audioPackets", 0), 20) << stats.dump();
  session.leave();
  EXPECT_TRUE(server.waitFor(QStringLiteral("type=\"unavailable\"")));
  // A second goodbye would come late, so the test pauses half a second after the first one before
  // it counts exactly one.
  brv::test::waitFor([] { return false; }, 500);
  EXPECT_EQ(server.count(QStringLiteral("type=\"unavailable\"")), 1);
  qunsetenv("BRV_JITSI_BIND");
}

// A bridge offer with a section of a kind the session does not carry gets
// an answer that refuses it, and answers the sound and pictures as before.
TEST(JitsiBridgeMedia, AnswerRefusesASectionOfAnotherKind) {
  BRV_RTC_NETWORK_TEST();
  rtc::PeerConnection bridge(rtc::test::loopbackConfig());
  Description::Media audio("audio", "0", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  Description::Media video("video", "1", Description::Direction::SendRecv);
  video.addVP8Codec(100);
  bridge.addTrack(audio);
  bridge.addTrack(video);
  bridge.setLocalDescription(Description::Type::Offer);
  ASSERT_TRUE(rtc::test::pollFor(
      [&] { return bridge.gatheringState() == rtc::PeerConnection::GatheringState::Complete; }));
  // The extra section is appended as text, with mid 7 and a text kind of its own, after the
  // generated sections 0 and 1.
  const std::string offer = bridge.localDescription()->generateSdp() +
                            "m=text 9 UDP/TLS/RTP/SAVPF 98\r\nc=IN IP4 0.0.0.0\r\na=mid:7\r\n"
                            "a=sendrecv\r\na=rtpmap:98 t140/1000\r\n";
  MediaStart start;
  start.offerSdp = QString::fromStdString(offer);
  start.nick = "me7";
  start.bindAddress = "127.0.0.1";
  start.opusPayload = 111;
  start.vp8Payload = 100;
  start.sendVideo = start.sendAudio = true;
  const Description parsed(offer, Description::Type::Offer);
  // If the parser dropped the added section, the checks on the answer would prove nothing.
  ASSERT_NE(parsed.mediaByMid("7"), nullptr);
  start.audioCodecs = media::codecMapOf(*parsed.mediaByMid("0"));
  start.videoCodecs = media::codecMapOf(*parsed.mediaByMid("1"));
  QString answer;
  MediaCallbacks cb;
  cb.answer = [&](const QString& sdp) { answer = sdp; };
  BridgeMedia media;
  media.start(start, cb);
  // The answer is never given to the bridge, so no connection comes about; only its text is
  // judged.
  ASSERT_TRUE(brv::test::waitFor([&] { return !answer.isEmpty(); }, 30000));
  const Description ans(answer.toStdString(), Description::Type::Answer);
  // An SDP answer needs a section for each one offered, in the same order. The refused section
  // therefore has to be present and marked as removed; leaving it out would be wrong.
  ASSERT_NE(ans.mediaByMid("7"), nullptr) << answer.toStdString();
  EXPECT_TRUE(ans.mediaByMid("7")->isRemoved()) << answer.toStdString();
  ASSERT_NE(ans.mediaByMid("1"), nullptr);
  EXPECT_FALSE(ans.mediaByMid("1")->isRemoved());
  EXPECT_TRUE(ans.mediaByMid("1")->hasSSRC(media.videoSsrc()));
  EXPECT_FALSE(ans.mediaByMid("0")->isRemoved());
  media.close();
}

TEST(JitsiBridgeMedia, StatisticsWithoutASession) {
  Jitsi session(Jitsi::Events{});
  const nlohmann::json s = session.statsJson();
  // Compares the whole text, which is stable because the JSON library sorts object keys. A field
  // added to the idle statistics has to be added here too. There is no send entry before a sender
  // exists.
  EXPECT_EQ(s.dump(), R"({"audio":[],"endpoint":"","packets":0,"state":"idle","unknown":0,"video":[]})");
  // Without a sender the return path drops its input.
  media::SendPicture p = grey(64, 64, 10);
  session.pushVideo(p);
  session.pushAudio(nullptr, 0);
}

}  // namespace
}  // namespace brv::jitsi
