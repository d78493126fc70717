/*
 * Works out what a stream encodes and packs it into encoder settings. A destination's quality name
 * is looked up among the presets, with the given settings as fallback, and the result is combined
 * with the profile's settings and the display's frame rate and size in streamEncoding. That
 * function also crops square and vertical pictures out of a wider capture and builds the key by
 * which streams share an encoder. The size and channel helpers serve the SRT output plan as well.
 * The functions keep no state between calls.
 */
#include "outputs/stream/stream_quality.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "outputs/enc/encoder_choice.h"
#include "outputs/manager/test_output.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/streaming_tables.h"

namespace brv::out {

namespace {

const QualityPreset* findQuality(const std::string& name) {
  for (const auto& q : kStreamQualities)
    if (q.name == name) return &q;
  return nullptr;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Clears the lowest bit, so 481 becomes 480 and even numbers stay as they are.
int evenDown(int v) { return v & ~1; }

// A size of its own, "641x481": two whole numbers of 1 to 8192 parted by
// an "x", made even and at least 16 each; nothing for any other text.
std::optional<std::pair<int, int>> ownSize(const std::string& text) {
  int sides[2] = {0, 0};
  std::size_t i = 0;
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && (i >= text.size() || (text[i] != 'x' && text[i] != 'X'))) return std::nullopt;
    if (side == 1) ++i;
    const std::size_t start = i;
    // Reading stops after five digits, which keeps the sum far from overflowing an int. A sixth
    // digit is left unread and then fails the test for "x" or for the end of the text.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 5)
      sides[side] = sides[side] * 10 + (text[i++] - '0');
    if (i == start || sides[side] < 1 || sides[side] > 8192) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // The minimum is applied after rounding: "641x481" gives 640 x 480, and "10x9" gives 16 x 16.
  return std::pair<int, int>(std::max(16, evenDown(sides[0])), std::max(16, evenDown(sides[1])));
}

}  // namespace

StreamingProfile selectedStreamingProfile(const StreamingSettings& settings) {
  // Must come before the clamp, which would otherwise get an upper bound of -1 below its lower
  // bound of 0, and that is undefined.
  if (settings.profiles.empty()) return StreamingProfile{};
  const int last = static_cast<int>(settings.profiles.size()) - 1;
  return settings.profiles[static_cast<size_t>(std::clamp(settings.selectedProfile, 0, last))];
}

StreamingQualitySettings streamQualitySettings(const StreamingProfile& profile,
                                               const std::vector<StreamDestination>& destinations, int index) {
  // Stream 0 is never redirected; a later one that uses stream 1's quality reads entry 0. An index
  // without an entry in the profile's list takes the profile's common quality.
  int at = index;
  if (index > 0 && index < static_cast<int>(destinations.size()) &&
      destinations[static_cast<size_t>(index)].useStream1Quality)
    at = 0;
  StreamingQualitySettings q =
      at >= 0 && at < static_cast<int>(profile.qualities.size()) ? profile.qualities[static_cast<size_t>(at)]
                                                                  : profile.quality;
  // These fields hold for the whole profile, so they overwrite whatever the per-stream entry
  // carries. A new profile-wide field has to be copied here as well.
  const auto& common = profile.quality;
  q.keyframe = common.keyframe;
  q.delay = common.delay;
  q.threads = common.threads;
  q.networkBuffer = common.networkBuffer;
  q.strictCbr = common.strictCbr;
  q.nalCbr = common.nalCbr;
  q.keyframeAligned = common.keyframeAligned;
  return q;
}

std::string streamCodec(const ResolvedQuality& quality) {
  // The comparison is exact, and any text other than "HEVC" or "AV1" means H.264.
  return quality.codec == "HEVC" ? "hevc" : quality.codec == "AV1" ? "av1" : "h264";
}

ResolvedQuality resolveStreamQuality(const std::vector<StreamDestination>& destinations, int index,
                                     const StreamingQualitySettings& fallback) {
  ResolvedQuality r;
  if (index >= 0 && index < static_cast<int>(destinations.size())) {
    const auto& d = destinations[static_cast<size_t>(index)];
    // Reading entry 0 is within range because the index was checked against a list that is not
    // empty. With an index out of range the name stays empty.
    r.name = index > 0 && d.useStream1Quality ? destinations[0].quality : d.quality;
  }
  if (const QualityPreset* p = findQuality(r.name)) {
    r.width = p->width;
    r.height = p->height;
    r.videoKbps = p->videoKbps;
    r.audioKbps = p->audioKbps;
    r.codec = p->format;
    r.profile = QString::fromStdString(p->profile).toLower().toStdString();
  } else {
    // A name that matches no preset is kept in r.name, so it still becomes part of the share key,
    // while the numbers come from the fallback.
    r.width = fallback.width;
    r.height = fallback.height;
    r.videoKbps = fallback.videoKbps;
    r.audioKbps = fallback.audioKbps;
    r.codec = fallback.format;
    r.profile = QString::fromStdString(fallback.profile).toLower().toStdString();
  }
  return r;
}

double keyframeSeconds(const std::string& text) {
  double v = 0;
  // Text after the number is ignored, so "2.5 s" gives 2.5. Zero, negative numbers, "inf" and
  // "nan" all end at the default.
  if (std::sscanf(text.c_str(), "%lf", &v) == 1 && v > 0 && std::isfinite(v)) return v;
  return 2.0;
}

void slotSize(const std::string& resolution, const DisplaySettings& display, double rate, int* width, int* height) {
  if (resolution == "HD720") {
    *width = 1280;
    *height = 720;
  } else if (resolution == "HD1080") {
    *width = 1920;
    *height = 1080;
  } else if (resolution == "SD") {
    *width = 720;
    *height = std::fabs(rate - 25) < 0.1 || std::fabs(rate - 50) < 0.1 ? 576 : 480;
  } else if (const auto own = ownSize(resolution)) {
    *width = own->first;
    *height = own->second;
  } else {
    outputSize(display, width, height);
  }
}

void outputSize(const DisplaySettings& display, int* width, int* height) {
  int w = 0, h = 0;
  // Both sides must pass, or both are replaced: "1280x8" gives 1920 x 1080, not a mix of the two.
  if (std::sscanf(display.outputSize.c_str(), "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16) {
    *width = evenDown(w);
    *height = evenDown(h);
  } else {
    *width = 1920;
    *height = 1080;
  }
}

int tapChannels(const std::string& source) {
  if (source == "Master" || source == "Headphones" || source.empty()) return 2;
  if (startsWith(source, "Bus") && source.size() == 4) return 2;
  if (startsWith(source, "ch:") || startsWith(source, "mm:")) return 2;
  // Each letter from the set counts as one stereo pair, so "MAB" gives 3 * 2 = 6 channels. A name
  // without such letters still gets 2.
  const int count = static_cast<int>(
      std::count_if(source.begin(), source.end(), [](char c) { return std::string("MABCDEFG").find(c) != std::string::npos; }));
  return std::max(2, count * 2);
}

StreamEncoding streamEncoding(const StreamDestination& destination, const StreamingQualitySettings& q,
                              const ResolvedQuality& r, const std::string& containerFormat,
                              const DisplaySettings& display) {
  StreamEncoding e;
  auto& v = e.video;
  v.codec = streamCodec(r);
  // The resolved profile is used for H.264 alone; the other codecs get "main" whatever the preset
  // or fallback names.
  v.profile = v.codec == "h264" ? r.profile : "main";
  // A destination keeps asking for a hardware encoder on a machine without
  // one for the codec (its window shows the box off there): the stream is
  // then the software encode, with its level, as the window showed it.
  const bool hardware = destination.hwEncoder && !enc::hardwareEncoderFor()(v.codec).empty();
  v.hwEncoder = hardware;
  v.bitrateKbps = r.videoKbps;
  v.cbr = q.strictCbr || q.nalCbr;
  v.keyframeSeconds = keyframeSeconds(q.keyframe);
  v.keyframeAligned = q.keyframeAligned;
  v.preset = q.preset.empty() ? "veryfast" : q.preset;
  v.level = hardware ? "" : q.level;
  v.lowLatency = true;
  v.threads = q.threads;
  fpsRational(frameRateToFps(display.frameRate), &v.fpsNum, &v.fpsDen);
  v.width = r.width;
  v.height = r.height;

  const bool square = startsWith(q.aspect, "Square");
  // A square or upright picture is cut from the middle of a wider capture of the same height. A
  // resolved size that is already upright takes this path even without such an aspect.
  if (square || startsWith(q.aspect, "Vertical") || r.height > r.width) {
    int ow = 0, oh = 0;
    outputSize(display, &ow, &oh);
    const int h = evenDown(r.height);
    // At 1280 x 720, "Square" gives 720 wide, and "Vertical" gives 720 * 9 / 16 = 405, made even
    // as 404. An upright size keeps its own width.
    const int w = evenDown(square ? r.height : r.height > r.width ? r.width
                                                                  : static_cast<int>(std::round(r.height * 9.0 / 16.0)));
    // The capture has the display's shape at the stream's height: for a 1920 x 1080 display and
    // 720 lines it is 1280 wide. The max keeps it from being narrower than the crop, as an upright
    // display would make it, so cropX cannot go negative. Dividing by `oh` is sound because
    // outputSize gives at least 16.
    const int cw = std::max(w, evenDown(static_cast<int>(std::round(static_cast<double>(ow) / oh * h))));
    v.width = w;
    v.height = h;
    v.captureWidth = cw;
    v.captureHeight = h;
    // Centres the crop on an even column: for 404 out of 1280 it is 876 / 2 = 438.
    v.cropX = evenDown((cw - w) >> 1);
    v.cropY = 0;
  }

  e.tap = q.channels.empty() ? "Master" : q.channels;
  e.audio.enabled = true;
  e.audio.channels = tapChannels(e.tap);
  e.audio.codec = "aac";
  e.audio.bitrateKbps = r.audioKbps;
  e.audio.layout = 1;
  e.audio.delayMs = 0;
  e.audio.gain = 1.0f;
  e.source = q.source.empty() ? "Output 1" : q.source;

  // Streams share an encoder only when everything they encode is equal,
  // the audio bit rate and the level included.
  const std::vector<std::string> parts = {r.name,
                                          std::to_string(r.width) + "x" + std::to_string(r.height),
                                          std::to_string(r.videoKbps),
                                          r.codec,
                                          r.profile,
                                          hardware ? "hw" : "sw",
                                          q.source,
                                          q.channels,
                                          q.keyframe,
                                          q.preset,
                                          q.aspect,
                                          containerFormat,
                                          std::to_string(r.audioKbps),
                                          v.level};
  // The bar keeps neighbouring values apart, and an empty value still holds its place, so a text
  // cannot slide from one field into the next.
  for (size_t i = 0; i < parts.size(); ++i) e.shareKey += (i ? "|" : "") + parts[i];
  return e;
}

}  // namespace brv::out
