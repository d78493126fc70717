// The Zoom service against the stand-in plug-in process: the join, the
// participant's pictures and sound on the input, the restarts and the link's
// refusals.
#include <QDateTime>

#include "app/credentials/credential_store.h"
#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "engine/switching/automation.h"
#include "meetings/zoom/account.h"
#include "meetings/zoom/zoom_source.h"
#include "tone_check.h"
#include "web_standin.h"
#include "zoom_fixture.h"

namespace brv::zoom::test {
namespace {

class ZoomService : public ZoomFixture {};

// The plug-in's 440 Hz tone (a peak of 8000 of 32768) as the input gives it
// to the mixer, on both channels: half a second written after the ring was
// emptied, read here as the mixer would.
void expectTheTone(ZoomSource& source, const std::string& what) {
  std::shared_ptr<AudioRing> ring = source.audioRing.load();
  ASSERT_TRUE(ring);
  ASSERT_EQ(ring->channels(), 2);
  // Sound queued earlier may be cut or stale, so the measurement starts from an empty ring.
  ring->drop(ring->capacity());
  // 24000 frames are half a second at 48 kHz. The cap keeps the wait below from asking for more
  // than a smaller ring can hold.
  const std::size_t wanted = std::min<std::size_t>(24000, ring->capacity() - 1);
  ASSERT_TRUE(brv::test::waitFor([&] { return ring->queued() >= wanted; }, 30000)) << what;
  // The ring counts frames and the vector counts floats, two per frame. It is cut to what was
  // really read, so that trailing zeros do not spoil the tone's level.
  std::vector<float> sound(2 * wanted);
  sound.resize(2 * ring->read(sound.data(), wanted));
  brv::test::expectTone(sound, 440, 8000.0 / 32768, what);
}

std::uint32_t frameNumber(const VideoFrame& frame) {
  std::uint32_t n = 0;
  std::memcpy(&n, frame.data[0], 4);
  return n;
}

// The delay is 2 seconds times the count of starts so far plus one, up to 10 seconds: n = 3 gives
// 8000 ms, and both n = 4 and n = 5 give 10000 ms. The two values tried with the flag set are the
// same as without it.
TEST(ZoomBackoff, DelaysTable) {
  const int expected[] = {2000, 4000, 6000, 8000, 10000, 10000};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(restartDelayMs(n, false), expected[n]) << n;
  EXPECT_EQ(restartDelayMs(0, true), 2000);
  EXPECT_EQ(restartDelayMs(3, true), 8000);
}

// Follows one meeting from the join to leaving it. The source is made before the connection, so
// that its feed is there when the first pictures arrive.
TEST_F(ZoomService, JoinsTheSimulatedMeetingAndDeliversPicturesInOrder) {
  addZoomInput("z1", {{"resolution", "90P"}});
  start();
  ZoomSource source(*Store::get().input("z1"));
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return status().state == "connected" && status().permission; }))
      << status().text;
  ASSERT_TRUE(waitFor([] { return participantOf("z1").name == "Alice"; }));
  // The passcode went to the plug-in, the number as digits.
  const auto joins = received("join");
  ASSERT_FALSE(joins.empty());
  EXPECT_EQ(joins[0]["meeting"], "123456789");
  EXPECT_EQ(joins[0]["password"], "pw");
  EXPECT_FALSE(received("sound").empty());
  // The feed keeps just the latest picture, so this polling misses some. The test therefore asks
  // for rising numbers, not for a row without gaps, and ends by the count of delivered pictures.
  std::vector<std::uint32_t> seen;
  ASSERT_TRUE(waitFor(
      [&] {
        std::shared_ptr<const VideoFrame> latest;
        {
          // Pictures are put into the feed while this runs. The lock is held just long enough to
          // copy the pointer, which then keeps the picture alive.
          std::lock_guard lock(source.feed->mutex);
          latest = source.feed->latest;
        }
        if (latest && latest->format == PixFmt::I420 &&
            (seen.empty() || seen.back() != frameNumber(*latest)))
          seen.push_back(frameNumber(*latest));
        return delivery::frames("z1") >= 100;
      },
      60000));
  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_TRUE(waitFor([] { return delivery::audioFrames("z1") >= 48000; }));
  expectTheTone(source, "the participant's sound");
  // The ring was announced, mapped, and its name is gone from the system.
  const auto shm = received("shm");
  ASSERT_FALSE(shm.empty());
  EXPECT_TRUE(waitFor([&] {
    // On Linux a shared memory name appears as a file in /dev/shm. It has to vanish once both ends
    // have mapped the ring, so that a crash later leaves nothing behind.
    return !QFile::exists("/dev/shm" + QString::fromStdString(shm[0]["name"].get<std::string>()));
  }));
  // The chat, languages and the automatic title followed the meeting.
  EXPECT_TRUE(waitFor([] { return Store::get().input("z1")->title == "Alice"; }));
  EXPECT_EQ(languages(), (std::vector<std::string>{"English", "German"}));
  bool hello = false;
  for (const ChatLine& line : chat()) hello |= line.text == "hello from the fake meeting";
  EXPECT_TRUE(hello);

  // Leaving keeps the plug-in; the input shows the end.
  leaveMeeting();
  EXPECT_EQ(status().state, "idle");
  EXPECT_EQ(status().error, "Disconnected");
  // The stopped streams are still reported to the plug-in, which shows that its process outlives
  // the meeting.
  EXPECT_TRUE(waitFor([&] { return !received("unsub").empty() && !received("unaudio").empty(); }));
}

// The plug-in ends right after each start, so each round arms one more restart. The service
// records the delays in armedDelays_, and five rounds take them up to the longest one.
TEST_F(ZoomService, APluginThatEndsAtOnceIsRestartedWithGrowingDelays) {
  addZoomInput("z1");
  start("exit-at-once");
  connectMeeting();
  Service* s = service();
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(waitFor([&] { return int(s->armedDelays_.size()) == round + 1; })) << round;
    EXPECT_EQ(status().state, "reconnecting");
    EXPECT_EQ(status().plugin, "error: the Zoom plug-in stopped (exit 1)");
    s->startTimer_.start(0);  // the test does not wait for the delay itself
  }
  EXPECT_EQ(s->armedDelays_, (std::vector<int>{2000, 4000, 6000, 8000, 10000}));
  // Leaving during the back-off drops the pending restart.
  leaveMeeting();
  // The last round set the timer to fire at once, so a restart was still pending when the meeting
  // was left. If leaving did not stop the timer, the plug-in would start again for a meeting no
  // longer wanted.
  EXPECT_FALSE(s->startTimer_.isActive());
  EXPECT_EQ(status().text, "Disconnected");
}

// A frame of length zero or of a huge length closes the link, and the service treats that like a
// plug-in that stopped: it reconnects after a delay. Only the plug-in's status text tells the two
// apart.
TEST_F(ZoomService, BrokenFramesEndTheLinkAndTheServiceStartsAgain) {
  for (const char* words : {"zero-length", "huge-length"}) {
    SCOPED_TRACE(words);
    addZoomInput("z1");
    start(words);
    connectMeeting();
    ASSERT_TRUE(waitFor([] { return service()->armedDelays_.size() == 1; }));
    EXPECT_EQ(status().plugin, "error: the Zoom plug-in closed the connection");
    EXPECT_EQ(status().state, "reconnecting");
    shutdownService();
    // The production is emptied so that the next pass can add its own z1.
    Store::get().production = ProductionState();
  }
}

// A bad notice costs only itself: pictures keep coming, and the empty list of delays shows that
// the link was not dropped and made again on the way.
TEST_F(ZoomService, BadNoticesAreDroppedAndPicturesGoOn) {
  addZoomInput("z1", {{"resolution", "90P"}});
  start("bad-notices");
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return delivery::frames("z1") >= 40; }, 60000));
  EXPECT_EQ(status().state, "connected");
  EXPECT_TRUE(service()->armedDelays_.empty());
}

// The service takes the link from the process it started and from no other. That it still connects
// shows that the refused stranger did not use up the wait for the real plug-in.
TEST_F(ZoomService, AProcessThatIsNotTheChildIsRefused) {
  addZoomInput("z1");
  start("stranger");
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return status().state == "connected"; })) << status().text;
  bool refused = false;
  // Collects the transcript for the failure message, since the refusal is seen on the plug-in's
  // side and not in the service's status.
  std::string lines;
  for (const auto& line : transcript()) {
    lines += line.dump() + "\n";
    if (line.value("ev", "") == "stranger") refused = line.value("refused", false);
  }
  EXPECT_TRUE(refused) << lines;
}

// Neither end arms a restart, unlike a crash. They differ in the state: another protocol leaves
// the service idle, a refused authorisation leaves it failed.
TEST_F(ZoomService, GreetingsAndAuthorisationThatEndTheAttempt) {
  struct Case {
    const char* words;
    const char* state;
    const char* error;
  } cases[] = {
      {"proto2", "idle", "the Zoom plug-in speaks another protocol: update it"},
      {"auth-fail", "failed", "Zoom SDK authorisation failed: JWT refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    addZoomInput("z1");
    start(c.words);
    connectMeeting();
    ASSERT_TRUE(waitFor([&] { return status().state == c.state; })) << status().text;
    EXPECT_EQ(status().error, c.error);
    EXPECT_TRUE(service()->armedDelays_.empty()) << "no restart";
    shutdownService();
    Store::get().production = ProductionState();
  }
}

// The tone check asks for two channels and 440 Hz. Sound passed on without resampling would play
// at 440 * 48000 / 44100, about 479 Hz, and fail it.
TEST_F(ZoomService, SoundAt44kMonoReachesTheInputAs48kStereo) {
  addZoomInput("z1");
  start("audio44k");
  ZoomSource source(*Store::get().input("z1"));
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return delivery::audioFrames("z1") >= 48000; }, 60000));
  expectTheTone(source, "the 44.1 kHz mono sound at 48 kHz");
}

// Three outcomes of the query are told apart: a plug-in that answers has its version, one that
// answers with garbage counts as installed without a version, and one that never answers counts as
// not installed.
TEST_F(ZoomService, CapabilityQueryFaultsAndAPluginThatIgnoresQuit) {
  struct Case {
    const char* words;
    bool installed;
    const char* version;
  } cases[] = {{"", true, "1.2.0"},
               {"caps-garbage", true, ""},
               // Given no processor for longer than a hung one is waited for.
               {"caps-stopped", true, "1.2.0"},
               {"caps-hang", false, ""}};
  for (const Case& c : cases) {
    // The variable is set before the reset because the plug-in is queried at the next call of
    // pluginCaps().
    qputenv("BRV_FAKE_ZOOM", c.words);
    resetPluginCaps();
    const PluginCaps caps = pluginCaps();
    EXPECT_EQ(caps.installed, c.installed) << c.words;
    EXPECT_EQ(caps.plugin, c.version) << c.words;
  }
  // A query that gave no answer is not the answer for the rest of the run.
  qputenv("BRV_FAKE_ZOOM", "");
  // There is no reset before this call on purpose: the hang just before must not have been cached.
  EXPECT_TRUE(pluginCaps().installed) << "asked again";
  addZoomInput("z1");
  start("ignore-quit");
  resetPluginCaps();
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return status().state == "connected"; })) << status().text;
  // Noted now, because the process object may be gone after the stop.
  const qint64 pid = service()->process_->processId();
  stopPluginProcess();
  // A process that has ended but is not yet collected still has its entry in /proc, with an empty
  // command line. So the entry counts as a running process only if there is text in it.
  EXPECT_FALSE(QFile::exists(QString("/proc/%1/cmdline").arg(pid)) &&
               !brv::test::readFile(QString("/proc/%1/cmdline").arg(pid)).isEmpty())
      << "killed after the grace time";
  EXPECT_EQ(status().state, "connected") << "the wanted meeting stays";
}

TEST_F(ZoomService, TheActiveSpeakerFiresTheTriggersOfItsInput) {
  addZoomInput("z1");
  addZoomInput("z2", {{"participant", "Nobody"}});
  start();
  auto& automation = switching::automation();
  // The automation is shared by the whole process, and the replacement writes to a local vector.
  // The old function has to be put back at the end, or a later trigger would write to a vector
  // that is gone.
  const auto saved = automation.fireTrigger;
  std::vector<std::string> fired;
  automation.fireTrigger = [&](Engine&, const std::string& key, const std::string& event) {
    fired.push_back(key + ":" + event);
  };
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return participantOf("z1").name == "Alice"; }));
  Service* s = service();
  // The plug-in names Alice as the speaker when the meeting starts; again
  // after a pause, then Brivane itself.
  ASSERT_TRUE(waitFor([&] { return !fired.empty(); }));
  // z2 follows a participant who is not there, so Alice speaking fires z1 alone.
  EXPECT_EQ(fired, (std::vector<std::string>{"z1:OnZoomActiveSpeaker"}));
  fired.clear();
  // The empty list ends Alice's turn first, so that naming her again counts as a new speaker and
  // fires once more.
  s->handleMessage({{"t", "speaker"}, {"ids", nlohmann::json::array()}}, s->generation_);
  s->handleMessage({{"t", "speaker"}, {"ids", {16778240}}}, s->generation_);
  EXPECT_EQ(fired, (std::vector<std::string>{"z1:OnZoomActiveSpeaker"}));
  fired.clear();
  s->handleMessage({{"t", "speaker"}, {"ids", {16779264}}}, s->generation_);
  // When Brivane itself speaks, the event has another name and goes to both inputs, whomever they
  // follow.
  EXPECT_EQ(fired,
            (std::vector<std::string>{"z1:OnZoomActiveSpeakerSelf", "z2:OnZoomActiveSpeakerSelf"}));
  EXPECT_TRUE(participants()[0].talking);
  // A message of an earlier plug-in start is not handled.
  fired.clear();
  // Each message comes with the number of the plug-in start it belongs to. Without that check a
  // late message of a process that has ended would change the state of the next one.
  s->handleMessage({{"t", "speaker"}, {"ids", {16778240}}}, s->generation_ - 1);
  EXPECT_TRUE(fired.empty());
  automation.fireTrigger = saved;
}

// The file exists but cannot be run. A failed start takes the same way as a crash: an error in the
// plug-in's status and a restart after a delay.
TEST_F(ZoomService, APluginThatCannotStartIsLost) {
  const QString path = dir_.filePath("not-executable");
  ASSERT_TRUE(brv::test::writeFile(path, "#!/bin/sh\n"));
  qputenv("BRV_ZOOM_PLUGIN", path.toLocal8Bit());
  resetPluginCaps();
  addZoomInput("z1");
  start();
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return !service()->armedDelays_.empty(); }));
  EXPECT_EQ(status().plugin, "error: the Zoom plug-in did not start");
  EXPECT_EQ(status().state, "reconnecting");
}

TEST_F(ZoomService, TheAskedReturnSizeIsEvenAndAtMost1080p) {
  start();
  Service* s = service();
  // Sizes are cut to 1920 x 1080 and rounded down to even numbers: 1919 x 1081 gives 1918 x 1080.
  // A size with a zero is ignored, so the second case expects the values of the first, and the
  // order of the cases matters.
  struct Case {
    int w, h, expectW, expectH;
  } cases[] = {{1919, 1081, 1918, 1080},
               {0, 720, 1918, 1080},
               {3840, 2160, 1920, 1080},
               {641, 361, 640, 360}};
  for (const Case& c : cases) {
    s->handleMessage({{"t", "retsize"}, {"w", c.w}, {"h", c.h}}, s->generation_);
    EXPECT_EQ(s->returnW_, c.expectW) << c.w;
    EXPECT_EQ(s->returnH_, c.expectH) << c.h;
  }
  // "need" for a stream no input shows, or for too much, makes no ring.
  const int serial = s->shmSerial_;
  s->handleMessage({{"t", "need"}, {"stream", 5}, {"bytes", 1000}}, s->generation_);
  s->handleMessage({{"t", "need"}, {"stream", 0}, {"bytes", 1000}}, s->generation_);
  EXPECT_EQ(s->shmSerial_, serial);
}

// Feeds the messages in by hand, without a meeting, and compares the notes they leave in the chat,
// in order.
TEST_F(ZoomService, MeetingMessagesLeaveTheirNotes) {
  addZoomInput("z1");
  start();
  Service* s = service();
  // Read anew for each message, so that a message is not dropped as an old one if the number
  // changes on the way.
  const auto g = [s] { return s->generation_.load(); };
  // A note of the service itself has no sender, which sets it apart from the lines people wrote.
  auto notes = [] {
    std::vector<std::string> out;
    for (const ChatLine& line : chat())
      if (line.from.empty()) out.push_back(line.text);
    return out;
  };
  const nlohmann::json alice = {{"id", 1}, {"name", "Alice"}};
  const nlohmann::json bob = {{"id", 2}, {"name", "Bob"}, {"video", true}};
  const nlohmann::json me = {{"id", 3}, {"name", "Brivane"}, {"me", true}, {"muted", false}};
  // The first list leaves no notes, since those people were there already. The later ones are
  // compared with the list before: Bob is new in the second, and Alice and Bob are both missing
  // from the third.
  s->handleMessage({{"t", "users"}, {"list", {alice, me}}}, g());
  s->handleMessage({{"t", "users"}, {"list", {alice, bob, me}}}, g());
  s->handleMessage({{"t", "users"}, {"list", {me}}}, g());
  EXPECT_FALSE(status().mutedSelf);
  EXPECT_TRUE(participants()[0].me);
  s->handleMessage({{"t", "perm"}, {"granted", false}, {"reason", "asked"}}, g());
  // Repeating the same permission state must not leave a second note.
  s->handleMessage({{"t", "perm"}, {"granted", false}, {"reason", "asked"}}, g());
  s->handleMessage({{"t", "perm"}, {"granted", true}}, g());
  // Code 63 has a text of its own, which replaces the error the plug-in sent.
  s->handleMessage(
      {{"t", "state"}, {"state", "failed"}, {"code", 63}, {"error", "we need a Zoom login"}}, g());
  EXPECT_EQ(status().error, "Zoom has not approved Brivane for meetings of other accounts yet");
  s->handleMessage({{"t", "state"}, {"state", "ended"}}, g());
  // The error field of a greeting with the right protocol does not stop the plug-in from being
  // ready.
  s->handleMessage({{"t", "hello"}, {"protocol", 1}, {"sim", true}, {"error", "ignored"}}, g());
  EXPECT_EQ(status().plugin, "ready");
  // An unknown type and a message without a type are passed over: they leave no note and do not
  // throw.
  s->handleMessage({{"t", "nothing"}}, g());
  s->handleMessage({{"x", 1}}, g());
  EXPECT_EQ(
      notes(),
      (std::vector<std::string>{
          "Bob joined", "Alice left", "Bob left", "Brivane asked the host for recording permission",
          "The host gave Brivane recording permission",
          "Cannot join: Zoom has not approved Brivane for meetings of other accounts yet",
          "Disconnected"}));
}

// Three inputs show how the streams are chosen: z1 follows Alice, whose camera is off, z2 an
// absent person with isolated sound, and z3 the same absent person with the mixed sound. Stream 0
// means that there is none.
TEST_F(ZoomService, CardsAndSubscriptionsFollowTheParams) {
  addZoomInput("z1");
  addZoomInput("z2", {{"participant", "Nobody"}});
  addZoomInput("z3", {{"audio", "Mixed"}, {"participant", "Nobody"}});
  start("alice-off");
  connectMeeting();
  ASSERT_TRUE(waitFor([] { return participantOf("z1").name == "Alice"; }));
  Service* s = service();
  ASSERT_TRUE(waitFor([&] { return s->routes_["z1"].cardKey == "0|Alice|Camera off"; }))
      << s->routes_["z1"].cardKey;
  EXPECT_EQ(s->routes_["z1"].videoStream, 0u) << "no picture while the camera is off";
  // Sound does not depend on the camera, so Alice is still heard while the card stands in for her
  // picture.
  EXPECT_NE(s->routes_["z1"].audioStream, 0u);
  EXPECT_EQ(s->routes_["z2"].cardKey, "1||Nobody is not in the meeting");
  EXPECT_EQ(s->routes_["z2"].audioStream, 0u) << "isolated sound needs a participant";
  EXPECT_NE(s->routes_["z3"].audioStream, 0u) << "the mixed sound needs none";
  EXPECT_TRUE(waitFor([&] {
    for (const auto& m : received("audio"))
      if (m["mode"] == "mixed" && m["user"] == 0) return true;
    return false;
  }));
  // Choosing Alice on z2 makes it follow her; a renamed input keeps its title.
  Store::get().updateInput(
      "z2", [](InputState& in) { in.title = "Guest"; }, true);
  selectParticipant("z2", "Alice");
  ASSERT_TRUE(waitFor([] { return participantOf("z2").name == "Alice"; }));
  EXPECT_EQ(Store::get().input("z2")->title, "Guest");
  // Deleting an input ends its streams.
  const std::uint32_t sound = s->routes_["z1"].audioStream;
  Store::get().update([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); }, true);
  ASSERT_TRUE(waitFor([&] {
    for (const auto& m : received("unaudio"))
      if (m["stream"] == sound) return true;
    return false;
  }));
  EXPECT_EQ(s->routes_.count("z1"), 0u);
}

TEST_F(ZoomService, ARealJoinSignsInAndHandsTheCredentialsToThePlugin) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  // Starts signed out and ends signed out: an account left from another test would skip the
  // browser sign-in that is counted below.
  resetAccountForTests();
  WebStandin web({"--pending", "0"});
  // Has to be there before the connection, so that the sign-in page is caught and counted and not
  // opened in a real browser.
  UrlCatcher browser;
  qunsetenv("BRV_ZOOM_SIMULATE");
  InputState& input = addZoomInput("z1");
  (*input.source.params)["meeting"]["simulate"] = false;
  start("sdk");
  connectMeeting();  // signed out: the browser sign-in comes first
  ASSERT_TRUE(waitFor([] { return status().state == "connected"; }, 60000)) << status().text;
  EXPECT_EQ(browser.urls.size(), 1);
  const auto auth = received("auth");
  // One authorisation and one join: the service waits for the sign-in and its tokens, then passes
  // them on once.
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(auth[0]["jwt"], "jwt-123456789-0");
  const auto join = received("join");
  ASSERT_EQ(join.size(), 1u);
  EXPECT_EQ(join[0]["zak"], "zak-1");
  EXPECT_EQ(join[0]["recToken"], "rec-123456789");
  EXPECT_EQ(join[0]["host"], false);
  EXPECT_FALSE(status().sim);
  resetAccountForTests();
}

TEST_F(ZoomService, ConnectingWithoutAMeetingNumberFails) {
  addZoomInput("z1");
  start();
  EXPECT_EQ(status().state, "idle");
  // Without a meeting number.
  MeetingSetup empty;
  saveSetup(empty, false);
  connectMeeting();
  // Checked right after the call, without waiting, since the missing number is found before any
  // plug-in has to answer.
  EXPECT_EQ(status().state, "failed");
  EXPECT_EQ(status().error, "The Zoom meeting is not set up (Zoom Setup)");
}

}  // namespace
}  // namespace brv::zoom::test
