// The External switch: renderer devices, virtual cameras and MPEG-TS over UDP
// to this machine for up to four External outputs.
#include <QString>
#include <algorithm>
#include <cstdio>

#include "app/store.h"
#include "outputs/external/external_registry.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/test_output.h"
#include "outputs/stream/stream_quality.h"
#include "state/api_error.h"
#include "state/vocab/frame_rate.h"

namespace brv {

namespace {

// Tabs beyond the fourth are ignored, which also keeps the UDP ports within 5000 to 5003.
constexpr int kMaxExternal = 4;

}  // namespace

// The list keeps indexes, not the entries that started them, so each entry with a stop function is
// called for each index and has to tolerate one it never started.
void Outputs::stopRenderers() {
  for (int i : startedRenderers_)
    for (auto& e : ExternalRendererRegistry::entries())
      if (e.stop) e.stop(i);
  startedRenderers_.clear();
}

// Runs in two passes: renderers first, then cameras and UDP. It throws ApiError when a renderer
// cannot start or nothing plays, and does nothing when External is already on.
void Outputs::startExternal() {
  if (active("external", -1) || externalOn_) return;
  const auto& settings = Store::get().settings;
  StreamingQualitySettings quality;
  if (!settings.streaming.profiles.empty()) quality = out::selectedStreamingProfile(settings.streaming).quality;
  const auto& outputs = settings.external.outputs;
  const int count = std::min(static_cast<int>(outputs.size()), kMaxExternal);

  for (int i = 0; i < count; ++i) {
    const ExternalOutput& o = outputs[static_cast<size_t>(i)];
    if (!o.renderer || o.device.empty() || o.device == "None") continue;
    const std::string name = i == 0 ? "External" : "External " + std::to_string(i + 1);
    ExternalRendererRegistry::Entry* owner = nullptr;
    // The first entry that claims the device wins, so the order of registration decides between
    // two that own the same one.
    for (auto& e : ExternalRendererRegistry::entries())
      if (e.owns && e.owns(o.device)) {
        owner = &e;
        break;
      }
    std::string error;
    if (!owner || !owner->start) error = "device not available: " + o.device;
    else if (!owner->start(i, o, error)) owner = nullptr;
    if (!owner) {
      // This loop lies outside the try block below, so it has to undo the earlier renderers
      // itself. The failing index is not in the list yet and gets no stop call.
      stopRenderers();
      throw ApiError(name + ": " + error);
    }
    startedRenderers_.push_back(i);
    addLog(name + ": " + o.device);
  }

  // `counted` is what runs, `configured` whether a tab asked for anything; together they tell a
  // failed start from empty settings.
  int counted = static_cast<int>(startedRenderers_.size());
  bool configured = counted > 0;
  std::string error;
  const std::vector<bool> cameras = Store::get().production.outputStatus.virtualCameras;
  try {
    for (int i = 0; i < count; ++i) {
      const ExternalOutput& o = outputs[static_cast<size_t>(i)];
      if (o.videoStreaming) {
        configured = true;
        // A camera that was already on counts as running but is not recorded in startedCameras_,
        // so stopExternal leaves it on.
        if (i < static_cast<int>(cameras.size()) && cameras[static_cast<size_t>(i)]) {
          counted += 1;
        } else {
          // This text stands when there is no hook to call; a hook that fails can replace it with
          // its own reason.
          std::string failure = "StartVirtualCamera is not available";
          if (hooks.tryFunction && hooks.tryFunction("StartVirtualCamera", std::to_string(i + 1), &failure)) {
            startedCameras_.push_back(i);
            addLog("External: Brivane Video " + std::to_string(i + 1));
            counted += 1;
          } else if (error.empty()) {
            error = failure;
          }
        }
      }
      if (o.udp) {
        configured = true;
        startExternalUdp(i, quality);
        counted += 1;
      }
    }
  } catch (...) {
    // A start that fails leaves nothing of External running.
    stopExternal();
    throw;
  }
  // A camera failure is fatal only if nothing else runs. With UDP playing on tab 1 and a failed
  // camera on tab 2, `counted` is 1, so the failure is just logged and External goes on.
  if (counted == 0 && !error.empty()) {
    stopExternal();
    throw ApiError(error);
  }
  // With no tab set up nothing started: External stays off and the caller
  // is told why.
  if (!configured)
    throw ApiError(
        "External: no tab plays anything (Settings ▸ External Output: External Renderer, Brivane "
        "Video / Streaming, MPEG-TS over UDP)");
  if (!error.empty()) addLog("External: " + error);
  // Cameras and renderers create no session entry here, so this flag is what marks External as on
  // when they run alone.
  externalOn_ = true;
  refreshFlags();
}

// Index `i` must be a valid tab; startExternal bounds it. Exceptions go up to its catch block,
// which stops what was started.
void Outputs::startExternalUdp(int i, const StreamingQualitySettings& quality) {
  const auto& settings = Store::get().settings;
  const ExternalOutput& o = settings.external.outputs[static_cast<size_t>(i)];
  int w = 1280, h = 720;
  std::string rate = o.frameRate;
  if (o.useStreaming) {
    // Clearing the lowest bit makes the size even, as 4:2:0 chroma has half the width and height:
    // 853 becomes 852.
    w = quality.width & ~1;
    h = quality.height & ~1;
    rate = settings.display.frameRate;
  } else if (std::sscanf(o.size.c_str(), "%dx%d", &w, &h) != 2 || w <= 15 || h <= 15) {
    // Both are set again because a partly matching text may already have overwritten the width,
    // and a parsed size below 16 is refused.
    w = 1280;
    h = 720;
  } else {
    w &= ~1;
    h &= ~1;
  }
  enc::VideoSpec v;
  v.width = w;
  v.height = h;
  fpsRational(frameRateToFps(rate), &v.fpsNum, &v.fpsDen);
  v.codec = "h264";
  v.hwEncoder = true;
  v.bitrateKbps = 8000;
  // A receiver can join at a keyframe, so one a second keeps its wait short.
  v.keyframeSeconds = 1.0;
  v.profile = "main";
  v.preset = "ultrafast";
  v.lowLatency = true;

  std::string tap = o.audioChannels;
  // The audio comes from the tab's own choice, else from the output slot of the same number, else
  // from "Master".
  if (tap.empty() || tap == "Output") {
    const auto& slots = settings.outputs.slots;
    tap = i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)].audioChannels : "";
    if (tap.empty()) tap = "Master";
  }
  enc::AudioSpec a;
  a.channels = out::tapChannels(tap);
  a.codec = "aac";
  a.bitrateKbps = 192;
  a.layout = 1;
  a.delayMs = o.audioDelay;

  const std::string name = i == 0 ? "External Output" : "External " + std::to_string(i + 1);
  const std::string port = std::to_string(5000 + i);
  enc::SinkSpec s;
  // 1316 bytes are seven MPEG-TS packets of 188, which fit one Ethernet frame without splitting
  // the datagram.
  s.url = "udp://127.0.0.1:" + port + "?pkt_size=1316";
  s.format = "mpegts";
  s.network = true;
  s.reconnect = true;
  s.delaySeconds = 0;
  s.maxLatencySeconds = 3;
  s.label = name;
  s.target = "udp://127.0.0.1:" + port;
  s.tag = i;
  s.ioOptions["protocol_whitelist"] = "udp";

  // The "external" kind is what stopExternal looks entries up by; the fields set afterwards
  // describe the session.
  auto entry = createSession("external", i, name, v, a, tap, viewKind("External " + std::to_string(i + 1), 0), {s});
  const auto& slots = settings.outputs.slots;
  entry->source = i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)].source : "";
  entry->viewName = "External " + std::to_string(i + 1);
  entry->audio = tap;
  entry->resolution = std::to_string(w) + "x" + std::to_string(h);
  entry->codec = "H264 MPEG-TS";
  entry->target = s.target;
  addLog(name + ": MPEG-TS to " + s.target);
}

// Also the clean-up of a start that failed halfway, so each step has to work when its part never
// started.
void Outputs::stopExternal() {
  stopRenderers();
  for (const auto& e : entriesOf("external")) stopEntry(e);
  for (int i : startedCameras_)
    if (hooks.tryFunction) hooks.tryFunction("StopVirtualCamera", std::to_string(i + 1), nullptr);
  // Emptied so that a later stop does not switch off a camera someone else has started since.
  startedCameras_.clear();
  externalOn_ = false;
  refreshFlags();
}

}  // namespace brv
