// What the recordings of a take tell the timeline export, which lines the
// files of one take up on an editing timeline. Every hook is empty until
// the export installs it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brv::nle {

struct TakeFile {
  std::string name;      // display name of the source
  std::string path;
  std::string inputKey;  // key of the recorded input, empty otherwise
  std::string bus;       // audio bus source of a bus WAV ("Master", "BusA"...), empty otherwise
  bool program = false;  // the file records the program output
  bool video = true;
  bool audio = false;
  int audioChannels = 2;
};

struct TakeExport {
  std::function<void(double fps, int width, int height, const std::string& folder, const std::string& take)> beginTake;
  std::function<void(const TakeFile&)> addFile;
  // Ends the take; `ready` says when every file of it is closed.
  std::function<void(bool exportTimeline, std::function<bool()> ready)> endTake;
  std::function<void()> discardTake;
  // Writes the timelines of the last take now; the paths written.
  std::function<std::vector<std::string>()> exportLastTake;
};

TakeExport& takeExport();

}  // namespace brv::nle
