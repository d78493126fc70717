/*
 * Checks how an SRT output slot and the display settings become an output plan, how addresses and
 * open failures are worded, and how the output manager starts, syncs and stops such slots. The
 * plan tests build a slot by hand and read the returned sink, video and audio values, or catch the
 * ApiError a refused slot throws. The last test instead works on the process-wide Outputs and
 * Store objects, whose state carries over between tests. It therefore copes with an earlier sync,
 * and at its end clears the slots and waits for stopping outputs to finish.
 */
#include <gtest/gtest.h>

#include "app/store.h"
#include "outputs/manager/outputs.h"
#include "outputs/srt/srt_ffmpeg.h"
#include "outputs/srt/srt_output_plan.h"
#include "state/api_error.h"
#include "state/vocab/stream_helpers.h"
#include "test_support.h"

using brv::ApiError;
using brv::DisplaySettings;
using brv::OutputSlot;
using brv::Outputs;
using brv::Store;
using brv::out::srtOutputPlan;

namespace {

// The slot is switched on but otherwise keeps its defaults, which several expectations below rely
// on, such as the 200 ms latency. The hardware encoder is off, so no plan here asks for one.
OutputSlot srtSlot(std::string type, std::string host, int port = 9000) {
  OutputSlot s;
  s.srt = true;
  s.srtSettings.type = std::move(type);
  s.srtSettings.hostname = std::move(host);
  s.srtSettings.port = port;
  s.srtSettings.hwEncoder = false;
  return s;
}

// The rate comes first because callers vary it: SD takes its height from it. The size is what a
// slot without a resolution of its own falls back to.
DisplaySettings display(std::string rate, std::string size = "1920x1080") {
  DisplaySettings d;
  d.frameRate = std::move(rate);
  d.outputSize = std::move(size);
  return d;
}

}  // namespace

TEST(SrtOutputPlan, TargetsUrlsAndSizes) {
  // An empty host is fine for a listener and becomes 0.0.0.0. Slot index 0 is shown to people as
  // output 1.
  const auto listener = srtOutputPlan(srtSlot("Listener", ""), 0, "ffmpeg", display("PAL 50p"));
  EXPECT_EQ(listener.sink.target, "srt://0.0.0.0:9000 (Listener)");
  EXPECT_EQ(listener.sink.url, "srt://0.0.0.0:9000?mode=listener&latency=200000&pkt_size=1316");
  EXPECT_EQ(listener.sink.label, "SRT Output 1");
  EXPECT_EQ(listener.sink.maxLatencySeconds, 5);
  EXPECT_FALSE(listener.sink.useSrt);
  EXPECT_EQ(listener.video.width, 1920);

  try {
    // A caller has nobody to call without a host. If no exception comes, FAIL() ends the test
    // here.
    srtOutputPlan(srtSlot("Caller", ""), 2, "ffmpeg", display("PAL 50p"));
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), brv::out::kSrtNoAddress);
  }

  auto secret = srtSlot("Caller", "recv.example", 9100);
  secret.srtSettings.latency = 120;
  secret.srtSettings.passphrase = "pass word/1";
  secret.srtSettings.keyLength = 16;
  secret.srtSettings.streamId = "#!::r=live";
  const auto ff = srtOutputPlan(secret, 1, "ffmpeg", display("PAL 50p"));
  // Query values are percent-encoded: a bare # in the stream id would start the URL's fragment and
  // cut off the rest. The 120 ms latency appears as 120000 microseconds.
  EXPECT_EQ(ff.sink.url,
            "srt://recv.example:9100?mode=caller&latency=120000&pkt_size=1316&passphrase=pass%20word%2F1&pbkeylen=16"
            "&streamid=%23%21%3A%3Ar%3Dlive");
  EXPECT_EQ(ff.sink.target, "srt://recv.example:9100 (Caller)");
  // With libsrt the settings travel in sink.srt, not in the URL: the pass phrase stays unencoded
  // and the latency stays in milliseconds. The mode must be lower case, because Connection takes a
  // capitalised "Listener" for a caller.
  const auto own = srtOutputPlan(secret, 1, "libsrt", display("PAL 50p"));
  EXPECT_TRUE(own.sink.useSrt);
  EXPECT_EQ(own.sink.url, own.sink.target);
  EXPECT_EQ(own.sink.srt.passphrase, "pass word/1");
  EXPECT_EQ(own.sink.srt.latencyMs, 120);
  EXPECT_EQ(own.sink.srt.mode, "caller");

  // SRT takes a pass phrase of 10 to 79 bytes, or none.
  for (const auto& [length, taken] : std::vector<std::pair<std::size_t, bool>>{
           {0, true}, {3, false}, {9, false}, {10, true}, {79, true}, {80, false}}) {
    secret.srtSettings.passphrase = std::string(length, 'p');
    // An empty refusal text means the phrase is accepted. The planner must agree with this check
    // at both edges of the range.
    EXPECT_EQ(brv::srtPassphraseRefusal(secret.srtSettings.passphrase).empty(), taken) << length;
    bool planned = true;
    try {
      srtOutputPlan(secret, 1, "libsrt", display("PAL 50p"));
    } catch (const ApiError&) {
      planned = false;
    }
    EXPECT_EQ(planned, taken) << length;
  }
  // The loop left an 80-byte phrase, which would throw ApiError by itself and hide whether the
  // host is checked.
  secret.srtSettings.passphrase.clear();
  secret.srtSettings.hostname = "recv example";
  EXPECT_THROW(srtOutputPlan(secret, 1, "ffmpeg", display("PAL 50p")), ApiError)
      << "a host with a blank";

  struct Size {
    std::string resolution, rate;
    int w, h;
  } sizes[] = {{"SD", "NTSC 29.97p", 720, 480}, {"SD", "PAL 25p", 720, 576}, {"SD", "PAL 50p", 720, 576},
               {"HD720", "PAL 50p", 1280, 720}, {"HD1080", "PAL 50p", 1920, 1080}, {"Default", "PAL 50p", 1920, 1080}};
  // Only SD depends on the rate: 480 lines for NTSC, 576 for PAL. "Default" takes the display's
  // 1920x1080.
  for (const auto& s : sizes) {
    auto slot = srtSlot("Listener", "");
    slot.resolution = s.resolution;
    const auto p = srtOutputPlan(slot, 0, "ffmpeg", display(s.rate));
    EXPECT_EQ(p.video.width, s.w) << s.resolution << " " << s.rate;
    EXPECT_EQ(p.video.height, s.h) << s.resolution << " " << s.rate;
  }
}

// FFmpeg's SRT takes its latency in microseconds from the URL; below the
// floor of the program's own SRT connection it is raised to 20 ms, on both
// the slots' URLs and the streams' own SRT addresses.
TEST(SrtOutputPlan, ALatencyBelowTheFloorReachesFfmpegAsTwentyMilliseconds) {
  for (const auto& [ms, query] :
       std::vector<std::pair<int, std::string>>{{-5, "latency=20000"},
                                                {0, "latency=20000"},
                                                {10, "latency=20000"},
                                                {19, "latency=20000"},
                                                {20, "latency=20000"},
                                                {120, "latency=120000"}}) {
    OutputSlot slot = srtSlot("Caller", "127.0.0.1");
    slot.srtSettings.latency = ms;
    const auto plan = srtOutputPlan(slot, 0, "ffmpeg", display("PAL 50p"));
    EXPECT_EQ(plan.sink.url, "srt://127.0.0.1:9000?mode=caller&" + query + "&pkt_size=1316") << ms;
    // The libsrt plan carries the value unraised, so 10 stays 10 here; Connection::open applies
    // the floor when it sets the socket option.
    EXPECT_EQ(srtOutputPlan(slot, 0, "libsrt", display("PAL 50p")).sink.srt.latencyMs, ms) << ms;
  }
  using brv::srt::withLatencyFloor;
  // Only a numeric parameter named exactly latency is raised, in place: rcvlatency, the fragment
  // and the other parameters stay, "fast" is left alone, and a missing latency is not added.
  for (const auto& [url, floored] : std::vector<std::pair<std::string, std::string>>{
           {"srt://h:9?latency=10000", "srt://h:9?latency=20000"},
           {"srt://h:9?mode=caller&latency=0&streamid=a=b",
            "srt://h:9?mode=caller&latency=20000&streamid=a=b"},
           {"srt://h:9?latency=500000&pkt_size=1316", "srt://h:9?latency=500000&pkt_size=1316"},
           {"srt://h:9?rcvlatency=10&latency=-1#x", "srt://h:9?rcvlatency=10&latency=20000#x"},
           {"srt://h:9?latency=fast", "srt://h:9?latency=fast"},
           {"srt://h:9", "srt://h:9"}})
    EXPECT_EQ(withLatencyFloor(url), floored) << url;
}

// A failed open through FFmpeg is told as the program's own SRT connection
// tells it, with the SRT library's reason where FFmpeg logged one.
TEST(SrtOutputPlan, FfmpegOpenFailuresReadAsTheProgramsOwn) {
  using brv::srt::openFailure;
  // The mode in the URL picks the wording. The second argument is the logged reason; when it is
  // empty, the third, FFmpeg's general error, is told instead.
  EXPECT_EQ(openFailure("srt://10.0.0.9:9000?mode=caller&latency=20000", "", "Input/output error"),
            "SRT connection to 10.0.0.9:9000 failed: Input/output error");
  EXPECT_EQ(
      openFailure("srt://10.0.0.9:9000?mode=caller",
                  "Connection setup failure: connection timed out", "Input/output error"),
      "SRT connection to 10.0.0.9:9000 failed: Connection setup failure: connection timed out");
  EXPECT_EQ(openFailure("srt://0.0.0.0:9000?mode=listener",
                        "Connection setup failure: unable to create/configure SRT socket",
                        "Cannot assign requested address"),
            "SRT bind failed: Connection setup failure: unable to create/configure SRT socket");
  EXPECT_EQ(openFailure("srt://h:9000?mode=rendezvous", "", "Input/output error"),
            "SRT rendezvous failed: Input/output error");
  // A failed name lookup replaces the whole message, and names the host without its port.
  EXPECT_EQ(openFailure("srt://no.such.host:9000?mode=caller",
                        "Failed to resolve hostname no.such.host: Name or service not known",
                        "Input/output error"),
            "Unable to resolve no.such.host");
}

TEST(SrtOutputPlan, QualityKeyframeAndAudio) {
  auto slot = srtSlot("Listener", "");
  // A named quality overrides the codec and bitrate fields, so H264 and 9000 must not show up in
  // the plan.
  slot.srtSettings.quality = "HEVC 4mbps AAC 128kbps";
  slot.srtSettings.codec = "H264";
  slot.srtSettings.bitrate = 9000;
  slot.srtSettings.keyframe = 0;
  slot.boost20db = true;
  slot.audioChannels = "";
  auto p = srtOutputPlan(slot, 0, "ffmpeg", display("PAL 50p"));
  EXPECT_EQ(p.video.codec, "hevc");
  EXPECT_EQ(p.video.bitrateKbps, 4000);
  EXPECT_EQ(p.audio.bitrateKbps, 128);
  EXPECT_EQ(p.video.profile, "main");
  EXPECT_EQ(p.video.keyframeSeconds, 2);
  // A boost of 20 dB is an amplitude factor of 10^(20/20) = 10.
  EXPECT_EQ(p.audio.gain, 10.0f);
  EXPECT_EQ(p.tap, "Master");
  EXPECT_EQ(p.audio.layout, 1);
  slot.srtSettings.quality = "custom";
  // "custom" brings the slot's own codec and bitrate back into use, with 50 raised to the minimum
  // of 100 kbps. The three letters of "MAB" give six channels.
  slot.srtSettings.bitrate = 50;
  slot.audioChannels = "MAB";
  p = srtOutputPlan(slot, 0, "ffmpeg", display("PAL 50p"));
  EXPECT_EQ(p.video.bitrateKbps, 100);
  EXPECT_EQ(p.video.codec, "h264");
  EXPECT_EQ(p.audio.channels, 6);
  EXPECT_EQ(p.audio.layout, 0);
}

TEST(SrtOutputs, SyncRestartsOnlyTheChangedSlot) {
  auto& o = Outputs::get();
  auto& slots = Store::get().settings.outputs.slots;
  slots.assign(9, OutputSlot{});
  for (int i = 0; i < 9; ++i) slots[static_cast<size_t>(i)] = srtSlot("Listener", "127.0.0.1", 47100 + i);
  slots[1].srt = false;
  slots[1].srtSettings.enabled = false;
  slots[2] = srtSlot("Caller", "");  // no address: logged, others go on
  // Run with the whole binary in one process, the manager may have synced
  // in an earlier test: then this sync restarts what changed, and those
  // outputs are stopped so the rest reads the same either way.
  const bool first = !o.srtSettingsNoted();
  o.syncSrt();
  if (first) {
    EXPECT_TRUE(o.entriesOf("srt").empty()) << "the first sync only notes the settings";
  } else {
    o.stopSrt(std::nullopt);
    EXPECT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }, 60000));
  }

  // Without a slot number, a slot that cannot start is logged and skipped. Of nine slots, 1 is
  // off, 2 has no address and 8 is past the last usable one, which leaves six.
  o.startSrt(std::nullopt);
  auto running = o.entriesOf("srt");
  ASSERT_EQ(running.size(), 6u);  // slots 0, 3-7; the ninth slot never
  const auto& log = o.log();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) {
                           return l.find("SRT Output 3: no address to call") != std::string::npos;
                         }),
            log.end());
  EXPECT_EQ(running[0]->target, "srt://127.0.0.1:47100 (Listener)");
  EXPECT_EQ(running[0]->viewName, "Output 1");
  EXPECT_NO_THROW(o.startSrt(3));  // runs: nothing happens
  EXPECT_EQ(o.entriesOf("srt").size(), 6u);

  const std::string id0 = running[0]->id, id3 = running[1]->id;
  slots[0].source = "Preview";  // not part of the signature
  slots[3].srtSettings.latency = 300;
  slots[4].srtSettings.enabled = false;
  slots[4].srt = false;
  // Slot 3 restarts for its new latency and slot 4 stops, so six become five. Slot 0 keeps its id,
  // which shows it was not restarted.
  o.syncSrt();
  running = o.entriesOf("srt");
  ASSERT_EQ(running.size(), 5u);
  EXPECT_EQ(running[0]->id, id0);
  EXPECT_TRUE(o.active("srt", 3));
  EXPECT_NE(o.entriesOf("srt")[4]->id, id3);
  EXPECT_FALSE(o.active("srt", 4));
  EXPECT_TRUE(Store::get().production.outputStatus.srt[3]);

  o.stopSrt(std::nullopt);
  EXPECT_TRUE(o.entriesOf("srt").empty());
  slots.clear();
  try {
    o.startSrt(std::nullopt);
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "No SRT output is enabled (Settings ▸ Outputs / NDI / OMT / SRT)");
  }
  // Stopped outputs leave entriesOf() at once but finish in the background, so the test waits for
  // them before the next one uses the manager.
  EXPECT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }, 60000));
}
