/*
 * Turns one output slot's SRT settings into everything a session needs: where to send, how to
 * encode the picture and which audio to take. Settings that cannot work are refused with an
 * ApiError before any sink is filled in. The connection is described either as separate fields for
 * libsrt or as one URL for FFmpeg, and the encoder part is the same for both. A quality preset,
 * when the slot names one, overrides the slot's own codec and bit rates. The signature built at
 * the end lets Outputs::syncSrt see when a running output no longer matches its settings.
 */
#include "outputs/srt/srt_output_plan.h"

#include <QString>
#include <cmath>

#include "outputs/enc/secrets.h"
#include "outputs/manager/test_output.h"
#include "outputs/srt/srt_ffmpeg.h"
#include "outputs/stream/stream_quality.h"
#include "outputs/stream/stream_url.h"
#include "state/api_error.h"
#include "state/vocab/frame_rate.h"
#include "state/vocab/stream_helpers.h"
#include "state/vocab/streaming_tables.h"

namespace brv::out {

namespace {

// The quality preset a slot's SRT quality names, or null for its own codec
// and rates.
const QualityPreset* srtPreset(const SrtOutputSettings& s) {
  for (const auto& q : kSrtQualities)
    if (q.name == s.quality) return &q;
  return nullptr;
}

}  // namespace

const char* const kSrtNoAddress =
    "no address to call: enter it in Settings ▸ Outputs / NDI / OMT / SRT ▸ SRT settings (or choose Listener)";

SrtOutputPlan srtOutputPlan(const OutputSlot& slot, int index, const std::string& method,
                            const DisplaySettings& display) {
  const SrtOutputSettings& s = slot.srtSettings;
  const std::string n = std::to_string(index + 1);
  SrtOutputPlan plan;
  auto& v = plan.video;
  fpsRational(frameRateToFps(display.frameRate), &v.fpsNum, &v.fpsDen);
  // The exact quotient, such as 30000/1001 = 29.97, is what slotSize uses to choose between 576
  // and 480 lines for SD.
  const double rate = static_cast<double>(v.fpsNum) / v.fpsDen;

  // Lower-cased once here because the comparisons below are exact; the target text keeps the type
  // as the user wrote it.
  const std::string mode = QString::fromStdString(s.type).toLower().toStdString();
  std::string host = s.hostname;
  if (mode == "listener") {
    if (host.empty()) host = "0.0.0.0";
  } else if (host.empty()) {
    throw ApiError(kSrtNoAddress);
  }
  // Opened with such a host or phrase, the connection fails again at every
  // retry.
  for (const std::string& why : {srtHostRefusal(s.hostname), srtPassphraseRefusal(s.passphrase)})
    if (!why.empty())
      throw ApiError(why + " (Settings ▸ Outputs / NDI / OMT / SRT ▸ SRT settings)");

  auto& k = plan.sink;
  k.format = "mpegts";
  k.network = true;
  k.reconnect = true;
  k.listens = mode == "listener";
  k.delaySeconds = 0;
  k.maxLatencySeconds = 5;
  k.label = "SRT Output " + n;
  k.tag = index;
  // This text is written to the log by startSrt, so the pass phrase and stream id must stay out of
  // it.
  k.target = "srt://" + host + ":" + std::to_string(s.port) + " (" + s.type + ")";
  if (method == "libsrt") {
    k.useSrt = true;
    // Just a readable text in this branch, with the type in brackets; the connection's values
    // travel in k.srt.
    k.url = k.target;
    k.srt.mode = mode;
    k.srt.host = host;
    k.srt.port = s.port;
    k.srt.latencyMs = s.latency;
    k.srt.passphrase = s.passphrase;
    k.srt.keyLength = s.keyLength;
    k.srt.streamId = s.streamId;
  } else {
    // FFmpeg takes the latency in microseconds, so 120 ms becomes 120000 and 5 ms is first lifted
    // to 20, giving 20000. The cast comes before the multiplication because a large setting would
    // overflow an int.
    std::string query =
        "mode=" + percentEncode(mode) + "&latency=" +
        std::to_string(static_cast<long long>(std::max(s.latency, srt::kMinLatencyMs)) * 1000) +
        "&pkt_size=1316";
    // The key length goes along only with a pass phrase, since it has no meaning without
    // encryption.
    if (!s.passphrase.empty())
      query += "&passphrase=" + percentEncode(s.passphrase) + "&pbkeylen=" + std::to_string(s.keyLength);
    if (!s.streamId.empty()) query += "&streamid=" + percentEncode(s.streamId);
    k.url = "srt://" + host + ":" + std::to_string(s.port) + "?" + query;
    k.ioOptions["protocol_whitelist"] = "srt";
  }
  enc::addSecret(s.passphrase);
  enc::addSecret(s.streamId);

  plan.codecText = s.codec;
  // The floor of 100 kbps applies to the slot's own bit rate; a preset's rate replaces it
  // unchanged just below.
  plan.videoKbps = std::max(100, s.bitrate);
  int audioKbps = s.audioBitrate;
  if (const QualityPreset* q = srtPreset(s)) {
    plan.codecText = q->format;
    plan.videoKbps = q->videoKbps;
    audioKbps = q->audioKbps;
  }

  v.codec = srtCodec(s);
  v.profile = "main";
  v.hwEncoder = s.hwEncoder;
  v.lowPower = s.lowPower;
  v.bitrateKbps = plan.videoKbps;
  v.cbr = s.cbr;
  v.keyframeSeconds = s.keyframe < 1 ? 2 : s.keyframe;
  v.lowLatency = true;
  slotSize(slot.resolution, display, rate, &v.width, &v.height);

  plan.tap = slot.audioChannels.empty() ? "Master" : slot.audioChannels;
  auto& a = plan.audio;
  a.enabled = true;
  a.channels = tapChannels(plan.tap);
  a.codec = "aac";
  a.bitrateKbps = audioKbps;
  a.layout = !s.splitStereo && a.channels < 3 ? 1 : 0;
  a.delayMs = 0;
  // Twenty decibels is a factor of 10 in amplitude, as 20 * log10(10) = 20.
  a.gain = slot.boost20db ? 10.0f : 1.0f;
  return plan;
}

std::string srtCodec(const SrtOutputSettings& s) {
  const QualityPreset* q = srtPreset(s);
  return (q ? q->format : s.codec) == "HEVC" ? "hevc" : "h264";
}

// The whole of srtSettings goes in through its JSON, so a field added to to_json is covered by
// itself. Slot fields outside it are appended by hand: another one that should restart the output
// has to be appended too.
std::string srtSignature(const OutputSlot* slot) {
  if (!slot || !(slot->srt || slot->srtSettings.enabled)) return {};
  json j;
  to_json(j, slot->srtSettings);
  return j.dump() + "|" + slot->resolution + "|" + slot->audioChannels + "|" + (slot->boost20db ? "+20" : "");
}

}  // namespace brv::out
