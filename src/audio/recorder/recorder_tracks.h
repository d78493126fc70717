// The Audio Recorder's track list and destination folder, kept in the
// settings blob "audioRecorder", and the names its files and taps get.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace brv::audio {

struct RecorderTrack {
  RecorderTrack() = default;
  RecorderTrack(std::string name, std::string source = "Inputs",
                         std::vector<std::string> inputs = {}, bool enabled = true)
      : name(std::move(name)), source(std::move(source)), inputs(std::move(inputs)),
        enabled(enabled) {}

  std::string name;
  std::string source = "Inputs";  // "Master", "Bus A".."Bus G" or "Inputs"
  std::vector<std::string> inputs;
  bool enabled = true;

  bool operator==(const RecorderTrack&) const = default;
};

inline const char* const kRecorderBlob = "audioRecorder";

// Reads a blob leniently: values of the wrong type take their defaults. An
// empty list becomes the single track "Track 1".
std::vector<RecorderTrack> tracksFromBlob(const nlohmann::json& blob);
// The folder as stored, empty when absent.
std::string folderFromBlob(const nlohmann::json& blob);
// Sets "tracks" and "folder" of `blob` (made an object first), leaving its
// other members alone.
void writeBlob(nlohmann::json& blob, const std::vector<RecorderTrack>& tracks,
               const std::string& folder);

// The settings blob, the tracks read from it, and saving both (GUI thread).
nlohmann::json recorderBlob();
std::vector<RecorderTrack> loadTracks();
void saveTracks(const std::vector<RecorderTrack>& tracks, const std::string& folder);
// The stored folder, else the recording folder of the settings, else the
// user's Documents folder followed by "/Brivane".
std::string audioFolder();

// The file name's track part: the name, or "Track <position>" when empty,
// with \ / : * ? " < > | replaced by "_".
std::string trackFileTitle(const RecorderTrack& track, int position);
// The tap that feeds a track: "Master", "Bus<letter>" or "sum:<keys>".
std::string trackTapSource(const RecorderTrack& track);
// `folder` + "/" + `fileName`, numbered " 2" to " 999" before the extension
// while the path exists on disk or is in `taken`.
std::string freePath(const std::string& folder, const std::string& fileName,
                     const std::set<std::string>& taken);

}  // namespace brv::audio
