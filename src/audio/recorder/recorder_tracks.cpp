/*
 * Converts the recorder's tracks and folder between settings JSON and RecorderTrack values, and
 * derives tap names and file paths from them. Loading goes from recorderBlob through
 * tracksFromBlob; saving rewrites only the recorder's two members of the stored blob.
 */
#include "audio/recorder/recorder_tracks.h"

#include <sys/stat.h>

#include "app/module_ext.h"
#include "app/paths.h"
#include "app/store.h"

namespace brv::audio {

using nlohmann::json;

namespace {

// A missing key, null or a number all give the fallback, so a damaged setting cannot throw here.
std::string stringOr(const json& o, const char* key, const std::string& fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// True for directories and other file kinds too; any stat failure counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<RecorderTrack> tracksFromBlob(const json& blob) {
  std::vector<RecorderTrack> tracks;
  if (blob.is_object()) {
    auto list = blob.find("tracks");
    if (list != blob.end() && list->is_array()) {
      for (const json& e : *list) {
        // An element that is not an object still becomes a default track, so the tracks after it
        // keep their positions.
        RecorderTrack t;
        if (e.is_object()) {
          t.name = stringOr(e, "name", "");
          t.source = stringOr(e, "source", "Inputs");
          auto en = e.find("enabled");
          if (en != e.end() && en->is_boolean()) t.enabled = en->get<bool>();
          auto in = e.find("inputs");
          if (in != e.end() && in->is_array())
            for (const json& k : *in)
              if (k.is_string()) t.inputs.push_back(k.get<std::string>());
        }
        tracks.push_back(std::move(t));
      }
    }
  }
  if (tracks.empty()) tracks.push_back(RecorderTrack{"Track 1"});
  return tracks;
}

std::string folderFromBlob(const json& blob) {
  return blob.is_object() ? stringOr(blob, "folder", "") : std::string();
}

void writeBlob(json& blob, const std::vector<RecorderTrack>& tracks, const std::string& folder) {
  if (!blob.is_object()) blob = json::object();
  json list = json::array();
  for (const auto& t : tracks)
    list.push_back({{"name", t.name}, {"source", t.source}, {"inputs", t.inputs},
                    {"enabled", t.enabled}});
  blob["tracks"] = std::move(list);
  blob["folder"] = folder;
}

json recorderBlob() {
  json blob = settingsExt(kRecorderBlob);
  return blob.is_object() ? blob : json::object();
}

std::vector<RecorderTrack> loadTracks() { return tracksFromBlob(recorderBlob()); }

void saveTracks(const std::vector<RecorderTrack>& tracks, const std::string& folder) {
  // Starts from the stored blob rather than an empty one, so members other than tracks and folder
  // survive the save.
  json blob = settingsExt(kRecorderBlob);
  writeBlob(blob, tracks, folder);
  setSettingsExt(kRecorderBlob, blob);
}

std::string audioFolder() {
  std::string folder = folderFromBlob(recorderBlob());
  if (folder.empty()) folder = Store::get().settings.recording.folder;
  if (folder.empty()) folder = (Paths::documents() + "/Brivane").toStdString();
  return folder;
}

// "Mix: A/B" becomes "Mix_ A_B", so a name cannot add a folder level to the path.
std::string trackFileTitle(const RecorderTrack& track, int position) {
  std::string title = track.name.empty() ? "Track " + std::to_string(position) : track.name;
  for (char& c : title)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return title;
}

// "Bus B" has five characters and gives "BusB". Any source other than Master or a bus counts as
// inputs: keys x and y give "sum:x,y".
std::string trackTapSource(const RecorderTrack& track) {
  if (track.source == "Master") return "Master";
  if (track.source.size() == 5 && track.source.compare(0, 4, "Bus ") == 0)
    return "Bus" + track.source.substr(4);
  std::string keys;
  for (const auto& k : std::as_const(track.inputs)) keys += (keys.empty() ? "" : ",") + k;
  return "sum:" + keys;
}

// The last dot splits the name, so with "a.b.wav" present the next candidate is "a.b 2.wav". The
// taken set covers paths the caller has already chosen. Nothing is created or reserved on disk.
std::string freePath(const std::string& folder, const std::string& fileName,
                     const std::set<std::string>& taken) {
  const auto dot = fileName.rfind('.');
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : fileName.substr(dot);
  std::string path = folder + "/" + fileName;
  for (int n = 2; n <= 999 && (exists(path) || taken.count(path)); ++n)
    path = folder + "/" + stem + " " + std::to_string(n) + ext;
  return path;
}

}  // namespace brv::audio
