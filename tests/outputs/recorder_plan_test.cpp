/*
 * Checks the step from recorder settings to the data a recording starts with. In the first test
 * each case edits a fresh pair of settings, recorderPlan turns them into codecs, container and
 * muxer options, and recorderStart adds the name, size, sink and log lines. The other two tests
 * build plans by a shorter way, from an FFMPEG preset name and from the settings of a single
 * input. They compare plain values, so a failure points at a mapping rule and not at an encoder.
 */
#include <gtest/gtest.h>

#include <functional>

#include "outputs/record/recorder_plan.h"
#include "state/settings_recording.h"

using namespace brv;

TEST(RecorderPlans, Routes) {
  // The set function runs before the plan is made. The check function gets both results, because a
  // rule may show in the plan, in the start data or in both.
  struct Case {
    const char* name;
    std::function<void(RecorderSettings&, PlanSettings&)> set;
    std::function<void(const RecorderPlan&, const RecorderStart&)> check;
  };
  const Case cases[] = {
      {"default MP4",
       [](RecorderSettings&, PlanSettings&) {},
       [](const RecorderPlan& p, const RecorderStart& s) {
         EXPECT_EQ(p.video.codec, "h264");
         EXPECT_EQ(p.video.profile, "baseline");
         EXPECT_EQ(p.video.bitrateKbps, 8000);
         EXPECT_EQ(p.audioCodec, "aac");
         EXPECT_EQ(p.audioBitrate, 384);
         EXPECT_EQ(p.container, "mp4");
         // Fragments while recording; the index moves to the front at the stop.
         EXPECT_EQ(p.muxerOptions.at("movflags"), "+frag_keyframe+empty_moov+default_base_moof");
         // The flag has to reach the sink as well as the plan, which is why the next line checks
         // it again.
         EXPECT_TRUE(p.indexFirstAtClose);
         EXPECT_TRUE(s.sink.indexFirstAtClose);
         EXPECT_EQ(s.resolution, "1920x1080");
         EXPECT_EQ(s.kind, "record");
         EXPECT_EQ(s.name, "Recording");
         EXPECT_EQ(s.codec, "H264Baseline");
         EXPECT_EQ(s.file, "/rec/x.mp4");
         EXPECT_EQ(s.log, std::vector<std::string>{"Recording to /rec/x.mp4"});
       }},
      {"fault-tolerant HEVC, zero rates",
       [](RecorderSettings& r, PlanSettings&) {
         r.profile = "HEVCMain";
         r.faultTolerant = true;
         // Zero means "use a fallback", not "no data". For video that gives 8000 kbps, as in the
         // default case, but for sound it gives 192, while the untouched default is 384.
         r.bitRateMbps = 0;
         r.audioBitrate = 0;
       },
       [](const RecorderPlan& p, const RecorderStart&) {
         EXPECT_EQ(p.video.codec, "hevc");
         EXPECT_EQ(p.video.profile, "main");
         EXPECT_EQ(p.video.bitrateKbps, 8000);
         EXPECT_EQ(p.audioBitrate, 192);
         EXPECT_EQ(p.muxerOptions.at("movflags"), "+frag_keyframe+empty_moov+default_base_moof");
         EXPECT_EQ(p.muxerOptions.at("frag_duration"), "100000");
         EXPECT_TRUE(p.video.holdFewFrames);
         // A fault-tolerant file stays in fragments after the stop, so the index must not be moved
         // as it is for the plain MP4.
         EXPECT_FALSE(p.indexFirstAtClose);
       }},
      {"AVI YUV",
       [](RecorderSettings& r, PlanSettings&) {
         r.format = "AVI";
         r.aviCodec = "YUV 4:2:2 Uncompressed";
       },
       [](const RecorderPlan& p, const RecorderStart& s) {
         EXPECT_EQ(p.video.codec, "rawvideo");
         EXPECT_EQ(p.container, "avi");
         EXPECT_EQ(p.extension, "avi");
         EXPECT_EQ(p.audioCodec, "pcm_s16le");
         // PCM sound has no encoder bit rate to choose, so the plan carries 0 whatever the
         // settings hold.
         EXPECT_EQ(p.audioBitrate, 0);
         EXPECT_EQ(s.codec, "YUV 4:2:2 Uncompressed");
       }},
      {"AVI YUV in MKV, float sound",
       [](RecorderSettings& r, PlanSettings& ps) {
         r.format = "AVI";
         r.aviCodec = "YUV 4:2:2 Uncompressed";
         // This picks the container and extension while the format stays AVI. The sound's sample
         // type comes from the other settings object, through the text "32 Bit Float".
         r.aviFormat = "MKV";
         ps.audioBitRate = "32 Bit Float";
       },
       [](const RecorderPlan& p, const RecorderStart&) {
         EXPECT_EQ(p.container, "matroska");
         EXPECT_EQ(p.extension, "mkv");
         EXPECT_EQ(p.audioCodec, "pcm_f32le");
       }},
      {"DV at 50i",
       [](RecorderSettings& r, PlanSettings& ps) {
         r.format = "AVI";
         r.aviCodec = "DV";
         // An empty frame rate means the production's rate. The loop below sets PAL 50p first, so
         // it must be blanked here for PAL 50i to take effect.
         r.frameRate = "";
         ps.productionRate = "PAL 50i";
       },
       [](const RecorderPlan& p, const RecorderStart& s) {
         EXPECT_EQ(p.video.codec, "dvvideo");
         // DV has a fixed picture size for PAL, so the 1920x1080 of the default case gives way to
         // 720x576.
         EXPECT_EQ(s.resolution, "720x576");
         // The "50" of 50i counts fields. Two fields make one frame, so the plan holds 25/1 with
         // the interlaced flag set.
         EXPECT_EQ(p.video.fpsNum, 25);
         EXPECT_EQ(p.video.fpsDen, 1);
         EXPECT_TRUE(p.video.interlaced);
       }},
      {"zAro AVI SQ",
       [](RecorderSettings& r, PlanSettings&) {
         r.format = "zAro AVI";
         r.zaroAviQuality = "SQ";
       },
       [](const RecorderPlan& p, const RecorderStart& s) {
         EXPECT_EQ(p.video.codec, "mjpeg");
         EXPECT_EQ(p.video.quality, 5);
         // The text for display goes through the brand replacement, while the format name in the
         // settings keeps its old spelling for matching.
         EXPECT_EQ(s.codec, "Brivane AVI");
       }},
      {"WMV",
       [](RecorderSettings& r, PlanSettings&) {
         r.format = "WMV";
         r.wmvBitrate = 5000;
         r.wmvAudioCodec = "WMA 9.2 - 256 kbps";
         r.wmvCodec = "WMV2";
       },
       [](const RecorderPlan& p, const RecorderStart&) {
         EXPECT_EQ(p.video.codec, "wmv2");
         // The setting is not in kbps: 5000 ends as 10 in the plan, not as 5000.
         EXPECT_EQ(p.video.bitrateKbps, 10);
         EXPECT_EQ(p.audioCodec, "wmav2");
         // The codec text names 256 kbps but the plan holds 192, so the rate in the name is not
         // handed on unchanged. The next case has no rate in its text and gets 64.
         EXPECT_EQ(p.audioBitrate, 192);
         EXPECT_EQ(p.container, "asf");
         EXPECT_EQ(p.audioLayout, 1);
         // WMV has a frame rate setting of its own. The PAL 50p that the loop gives every case has
         // no effect here.
         EXPECT_EQ(p.video.fpsNum, 30000);  // "wmvFps" 29.97
       }},
      {"WMV audio without the pattern",
       [](RecorderSettings& r, PlanSettings&) {
         r.format = "WMV";
         r.wmvAudioCodec = "something";
       },
       [](const RecorderPlan& p, const RecorderStart&) { EXPECT_EQ(p.audioBitrate, 64); }},
      {"WMV Streaming",
       [](RecorderSettings& r, PlanSettings&) {
         r.format = "WMV Streaming";
         r.httpPort = 8080;
       },
       [](const RecorderPlan&, const RecorderStart& s) {
         EXPECT_EQ(s.sink.target, "http://localhost:8080/");
         EXPECT_EQ(s.sink.url, "http://127.0.0.1:8080/");
         // This option makes FFmpeg's HTTP protocol wait for a client as a server instead of
         // connecting to one.
         EXPECT_EQ(s.sink.ioOptions.at("listen"), "1");
         EXPECT_TRUE(s.sink.network);
         // The loop passes a path to recorderStart in this case too. A served stream must drop it,
         // since a non-empty file would stand for something on disk.
         EXPECT_TRUE(s.file.empty());
       }},
      {"WMV Streaming opened to the LAN",
       [](RecorderSettings& r, PlanSettings&) {
         r.format = "WMV Streaming";
         // The switch changes only the address listened on, from loopback to every interface. The
         // port is not set here, so 8080 is also the default.
         r.httpLan = true;
       },
       [](const RecorderPlan&, const RecorderStart& s) { EXPECT_EQ(s.sink.url, "http://0.0.0.0:8080/"); }},
      {"PAL 50i on a 50p production",
       [](RecorderSettings& r, PlanSettings& ps) {
         r.frameRate = "PAL 50i";
         ps.productionRate = "PAL 50p";
       },
       [](const RecorderPlan& p, const RecorderStart& s) {
         // The recorder's own rate wins over the production's. The difference is allowed but
         // logged as a second line, whereas the default case, with equal rates, expects exactly
         // one line.
         EXPECT_TRUE(p.video.interlaced);
         ASSERT_EQ(s.log.size(), 2u);
         EXPECT_EQ(s.log[1], "Recording at PAL 50i while the production runs at PAL 50p (Recording Settings \u25B8 Frame Rate)");
       }},
      {"interlacing off in the settings",
       [](RecorderSettings& r, PlanSettings& ps) {
         r.frameRate = "PAL 50i";
         // The production-wide switch overrules the recorder: PAL 50i is still chosen, yet the
         // plan is not interlaced.
         ps.interlaced = false;
       },
       [](const RecorderPlan& p, const RecorderStart&) { EXPECT_FALSE(p.video.interlaced); }},
      {"sizes",
       [](RecorderSettings& r, PlanSettings&) { r.size = "721x481"; },
       [](const RecorderPlan&, const RecorderStart& s) { EXPECT_EQ(s.resolution, "720x480"); }},
      {"tiny size",
       [](RecorderSettings& r, PlanSettings&) { r.size = "15x480"; },
       [](const RecorderPlan&, const RecorderStart& s) { EXPECT_EQ(s.resolution, "1920x1080"); }},
      {"empty size takes the production's",
       [](RecorderSettings& r, PlanSettings& ps) {
         r.size = "";
         // 1280x720 differs from the default case's 1920x1080, so the check proves that the size
         // was taken from the production.
         ps.productionSize = "1280x720";
       },
       [](const RecorderPlan&, const RecorderStart& s) { EXPECT_EQ(s.resolution, "1280x720"); }},
      {"empty source, no sound, recorder 2",
       [](RecorderSettings& r, PlanSettings&) {
         r.source = "";
         r.audio = false;
       },
       [](const RecorderPlan&, const RecorderStart& s) {
         EXPECT_EQ(s.source, "Output 1");
         // Sound switched off must show in three places: the enabled flag, an empty tap and the
         // text "None".
         EXPECT_FALSE(s.audio.enabled);
         EXPECT_EQ(s.tap, "");
         EXPECT_EQ(s.audioText, "None");
       }},
      {"memory buffer clamped",
       [](RecorderSettings&, PlanSettings& ps) { ps.memoryBuffer = 500; },
       [](const RecorderPlan& p, const RecorderStart&) { EXPECT_EQ(p.video.queueDepth, 120); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderSettings r;
    // Both rates are set before the case's own changes, so no case gets the mismatch line in its
    // log unless it asks for it.
    r.frameRate = "PAL 50p";
    PlanSettings ps;
    ps.productionRate = "PAL 50p";
    c.set(r, ps);
    const RecorderPlan plan = recorderPlan(r, ps);
    // The extension comes from the plan, so the container chosen there also decides the file name.
    // Recorder indexes start at 0.
    c.check(plan, recorderStart(r, 0, plan, ps, "/rec/x." + plan.extension));
  }
  RecorderSettings r;
  // Index 1 is the second recorder. Only the first goes without a number, as "Recording" in the
  // default case.
  EXPECT_EQ(recorderStart(r, 1, recorderPlan(r, {}), {}, "p").name, "Recording 2");
}

TEST(RecorderPlans, FfmpegPresets) {
  // The first five fields are inputs, the rest results. Rate texts may carry a suffix: "2.5M"
  // gives 2500 kbps, "6000K" and "6000" both give 6000, and "fast" falls back to 8000. A sound
  // rate of "448" is held to 384 for MP2 but kept for AAC. Preset names match by exact case: "mp4
  // x264 aac" is not recognised and ends as MPEG-2 in a transport stream.
  struct Case {
    const char* codec;
    const char* container;
    const char* video;
    const char* audio;
    const char* audioBitRate;
    const char* wantCodec;
    int wantVideo;
    const char* wantAudioCodec;
    int wantAudio;
    const char* wantContainer;
    const char* wantExt;
  } cases[] = {
      {"MPEG-2", "Transport Stream (ts)", "8M", "384k", "", "mpeg2", 8000, "mp2", 384, "mpegts", "ts"},
      {"MPEG-2", "Program Stream (mpg)", "2.5M", "448", "", "mpeg2", 2500, "mp2", 384, "vob", "mpg"},
      {"MP4 x264 AAC", "", "6000K", "448", "", "h264", 6000, "aac", 448, "mp4", "mp4"},
      {"mp4 x264 aac", "", "6000", "192k", "", "mpeg2", 6000, "mp2", 192, "mpegts", "ts"},
      {"MPEG-2", "", "", "", "", "mpeg2", 8000, "mp2", 384, "mpegts", "ts"},
      {"MPEG-2", "", "fast", "-3", "", "mpeg2", 8000, "mp2", 384, "mpegts", "ts"},
      // A K or M value that is not positive gives the default.
      {"MPEG-2", "", "0.4K", "-2M", "", "mpeg2", 8000, "mp2", 384, "mpegts", "ts"},
      {"ProRes", "", "", "", "32 Bit Float", "prores", 1234, "pcm_f32le", 0, "mov", "mov"},
      {"ProRes", "", "", "", "16 Bit PCM", "prores", 1234, "pcm_s16le", 0, "mov", "mov"},
      {"VC-3", "", "", "", "", "dnxhd", 1234, "pcm_s16le", 0, "mxf", "mxf"},
  };
  for (const auto& c : cases) {
    // The first operand must be a std::string, since two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.codec) + " " + c.video + " " + c.audio);
    RecorderPlan p;
    // A marker value. ProRes and VC-3 take no bit rate from the preset texts, so 1234 must survive
    // for them, while the other presets overwrite it.
    p.video.bitrateKbps = 1234;
    applyFfmpegCodec(p, c.codec, c.container, c.video, c.audio, c.audioBitRate);
    EXPECT_EQ(p.video.codec, c.wantCodec);
    EXPECT_EQ(p.video.bitrateKbps, c.wantVideo);
    EXPECT_EQ(p.audioCodec, c.wantAudioCodec);
    EXPECT_EQ(p.audioBitrate, c.wantAudio);
    EXPECT_EQ(p.container, c.wantContainer);
    EXPECT_EQ(p.extension, c.wantExt);
    // A ProRes MOV is cut into fragments by time alone (every picture is a
    // keyframe) and finished in place at the stop.
    const bool prores = std::string(c.codec) == "ProRes";
    // Checked for every row, so VC-3 and the MP4 and MPEG-2 presets must leave the flag off.
    EXPECT_EQ(p.finishInPlaceAtClose, prores);
    if (prores) {
      EXPECT_EQ(p.muxerOptions.at("movflags"), "+empty_moov+default_base_moof");
      // FFmpeg counts this option in microseconds, so a fragment lasts a quarter of a second.
      EXPECT_EQ(p.muxerOptions.at("frag_duration"), "250000");
    }
  }
  // The preset comes from the end of the name where there is one ("Superfast"). The NVENC name has
  // none and gets "veryfast".
  struct Encoder {
    const char* codec;
    const char* preset;
    const char* candidate;
    bool hw;
  } encoders[] = {{"MP4 x264 AAC Superfast", "superfast", "libx264", false},
                  {"MP4 NVENC AAC", "veryfast", "h264_nvenc", true}};
  for (const auto& e : encoders) {
    RecorderPlan p;
    // An older value must be replaced. Inserting into the map without overwriting would leave
    // "old" in place.
    p.muxerOptions["movflags"] = "old";
    applyFfmpegCodec(p, e.codec, "", "8M", "", "");
    EXPECT_EQ(p.video.preset, e.preset);
    // The list holds exactly one encoder, so a named preset offers no other to fall back on.
    EXPECT_EQ(p.video.encoders, std::vector<std::string>{e.candidate});
    EXPECT_EQ(p.video.hwEncoder, e.hw);
    // Fragments while recording, the index at the front after a clean stop.
    EXPECT_EQ(p.muxerOptions.at("movflags"), "+frag_keyframe+empty_moov+default_base_moof");
    EXPECT_TRUE(p.indexFirstAtClose);
  }
}

TEST(RecorderPlans, PerInputFormats) {
  // MKV and AVI need the codec text to choose the video codec. The rows with an empty codec are
  // decided by the format alone, and FFMPEG without a preset lands on MPEG-2 in a transport
  // stream, as an unknown preset does above.
  struct Case {
    const char* format;
    const char* codec;
    const char* wantCodec;
    const char* wantContainer;
    const char* wantExt;
  } cases[] = {{"MP4", "", "h264", "mp4", "mp4"},
               {"MKV", "YUV 4:2:2 Uncompressed", "rawvideo", "matroska", "mkv"},
               {"AVI", "zAro Video Codec", "mjpeg", "avi", "avi"},
               {"zAro AVI", "", "mjpeg", "avi", "avi"},
               {"FFMPEG", "", "mpeg2", "mpegts", "ts"}};
  for (const auto& c : cases) {
    ZiredAvazozSettings s;
    s.format = c.format;
    s.codec = c.codec;
    const RecorderPlan p = ziredAvazozPlan(s, "16 Bit PCM");
    EXPECT_EQ(p.video.codec, c.wantCodec) << c.format;
    EXPECT_EQ(p.container, c.wantContainer) << c.format;
    EXPECT_EQ(p.extension, c.wantExt) << c.format;
  }
}
