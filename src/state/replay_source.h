// The instant-replay configuration kept in the source of a Replay input:
// camera slots, recording options, marked events, transitions and the
// fly-through set-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/json_map.h"

namespace brv {

// An effect with a duration in milliseconds.
struct ReplayTransition {
  std::string effect = "Fade";
  double duration = 500.0;

  bool operator==(const ReplayTransition&) const = default;
};

// One marked event.
struct ReplayEvent {
  int id = 0;
  int camera = 1;  // 1-based
  double inPoint = 0.0;
  double outPoint = 0.0;
  double speed = -1.0;  // negative: no speed of its own
  std::string text;
  std::vector<int> cameras;
  std::vector<std::string> tags;
  int list = 0;
  std::string clip;
  double clipStart = 0.0;
  std::string fly;  // fly preset name; empty: no fly-through
  double flyAt = 0.0;
  double flySeconds = 0.0;  // <= 0: the preset's
  std::vector<int> flyChain;
  std::string flyState;
  double flyIn = 0.0;
  double flyOut = 0.0;

  bool operator==(const ReplayEvent&) const = default;
};

// Calibration of one replay camera against the court.
struct FlyCamera {
  int camera = 1;
  std::string mode = "Fixed";  // "Fixed" or "PanZoom"
  std::vector<double> K;       // 3x3 camera matrix by rows
  std::vector<double> R;       // 3x3 rotation by rows
  std::vector<double> t;       // translation, metres
  int width = 0;
  int height = 0;
  double error = -1.0;         // reprojection error in pixels; -1: not solved
  std::vector<double> points;  // landmark index, x, y per picked landmark
  std::string reference;

  bool operator==(const FlyCamera&) const = default;
};

// A named fly-through.
struct FlyPreset {
  std::string name;
  std::vector<int> cameras;
  double flySeconds = 3.0;
  double before = 3.0;
  double after = 3.0;
  std::string engine = "3D";  // "-", "3D" or "AI"
  std::string provider = "Dummy";
  std::string prompt;

  bool operator==(const FlyPreset&) const = default;
};

struct FlySettings {
  std::string court = "Basketball FIBA";
  std::vector<FlyCamera> cameras;
  std::vector<FlyPreset> presets;

  bool operator==(const FlySettings&) const = default;
};

struct ReplaySource {
  // Copies, moves and the destructor are compiled once, in input_state_copies.cpp.
  ReplaySource();
  ReplaySource(const ReplaySource&);
  ReplaySource(ReplaySource&&) noexcept;
  ReplaySource& operator=(const ReplaySource&);
  ReplaySource& operator=(ReplaySource&&) noexcept;
  ~ReplaySource();

  std::vector<std::optional<std::string>> cameras;  // input key, "Output" or nothing
  double bufferSeconds = 3600.0;
  std::string quality = "HQ";
  std::vector<ReplayEvent> events;
  double bitrate = 10.0;  // Mbit/s
  std::string channel = "AB";
  double speed = 1.0;
  bool live = true;
  bool recording = false;
  std::string folder;
  std::string size = "1920x1080";
  std::string frameRate;  // defaultFrameRate()
  bool autoDelete = false;
  int recordingBuffer = 1;  // seconds
  std::vector<std::string> storage;
  std::string audioSource = "Camera1";
  std::string audioChannels = "Master";
  ReplayTransition inTransition;
  ReplayTransition outTransition;
  ReplayTransition eventTransition;
  bool matchSpeed = false;
  std::vector<std::string> eventNames;
  std::vector<std::string> tags{"-", "GOAL", "FOUL", "SAVE"};
  int selectedList = 0;
  int cameraA = 1;
  int cameraB = 2;
  bool quad = false;
  int idDigits = 4;
  bool autoSort = true;
  bool doubleClickPlay = true;
  bool autoTransition = true;
  bool continuePlayback = false;
  bool liveSources = false;
  double preRoll = 0.0;
  double postRoll = 0.0;
  std::string musicFile;
  double musicVolume = 100.0;
  bool music = false;
  bool loop = false;
  bool reverse = false;
  std::string exportFolder;
  std::string exportQuality = "MP4 High Quality";
  FlySettings fly;

  bool operator==(const ReplaySource&) const = default;
};

void to_json(json& j, const ReplayTransition& r);
void from_json(const json& j, ReplayTransition& r);
void to_json(json& j, const ReplayEvent& r);
void from_json(const json& j, ReplayEvent& r);
void to_json(json& j, const FlyCamera& r);
void from_json(const json& j, FlyCamera& r);
void to_json(json& j, const FlyPreset& r);
void from_json(const json& j, FlyPreset& r);
void to_json(json& j, const FlySettings& r);
void from_json(const json& j, FlySettings& r);
void to_json(json& j, const ReplaySource& r);
void from_json(const json& j, ReplaySource& r);

}  // namespace brv
