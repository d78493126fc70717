/*
 * Holds the streaming choices: destination names, the short platform list, quality levels and the
 * encoder presets behind them. The lists refer to each other by exact text: a platform row names a
 * destination, and a quality level names one or two rows of streamQualities. Nothing here checks
 * those links, so renaming an entry means changing each place that repeats it. The constant at the
 * end calls all five functions during static initialisation.
 */
#include "state/vocab/streaming_tables.h"

namespace brv::vocab {

// The keys of streamDefaultUrl are entries of this list, so a name changed here alone loses its
// proposed address and gets "" instead. "Facebook" and "Facebook Stream Key" are separate entries
// that get the same address.
const std::vector<std::string>& streamDestinations() {
  static const std::vector<std::string> list{"Custom RTMP Server",
                                             "Custom SRT Server",
                                             "None",
                                             "Stream 1 Multi-Bitrate",
                                             "VK Video",
                                             "Rutube",
                                             "Custom Multi-Bitrate",
                                             "Castr",
                                             "DaCast",
                                             "DaCast API",
                                             "ESPxCloud",
                                             "Facebook Stream Key",
                                             "Facebook",
                                             "IBM Cloud Video",
                                             "Lightcast",
                                             "LiveLAN",
                                             "Meridix",
                                             "ministerioTV",
                                             "Restream",
                                             "ScaleEngine",
                                             "ChurchStreaming.tv",
                                             "StreamShark.io",
                                             "Twitch",
                                             "Ustream",
                                             "Vimeo",
                                             "Wowza Cloud",
                                             "YouTube Live Stream Now",
                                             "YouTube Live",
                                             "YouTube Live RTMPS"};
  return list;
}

// The hints point the operator along the platform's own menus; the arrow is
// U+25B8 and the ellipsis U+2026.
const std::vector<StreamPlatform>& streamPlatforms() {
  // The second text of each row is an entry of streamDestinations. The third, a hint for the
  // server address, is empty for the rows whose destination gets a complete address from
  // streamDefaultUrl (YouTube, Twitch, Facebook). Custom SRT has a hint because its default is
  // only the scheme, and it has no key hint.
  static const std::vector<StreamPlatform> list{
      {"YouTube", "YouTube Live", "", "YouTube Studio ▸ Go live ▸ Stream ▸ Stream key"},
      {"VK Video", "VK Video",
       "Paste the server URL from VK Video ▸ Create broadcast ▸ Streaming software (rtmp://…)",
       "VK Video ▸ Create broadcast ▸ Streaming software ▸ Stream key"},
      {"Rutube", "Rutube",
       "Paste the server URL from Rutube Studio ▸ Broadcast ▸ Encoder settings (rtmp://…)",
       "Rutube Studio ▸ Broadcast ▸ Encoder settings ▸ Stream key"},
      {"Twitch", "Twitch", "", "Twitch Creator Dashboard ▸ Settings ▸ Stream ▸ Primary Stream key"},
      {"Facebook", "Facebook Stream Key", "",
       "Facebook Live Producer ▸ Streaming software ▸ Stream key"},
      {"Custom RTMP", "Custom RTMP Server", "rtmp://server/app",
       "The stream name or key your server expects"},
      {"Custom SRT", "Custom SRT Server", "srt://host:port?streamid=…", ""},
  };
  return list;
}

// The second text names a landscape preset and the third an upright one, both rows of
// streamQualities. Low and 4K leave the third empty, as that list has no upright preset at 1000 or
// 13000 kbit/s. The levels rise in bit rate, and streamUploadMbps shows what each asks of a
// connection: High has 4500 + 128 kbit/s and needs 7 Mbit/s.
const std::vector<StreamQualityLevel>& streamQualityLevels() {
  static const std::vector<StreamQualityLevel> list{
      {"Low", "H264 480p 1mbps AAC 96kbps", "", "weak or mobile internet"},
      {"Standard", "H264 720p 2.5mbps AAC 128kbps", "Vertical H264 1280p 2.5mbps Main AAC 128kbps",
       "ordinary home or office internet"},
      {"Good", "Facebook H264 720p 3.5mbps AAC 128kbps",
       "Vertical H264 1280p 3.5mbps Main AAC 128kbps", "steady home internet"},
      {"High", "H264 1080p 4.5mbps AAC 128kbps", "Vertical H264 1920p 4.5mbps Main AAC 128kbps",
       "good wired internet"},
      {"Very high", "H264 1080p 6mbps AAC 128kbps", "Vertical H264 1920p 6mbps Main AAC 128kbps",
       "fast wired internet"},
      {"4K", "H264 2160p 13mbps AAC 128kbps", "",
       "very fast wired internet, and a platform that takes 4K"},
  };
  return list;
}

// The columns after the name are codec, width, height, video and audio rate in kbit/s, and
// profile. They repeat what the name says, so edit both together: "H264 480p 1mbps AAC 96kbps"
// goes with 854, 480, 1000 and 96. The number before "p" is the height even in the vertical rows,
// where 1280p means 720x1280. A frame rate in a name, as in 1080p60, has no column.
const std::vector<QualityPreset>& streamQualities() {
  // Only the name identifies a row. This one, "Facebook H264 720p 2.5mbps AAC 128kbps" and the
  // Twitter Recommended row have the same values in the other columns, so a search by numbers
  // could not tell them apart.
  static const std::vector<QualityPreset> list{
      {"H264 720p 2.5mbps AAC 128kbps", "H264", 1280, 720, 2500, 128, "Baseline"},
      {"H264 720p 1.5mbps AAC 96kbps", "H264", 1280, 720, 1500, 96, "Baseline"},
      {"Facebook H264 720p 1.5mbps AAC 128kbps", "H264", 1280, 720, 1500, 128, "Baseline"},
      {"Facebook H264 720p 2.5mbps AAC 128kbps", "H264", 1280, 720, 2500, 128, "Baseline"},
      {"Facebook H264 720p 3.5mbps AAC 128kbps", "H264", 1280, 720, 3500, 128, "Baseline"},
      {"Facebook H264 1080p 4.5mbps AAC 128kbps", "H264", 1920, 1080, 4500, 128, "Baseline"},
      {"Facebook H264 1080p 6mbps AAC 128kbps", "H264", 1920, 1080, 6000, 128, "Baseline"},
      {"H264 480p 1mbps AAC 96kbps", "H264", 854, 480, 1000, 96, "Baseline"},
      {"H264 480p 500kbps AAC 96kbps", "H264", 854, 480, 500, 96, "Baseline"},
      {"H264 360p 750kbps AAC 96kbps", "H264", 640, 360, 750, 96, "Baseline"},
      {"H264 360p 400kbps AAC 96kbps", "H264", 640, 360, 400, 96, "Baseline"},
      {"H264 240p 400kbps AAC 96kbps", "H264", 426, 240, 400, 96, "Baseline"},
      {"H264 240p 300kbps AAC 96kbps", "H264", 426, 240, 300, 96, "Baseline"},
      {"H264 1080p 6mbps AAC 128kbps", "H264", 1920, 1080, 6000, 128, "Baseline"},
      {"H264 1080p 4.5mbps AAC 128kbps", "H264", 1920, 1080, 4500, 128, "Baseline"},
      {"H264 1080p 3mbps AAC 128kbps", "H264", 1920, 1080, 3000, 128, "Baseline"},
      {"Twitch H264 1080p60 6mbps High AAC 128kbps", "H264", 1920, 1080, 6000, 128, "High"},
      {"Twitch H264 1080p30 4.5mbps High AAC 128kbps", "H264", 1920, 1080, 4500, 128, "High"},
      {"Twitch H264 720p60 4.5mbps High AAC 128kbps", "H264", 1280, 720, 4500, 128, "High"},
      {"Twitch H264 720p30 3.5mbps High AAC 128kbps", "H264", 1280, 720, 3500, 128, "High"},
      {"Twitter Low H264 720p 900kbps AAC 96kbps", "H264", 1280, 720, 900, 96, "Baseline"},
      {"Twitter Recommended H264 720p 2.5mbps AAC 128kbps", "H264", 1280, 720, 2500, 128,
       "Baseline"},
      {"Twitter Max H264 720p 4mbps AAC 128kbps", "H264", 1280, 720, 4000, 128, "Baseline"},
      {"Vertical H264 1280p 2.5mbps Main AAC 128kbps", "H264", 720, 1280, 2500, 128, "Main"},
      {"Vertical H264 1280p 3.5mbps Main AAC 128kbps", "H264", 720, 1280, 3500, 128, "Main"},
      {"Vertical H264 1920p 4.5mbps Main AAC 128kbps", "H264", 1080, 1920, 4500, 128, "Main"},
      {"Vertical H264 1920p 6mbps Main AAC 128kbps", "H264", 1080, 1920, 6000, 128, "Main"},
      {"H264 2160p 8mbps AAC 128kbps", "H264", 3840, 2160, 8000, 128, "Baseline"},
      {"H264 2160p 13mbps AAC 128kbps", "H264", 3840, 2160, 13000, 128, "Baseline"},
  };
  return list;
}

// Uses the same columns as streamQualities, but the names leave out the picture size, which is
// 1920x1080 in every row. Names give rates in mbps or kbps while the column is in kbit/s
// throughout: "1.5mbps" is 1500 and "800kbps" is 800. Rows are not sorted by rate, so a
// neighbouring row is not the next step up or down.
const std::vector<QualityPreset>& srtQualities() {
  static const std::vector<QualityPreset> list{
      {"H264 2mbps AAC 128kbps", "H264", 1920, 1080, 2000, 128, "Baseline"},
      {"HEVC 8mbps AAC 384kbps", "HEVC", 1920, 1080, 8000, 384, "Baseline"},
      {"HEVC 4mbps AAC 128kbps", "HEVC", 1920, 1080, 4000, 128, "Baseline"},
      {"HEVC 2mbps AAC 128kbps", "HEVC", 1920, 1080, 2000, 128, "Baseline"},
      {"HEVC 1.5mbps AAC 128kbps", "HEVC", 1920, 1080, 1500, 128, "Baseline"},
      {"HEVC 800kbps AAC 64kbps", "HEVC", 1920, 1080, 800, 64, "Baseline"},
      {"HEVC 500kbps AAC 64kbps", "HEVC", 1920, 1080, 500, 64, "Baseline"},
      {"H264 10mbps AAC 384kbps", "H264", 1920, 1080, 10000, 384, "Baseline"},
      {"H264 8mbps AAC 384kbps", "H264", 1920, 1080, 8000, 384, "Baseline"},
      {"H264 6mbps AAC 128kbps", "H264", 1920, 1080, 6000, 128, "Baseline"},
      {"H264 4mbps AAC 128kbps", "H264", 1920, 1080, 4000, 128, "Baseline"},
      {"H264 2.5mbps AAC 128kbps", "H264", 1920, 1080, 2500, 128, "Baseline"},
      {"H264 1.5mbps AAC 128kbps", "H264", 1920, 1080, 1500, 128, "Baseline"},
  };
  return list;
}

namespace {
// The tables are built before main runs, so no thread ever builds them late.
[[maybe_unused]] const bool streamingTablesBuiltAtStart =
    (streamDestinations(), streamPlatforms(), streamQualityLevels(), streamQualities(),
     srtQualities(), true);
}  // namespace

}  // namespace brv::vocab
