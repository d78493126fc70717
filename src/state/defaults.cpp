#include "state/defaults.h"

#include <QUuid>
#include <array>

#include "state/vocab/input_types.h"

namespace brv {

namespace {

// The overlay channels 0 to 7 are the eight overlays; from 8 on the stinger
// channels, which cut by default.
constexpr int kFirstStingerChannel = 8;

// The storage folder is appended without separator handling: a documents
// folder that ends with "/" gives a doubled "/".
std::string storageFolder(const std::string& documentsFolder) {
  return documentsFolder + "/BrivaneStorage";
}

FullscreenOutput defaultFullscreen(const char* display) {
  FullscreenOutput f;
  f.display = display;
  f.source = "Output";
  f.name.clear();
  f.x = f.y = f.w = f.h = 0;
  f.positionEnabled = false;
  f.hideCursor = false;
  f.onTop = false;
  f.minimise = false;
  f.limitedRange = false;
  f.blackLevel = 0;
  f.whiteLevel = 255;
  f.overlays.assign(kOutputOverlayChannels, true);
  return f;
}

MultiViewSettings defaultMultiView() {
  MultiViewSettings m;
  m.titleLocation = "Top";
  m.headings = "PreviewOutput";
  m.mix = 1;
  m.meters = "Master";
  m.preset = 0;
  m.clickToSelect = false;
  m.legacy = false;
  m.showInputsOnly = false;
  m.slots.clear();
  for (int i = 1; i <= 8; ++i) m.slots.push_back(MultiViewCell{"Input", std::to_string(i)});
  return m;
}

StreamingProfile defaultStreamingProfile() {
  StreamingProfile p;
  p.name = "Default";
  p.destinations.push_back(defaultStreamDestination(true));
  for (int i = 0; i < 4; ++i) p.destinations.push_back(defaultStreamDestination(false));
  p.qualities.clear();
  StreamingQualitySettings& q = p.quality;
  q.videoKbps = 2500;
  q.width = 1280;
  q.height = 720;
  q.audioKbps = 128;
  q.source = "Output 1";
  q.format = "H264";
  q.profile = "Baseline";
  q.level = "3.1";
  q.preset = "veryfast";
  q.aspect = "Original";
  q.channels = "Master";
  q.keyframe = "2 seconds";
  q.delay = 0;
  q.threads = 4;
  q.networkBuffer = 20;
  q.strictCbr = false;
  q.nalCbr = false;
  q.keyframeAligned = false;
  return p;
}

// Effects of the master or a bus as a new production has them: everything
// off and at its record default.
FxSettings defaultFx() {
  FxSettings fx;
  fx.gainDb = 0;
  fx.agc = false;
  fx.eq = EqSettings{};
  fx.eq.bands = defaultEqBands();
  fx.compressor = CompressorSettings{};
  fx.gate = GateSettings{};
  fx.plugins.clear();
  return fx;
}

}  // namespace

std::string uid() {
  // A version-4 UUID from Qt's system-seeded generator, written without
  // braces (Qt writes lower-case hexadecimal digits).
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::vector<EqBand> defaultEqBands() { return {}; }

InputState defaultInput(const std::string& type, int number, const std::string& title) {
  InputState input;
  input.key = uid();
  input.number = number;
  input.type = type;
  input.title = title;
  input.hasAudio = inputTypeHas(type, SourceCap::Audio);
  input.hasVideo = inputTypeHas(type, SourceCap::Video);
  input.layers.assign(kInputLayerCount, LayerState{});
  return input;
}

OverlaySettings defaultOverlaySettings(int channel) {
  OverlaySettings s;
  s.type = "Fullscreen";
  s.effect = channel >= kFirstStingerChannel ? "Cut" : "Fade";
  s.effectDuration = 500;
  s.duration = 0;
  s.stingerCutPoint = 0;
  s.durationFrames = false;
  s.stingerFrames = false;
  s.displayUnderneath = false;
  s.matteInvert = false;
  s.matteOver = false;
  s.stingerInput.reset();
  s.stingerMatte.reset();
  s.alpha = 255;
  s.pip = Position{};
  s.pip.zoom = 0.5;
  s.pip.zoomX = 1;
  s.pip.zoomY = 1;
  s.pip.panX = 0.5;
  s.pip.panY = -0.5;
  s.border = Border{"#FFFFFF", 0, 0};
  s.matteChannel = "Alpha";
  s.stingerAlso = 0;
  return s;
}

ProductionState defaultProduction() {
  ProductionState p;
  p.inputs.push_back(defaultInput("Blank", 1, "Blank"));
  p.inputs.push_back(defaultInput("Blank", 2, "Blank"));
  p.active = p.inputs[0].key;
  p.preview = p.inputs[1].key;
  p.transitions.clear();
  for (const char* effect : {"Fade", "Zoom", "Wipe", "Slide"}) {
    p.transitions.push_back(TransitionSlot{effect, 500});
  }
  p.overlaySettings.clear();
  for (int channel = 0; channel < kOverlayCount; ++channel) {
    p.overlaySettings.push_back(defaultOverlaySettings(channel));
  }
  p.audio.fx[kMasterEffectsKey] = defaultFx();
  for (char letter : kBusLetters) p.audio.fx[busEffectsKey(letter)] = defaultFx();
  p.streamingDestinations.clear();
  p.streamingDestinations.push_back(defaultStreamDestination(true));
  for (int i = 0; i < 4; ++i) p.streamingDestinations.push_back(defaultStreamDestination(false));
  return p;
}

RecorderSettings defaultRecorder(bool enabled) {
  RecorderSettings r;
  r.enabled = enabled;
  return r;
}

AppSettings defaultSettings(const std::string& documentsFolder) {
  AppSettings s;
  const std::string storage = storageFolder(documentsFolder);
  s.recording.folder = storage;
  s.ziredAvazoz.folder = storage;

  s.display.fullscreen = {defaultFullscreen("1"), defaultFullscreen("None"),
                          defaultFullscreen("None"), defaultFullscreen("None")};

  s.outputs.multiView = {defaultMultiView(), defaultMultiView()};

  s.recording.recorders = {defaultRecorder(true), defaultRecorder(false)};

  s.external.outputs.assign(kExternalOutputs, ExternalOutput{});
  s.external.outputs[0].videoStreaming = true;

  s.audioOutputs.master.device = "default";
  s.audioOutputs.headphones.device = "default";

  static constexpr std::array<std::array<int, 3>, 10> kArduinoPins{{{1, 2, 3},
                                                                    {2, 4, 5},
                                                                    {3, 6, 7},
                                                                    {4, 8, 9},
                                                                    {5, 10, 11},
                                                                    {6, 12, 13},
                                                                    {7, 0, 0},
                                                                    {8, 0, 0},
                                                                    {9, 0, 0},
                                                                    {10, 0, 0}}};
  s.tally.arduino.clear();
  for (const auto& pins : kArduinoPins) {
    s.tally.arduino.push_back(ArduinoTally{pins[0], pins[1], pins[2]});
  }

  s.streaming.profiles = {defaultStreamingProfile()};
  return s;
}

StreamDestination defaultStreamDestination(bool first) {
  StreamDestination d;
  d.destination = first ? "Custom RTMP Server" : "None";
  d.url.clear();
  d.key.clear();
  d.username.clear();
  d.password.clear();
  d.userAgent = "FMLE/3.0";
  d.useStream1Quality = !first;
  d.quality = "H264 720p 2.5mbps AAC 128kbps";
  d.application = "FFMPEG";
  d.hwEncoder = true;
  return d;
}

}  // namespace brv
