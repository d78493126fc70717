// The as-run log's records: event kinds, one logged event, the recording
// and stream spans, the ZiredAvazoz takes, report ranges and the options.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brv::asrun {

enum class Kind : std::int32_t {
  Session = 0,
  Program = 1,
  Overlay = 2,
  Recording = 3,
  Streaming = 4,
  ZiredAvazoz = 5,
  External = 6,
  FadeToBlack = 7,
  Marker = 8,
  Preset = 9,
  Function = 10,
};

// The display name; empty for a value outside the enumeration.
std::string kindName(Kind kind);
// Every kind in display order, Session last.
const std::vector<Kind>& allKinds();

struct Event {
  std::int64_t id = 0;
  double time = 0;    // ms since the epoch
  double origin = 0;  // timecode origin, ms since the epoch
  bool recording = false;
  Kind kind = Kind::Session;
  std::string event;
  std::string inputKey;
  std::string title;
  std::int32_t input = 0;
  std::string details;
  std::string effect;
  double transitionMs = 0;
  std::int32_t index = 0;
  bool on = false;
};

// A recording or stream period; `end` is 0 while it runs.
struct Span {
  double start = 0;
  double end = 0;
};

// One ZiredAvazoz take: the file it writes for each input key.
struct McTake {
  double start = 0;
  double end = 0;
  std::map<std::string, std::string> files;
};

enum class Range : std::int32_t { LastRecording = 0, LastStream = 1, WholeSession = 2 };

std::string rangeName(Range range);
// "rec…" → LastRecording, "stream" → LastStream, "session" or "all" →
// WholeSession, anything else (and empty) → fallback.
Range parseRange(const std::string& text, Range fallback);

struct Options {
  bool dailyCsv = true;
  bool logFunctions = false;
  bool dropFrame = false;
  bool chaptersProgram = true;
  double chapterGap = 10;  // seconds, 1..600
  std::string exportFolder;
};

// Read afresh from the settings blob "asrun" at every use.
Options options();
void setOptions(const Options& options);

}  // namespace brv::asrun
