// The display and outputs sections of the application settings: the master
// video format, theme colours, fullscreen outputs, the numbered outputs with
// their network, SRT, virtual-camera and Syphon options, and the MultiView
// layouts.
#pragma once

#include <string>
#include <vector>

#include "state/json_map.h"
#include "state/vocab/frame_rate.h"

namespace brv {

// Number of overlay channels an output can show: overlays 1 to 8 and
// stingers 1 to 8.
inline constexpr int kOutputOverlayChannels = 16;

// One fullscreen output window. A new element and an element read from a
// document start from these values.
struct FullscreenOutput {
  std::string display = "1";     // display number counted from 1, as text
  bool positionEnabled = false;  // false: cover the whole display
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool hideCursor = false;
  bool onTop = false;
  bool minimise = false;
  std::string source = "Output";  // view shown ("Output", "Output 2", "MultiView1" ...)
  std::vector<bool> overlays = std::vector<bool>(kOutputOverlayChannels, true);
  bool limitedRange = false;  // older form of the levels, migrated after loading
  std::string name;
  int blackLevel = 0;
  int whiteLevel = 255;

  bool operator==(const FullscreenOutput&) const = default;
};

struct DisplaySettings {
  std::string theme = "Charcoal8";
  std::string previewColour = "#FF8C00";
  std::string outputColour = "#006400";
  std::string frameRate = defaultFrameRate();  // master frame-rate name
  std::string outputSize = "1920x1080";
  std::string aspect = "Widescreen";
  std::vector<FullscreenOutput> fullscreen;  // Fullscreen 1 to 4
  std::string inputSize = "208x156";

  bool operator==(const DisplaySettings&) const = default;
};

// SRT sending of one output.
struct SrtOutputSettings {
  bool enabled = false;
  std::string type = "Caller";  // "Caller", "Listener" or "Rendezvous"
  std::string hostname;
  int port = 10000;
  int latency = 200;       // milliseconds
  std::string passphrase;  // secret; empty = no encryption
  int keyLength = 32;      // 32, 24 or 16
  std::string streamId;
  std::string quality = "H264 2mbps AAC 128kbps";
  bool hwEncoder = true;
  bool lowPower = true;
  std::string codec = "H264";
  int bitrate = 2000;  // kbit/s
  int keyframe = 2;    // seconds
  bool cbr = false;
  int audioBitrate = 128;  // kbit/s
  bool splitStereo = false;

  bool operator==(const SrtOutputSettings&) const = default;
};

// One numbered output; element i of the slots is output i + 1.
struct OutputSlot {
  std::string source = "Output";
  bool ndi = false;
  bool omt = false;
  bool srt = false;
  std::vector<bool> overlays = std::vector<bool>(kOutputOverlayChannels, true);
  std::string audioChannels = "Master";
  bool boost20db = false;
  std::string alpha = "None";          // "None", "Premultiplied" or "Straight"
  std::string resolution = "Default";  // "Default", "SD", "HD720" or "HD1080"
  std::string omtQuality = "Default";
  SrtOutputSettings srtSettings;
  bool virtualCam = false;
  bool syphon = false;
  int blackLevel = 0;
  int whiteLevel = 255;

  bool operator==(const OutputSlot&) const = default;
};

// One cell of a MultiView layout.
struct MultiViewCell {
  std::string type = "Input";  // kind of source: "Input", "Camera", ... "None"
  std::string source;

  bool operator==(const MultiViewCell&) const = default;
};

// One MultiView layout.
struct MultiViewSettings {
  int preset = 0;
  bool legacy = false;
  std::string titleLocation = "Top";
  std::string headings = "PreviewOutput";
  int mix = 1;
  std::string meters = "Master";
  bool showInputsOnly = false;
  bool clickToSelect = false;
  std::vector<MultiViewCell> slots;

  bool operator==(const MultiViewSettings&) const = default;
};

// The number of output slots a new settings record starts with.
inline constexpr int kDefaultOutputSlots = 4;

struct OutputsSettings {
  std::vector<OutputSlot> slots = std::vector<OutputSlot>(kDefaultOutputSlots);
  bool cameraNdi = false;
  bool cameraOmt = false;
  bool audioNdi = false;
  bool audioOmt = false;
  std::vector<MultiViewSettings> multiView;  // MultiView 1 and 2

  bool operator==(const OutputsSettings&) const = default;
};

void to_json(json& j, const FullscreenOutput& r);
void from_json(const json& j, FullscreenOutput& r);
void to_json(json& j, const DisplaySettings& r);
void from_json(const json& j, DisplaySettings& r);
void to_json(json& j, const SrtOutputSettings& r);
void from_json(const json& j, SrtOutputSettings& r);
void to_json(json& j, const OutputSlot& r);
void from_json(const json& j, OutputSlot& r);
void to_json(json& j, const MultiViewCell& r);
void from_json(const json& j, MultiViewCell& r);
void to_json(json& j, const MultiViewSettings& r);
void from_json(const json& j, MultiViewSettings& r);
void to_json(json& j, const OutputsSettings& r);
void from_json(const json& j, OutputsSettings& r);

}  // namespace brv
