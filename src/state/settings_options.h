// The options, performance and decoders sections of the application
// settings: start-up behaviour, confirmations, defaults for new inputs, the
// transition panel, QuickPlay and fade-to-black timing, rendering and clock
// options, and deinterlacing. Members marked "stored only" keep the values of
// exchanged settings files and change nothing in how the program works.
#pragma once

#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv {

// Which controls the transition panel shows, and where.
struct TransitionDisplay {
  bool quickPlay = true;
  bool transitions24 = true;
  bool ftb = true;
  bool overlay = true;
  bool tbar = true;
  bool productionClocks = false;
  std::string position = "Centre";  // "Centre", "Bottom Left", "Bottom Centre", "Bottom Right"
  bool visible = true;

  bool operator==(const TransitionDisplay&) const = default;
};

// Default slide transition of photo and presentation inputs.
struct SlideDefaults {
  std::string effect;      // transition effect name; empty = none chosen
  double effectMs = 1000;  // milliseconds

  bool operator==(const SlideDefaults&) const = default;
};

struct OptionsSettings {
  std::string language = "English";
  bool startAdvanced = true;
  bool startFullscreen = false;
  bool startMaximised = true;
  bool startExternal = false;
  bool startSrt = false;
  bool rememberWindow = true;
  bool confirmOutputs = true;
  bool confirmInputClose = false;
  bool autoPlayWithTransition = true;  // defaults for new inputs
  bool autoRestartWithTransition = false;
  bool autoPauseAfterTransition = true;
  TransitionDisplay transitionDisplay;
  std::string quickPlayTransition = "Fade";
  double quickPlayDuration = 500;  // milliseconds
  double ftbDuration = 500;        // milliseconds
  bool quickPlayOnPreviewClick = false;
  bool viscaOverNdi = false;
  bool triggersOnTbar = true;
  bool controlSurface = true;
  bool controllerPnP = true;
  bool dataSourcesGlobal = false;
  bool multipleInstances = false;  // read at start-up
  bool confirmExit = true;
  bool videoControlsUnderOutput = true;
  SlideDefaults photosSlides;
  SlideDefaults presentationSlides;
  bool netMonitor = false;
  int netMonitorMinutes = 10;
  std::string netTestServer = "Yandex";  // "Yandex", "Cloudflare" or a server address

  bool operator==(const OptionsSettings&) const = default;
};

struct PerformanceSettings {
  bool lowLatencyCapture = false;
  bool highInputPerformance = false;
  bool ndiThumbnails = true;   // stored only
  bool disableUpdates = true;  // stored only
  bool gpuAlerts = false;
  std::string displayMethod = "Auto";  // "Auto", "LowLatency", "Smooth" or "Legacy"
  double clockAdjustment = 0;          // milliseconds per hour added to the frame clock
  std::string graphicsAdapter = "Default";
  std::string outputFormat = "UYVY";   // "RGB32", "ARGB32", "YUY2" or "UYVY"
  std::string videoRenderer = "VMR9";  // stored only
  int previewSkip = 0;
  std::string priority = "Normal";  // "Normal", "Idle", "High", "BelowNormal", "AboveNormal"
  bool convertYuvRange = true;
  bool disableEffectsOnPreviews = false;  // stored only
  bool syncRefresh = false;
  bool lockGt = false;
  bool highOutputPerformance = false;
  bool ndiIsolation = false;  // stored only
  bool flipFullscreen = true;
  bool flipPreviews = true;
  bool memoryLock = false;
  bool optimus = false;

  bool operator==(const PerformanceSettings&) const = default;
};

struct DecoderSettings {
  std::string deintCamera = "Motion Adaptive";  // "None", "Blend", "Discard", "Motion Adaptive"
  std::string deintVideo = "Motion Adaptive";
  std::string ffmpegTypes = "*.mov,*.qt,*.mxf,*.mp4,*.mpg,*.ts,*.m4v,*.webm,*.m4a,*.mkv";
  std::string mpeg2 = "Auto";        // stored only
  bool zaroDeint = false;            // stored only
  std::string mpegAudio = "Auto";    // stored only
  std::string x264 = "Auto";         // stored only
  std::vector<std::string> blocked;  // stored only
  int deintRev = 0;                  // migration marker of the deinterlacing names

  bool operator==(const DecoderSettings&) const = default;
};

void to_json(json& j, const TransitionDisplay& r);
void from_json(const json& j, TransitionDisplay& r);
void to_json(json& j, const SlideDefaults& r);
void from_json(const json& j, SlideDefaults& r);
void to_json(json& j, const OptionsSettings& r);
void from_json(const json& j, OptionsSettings& r);
void to_json(json& j, const PerformanceSettings& r);
void from_json(const json& j, PerformanceSettings& r);
void to_json(json& j, const DecoderSettings& r);
void from_json(const json& j, DecoderSettings& r);

}  // namespace brv
