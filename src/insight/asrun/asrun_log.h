// The as-run log: what went on air during this session, in time order.
// It lives in memory for the life of the process; each event is also
// appended to a daily CSV file in the data folder, by a writer thread of
// its own (asrun_daily.h), in the order logged. The state watcher turns
// changes of the production into events after every frame; the function
// observer, markers and clearing write the rest. Reports and exports read
// the list through the const queries below.
//
// GUI thread only.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/switching/switching_types.h"
#include "insight/asrun/asrun_types.h"

namespace brv {
class Engine;
class FunctionCall;
}

namespace brv::asrun {

// One stretch of program output showing one source.
struct Shot {
  double start = 0;
  double end = 0;
  std::string inputKey;  // empty for black
  std::string title;
  int input = 0;
  std::string effect;
  double transitionMs = 0;
  // How many inputs were put in place of the first under this key before
  // this one: an input that replaced another is a source of its own.
  int replacement = 0;
};

struct ScreenTimeRow {
  std::string inputKey;
  std::string title;
  int input = 0;
  double onAirMs = 0;
  double longestMs = 0;
  std::int64_t shots = 0;
  double percent = 0;
};

// CSV quoting shared by the daily file and the exports.
std::string csvField(const std::string& field);
// csvField of the field in at most `most` bytes: the field cut at a
// character's boundary and ended with "…" where the whole does not fit.
std::string csvFieldWithin(const std::string& field, std::size_t most);

// The words a remote caller's call is answered with while the daily
// file's writer is behind by its bound.
inline constexpr const char* kDailyWriterBusy =
    "Busy: the as-run log's lines are still being written to its daily file; the call did not "
    "run, sending it again later is safe";

class Log {
 public:
  static constexpr std::size_t kMaxEvents = 100000;
  static constexpr std::size_t kTrim = 10000;
  // The events kept in memory take at most this many bytes (their records
  // and texts); past it the oldest tenth goes.
  static constexpr std::size_t kMaxEventBytes = 32u << 20;
  // A daily file grows to this size at most; the lines of remote callers'
  // calls stop earlier, so that the operator's own events still have room
  // after a controller has filled the file. A remote caller's line also
  // stops where it would leave less than the remote callers' free-space
  // floor on the disk.
  static constexpr std::int64_t kMaxDailyBytes = 64ll << 20;
  static constexpr std::int64_t kRemoteDailyBytes = 48ll << 20;
  // One line of a daily file takes at most this many bytes: its longest
  // texts (a title of thousands of characters) are cut, ending in "…".
  static constexpr std::size_t kMaxDailyLineBytes = 4096;

  static Log& get();
  Log() = default;

  // The engine that gives time, frame rate, frame signals and functions:
  // the module sets the one it is handed at init, tests their own. Nothing
  // may use the log's engine before.
  void setEngine(Engine* engine) { engine_ = engine; }
  Engine& engine() const;

  // ---- model --------------------------------------------------------------
  std::vector<Event> events;
  std::uint64_t nextId = 0;
  std::uint64_t revision = 0;
  double sessionStart = 0;
  std::vector<Span> recordings;
  std::vector<Span> streams;
  std::vector<McTake> takes;
  std::int32_t markerCount = 0;
  std::string flashLabel;
  double flashUntil = 0;
  std::string lastFunction;
  double lastFunctionTime = 0;

  // The watcher's remembered state.
  struct Debounce {
    bool on = false;
    double offSince = 0;
  };
  bool primed = false;
  bool fadeToBlackOn = false;
  std::array<bool, 8> overlayOn{};
  std::array<std::string, 8> overlayKeys{};
  std::string lastProgram;
  std::string lastPresetPath;
  bool transitionSeen = false;
  double transitionStart = 0;
  std::string transitionEffect;
  // The seen transition as the switcher runs it: its start in engine
  // milliseconds and the length it was asked for (0 when the T-bar drives
  // it, or when the switcher holds none).
  double transitionRunStart = 0;
  double transitionAskedMs = 0;
  Debounce recordingFlag, ziredFlag, externalFlag;
  std::vector<Debounce> streamFlags;

  // ---- a copy for other threads ---------------------------------------------
  // A copy of the log that answers its queries and exports from what holds
  // now (the time, frame rate, options, the production's name and output
  // size, the inputs' titles) without reaching the engine or the store, so
  // that it may make them on any thread. GUI thread.
  Log detached() const;
  // The options, the production's name, the output size and an input's
  // title as the queries and exports read them.
  Options exportOptions() const;
  std::string presetName() const;
  std::string outputSize() const;
  std::string inputTitle(const std::string& inputKey) const;

  // ---- time ---------------------------------------------------------------
  double now() const;
  double fps() const;
  std::int64_t frames(double ms) const;
  std::string timecodeFrames(std::int64_t count) const;
  std::string timecode(double ms) const;

  // ---- writing ------------------------------------------------------------
  void fill(Event& event, const std::string& inputKey) const;
  void push(Event event);
  // Hands the event's line of the daily file to its writer.
  void appendDaily(const Event& event);
  // Blocks until every line handed to the daily files' writer is written
  // (or refused, and told).
  static void waitForDaily();
  void onFunction(const FunctionCall& call);
  std::string addMarker(const std::string& text);
  std::string flashText() const;
  void clear();
  // Whether a clear would take nothing: the log holds no event, or only
  // what the last clear wrote.
  bool holdsNothingToClear() const;

  // ---- watcher ------------------------------------------------------------
  // Stamps the session start, follows the engine's frames, functions and
  // switching.
  void start();
  void poll();
  // Logs what the switcher put on the main program: the input, when the
  // switch began, its effect and how long the transition really ran. A
  // transition ended early by a cut logs its own target first; an input put
  // in place of the one on air logs as a cut to it.
  void onSwitch(const switching::OnAirChange& change);
  std::string effectNow() const;

  // ---- queries ------------------------------------------------------------
  std::pair<double, double> range(Range wanted, Range* actual) const;
  std::vector<Shot> program(double from, double to) const;
  std::vector<ScreenTimeRow> screenTime(double from, double to) const;
  std::vector<double> durations(std::vector<char>* open = nullptr) const;
  const McTake* mcFor(double from, double to) const;

  // ---- exports ------------------------------------------------------------
  std::string csv() const;
  std::string edl(Range range) const;
  std::string fcpxml(Range range) const;
  std::string chapters(Range range, bool programChapters) const;
  std::string screenTimeCsv(Range range) const;
  static std::string reelFor(const std::string& inputKey, const std::string& title, int input,
                             std::map<std::string, std::string>& reels);
  std::string defaultPath(const std::string& label, const std::string& extension) const;
  // Writes the file whole (through a temporary file, so a failed write
  // keeps the old one); returns its absolute path. Throws ApiError. With
  // `remoteFolder`, the path is a remote caller's in that folder: the file is
  // made in its folder as it stands open and is judged inside `remoteFolder`,
  // and a link at the name is replaced, never written through.
  static std::string write(const std::string& path, const std::string& content,
                           const std::string& remoteFolder = {});
  // Where the watcher reads the running outputs' statistics (a JSON array
  // text); the outputs manager unless a test sets its own.
  static std::function<std::string()>& outputStats();
  // Test seam: called with each file about to be committed; false makes
  // the write fail as a full disk would.
  static std::function<bool()>& writeCheck();

 private:
  void debounce(Debounce& flag, bool value, double now, bool* started, bool* stopped) const;
  // The length of the seen transition whose program change a poll at `now`
  // logs, in milliseconds.
  double transitionLength(double now) const;
  // Trims the oldest events while the list passes its bounds.
  void keepBounds();
  // The bytes the events take, as kMaxEventBytes counts them.
  static std::size_t bytesOf(const Event& event);

  struct Surroundings {
    double now = 0;
    double fps = 0;
    Options options;
    std::string presetName;
    std::string outputSize;
    std::map<std::string, std::string> titles;  // by input key
  };
  std::optional<Surroundings> fixed_;
  Engine* engine_ = nullptr;
  // The bytes of `events` and the count they were summed over: a list
  // changed from outside is summed again.
  std::size_t eventBytes_ = 0;
  std::size_t eventsCounted_ = 0;
  // The revision and length the last clear left, while nothing came after.
  std::optional<std::pair<std::uint64_t, std::size_t>> cleared_;
};

}  // namespace brv::asrun
