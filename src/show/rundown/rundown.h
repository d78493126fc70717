// The show's running order and its run-time state: one process-wide object
// that holds the rundown of the open production (stored under the preset's
// "rundown" value) and what is on air, with the show and segment clocks.
//
// The clocks read the engine's time: "now" on the rundown clock is the
// engine's monotonic time while the show runs, and the moment it was held
// otherwise. Wall-clock values use the engine's wall clock in the local zone.
//
// Every change of the data goes through `edit`; the run-time state changes
// only through the transport operations. GUI thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/edit_authors.h"
#include "app/module_ext.h"
#include "show/rundown/rundown_data.h"
#include "state/function_call.h"

namespace brv {
struct BlobRows;
class Engine;
struct StoreChange;
}

namespace brv::show {

struct RundownImport;

// Segment status codes of `status`.
enum SegmentStatus { kPending = 0, kDone = 1, kOnAir = 2, kNext = 3 };

class Rundown : public QObject {
  Q_OBJECT

 public:
  static Rundown& get();

  // Follows the engine's clocks and runs its calls through it; loads the
  // rundown, follows preset loads and store changes and starts the tick.
  void init(Engine& engine);
  // Stops the tick and forgets the engine (at quit).
  void shutdown();
  // The engine alone (tests that drive the tick by hand).
  void setEngine(Engine* engine) { engine_ = engine; }
  // The engine the rundown runs its calls through (null before init).
  Engine* engine() const { return engine_; }

  // ---- model -------------------------------------------------------------
  void load();
  void syncFromStore();
  void edit(const std::function<void(RundownData&)>& change);
  // Installs new data whole, as edit does after its change.
  void commit(RundownData next);
  // The operator's edits of a few rows, as edit would make them, with only
  // those rows' stored forms written, whatever the rundown's length:
  // changes every segment whose id is `id`, each on a copy, so a change that
  // throws leaves the data whole;
  void editSegments(const std::string& id, const std::function<void(Segment&)>& change);
  // replaces the `count` segments from `at` on (both held within the list)
  // by `inserted`: an insert, a removal or a move of rows;
  void splice(std::size_t at, std::size_t count, std::vector<Segment> inserted);
  // removes every segment whose id is `id`;
  void removeSegments(const std::string& id);
  // sets the title.
  void setTitle(const std::string& title);
  int indexOf(const std::string& id) const;
  // "Now" on the rundown clock.
  std::int64_t ref() const;

  // ---- timing ------------------------------------------------------------
  // The index of the current segment (the first holding currentId), -1 for
  // none. Kept from the last search while the data's revision and the row
  // there stand, so the tick and the displays' reads cost no walk along a
  // long list.
  int currentIndex() const;
  // How many times currentIndex walked the list.
  std::uint64_t currentSearches() const { return currentSearches_; }
  int nextIndex() const;
  double plannedMs(int index) const;
  double plannedTotal() const;
  double segmentElapsed() const;
  double remaining() const;
  double showElapsed() const;
  double timeToEnd() const;
  double overUnder() const;
  QDateTime projectedEnd() const;
  double actual(int index) const;
  QDateTime startTime(int index) const;
  int status(int index) const;
  // Whether a reset would clear anything: a show started, held or finished,
  // a segment on air, actual times, an error or steps still to run.
  bool hasLiveState() const;
  // startTime and status of every segment in one pass (the displays' ten
  // refreshes a second): start times in epoch ms, -1 when invalid.
  std::vector<qint64> startTimesMs() const;
  std::vector<int> statuses() const;
  // The local date-time of the engine's wall clock.
  QDateTime wallNow() const;

  // ---- transport (failures throw ApiError) ---------------------------------
  void start();
  void stop();
  void startStop();
  void reset();
  void next();
  void previous();
  void finish();
  void goTo(int index, bool run);
  void select(int index);
  void selectRef(const std::string& ref);
  void addTime(double seconds);
  void leaveCurrent(int newIndex);
  void runActions(int index, std::string* errors);
  void setError(const QString& text);
  void tick();

  // ---- documents -----------------------------------------------------------
  nlohmann::json stateJson() const;
  // The whole file text of the CSV export by `writer`. A row of a segment
  // a remote caller made, and every row a remote caller writes, names its
  // author in an "Origin" column, which the reader takes back (other
  // readers pass over a column they do not know); a file with none has no
  // such column, as before.
  QByteArray csvText(CallOrigin writer = CallOrigin::Local) const;
  bool exportCsv(const QString& path, QString* error, CallOrigin writer = CallOrigin::Local) const;
  // Reads a file of at most kMaxCsvBytes.
  bool importCsv(const QString& path, bool append, QString* error,
                 CallOrigin author = CallOrigin::Local, std::size_t* kept = nullptr);
  // Imports already read bytes (the file's contents). `author` is who
  // brought the file: every segment a remote caller imports is its own,
  // whatever the file says, and its replace substitutes the segments remote
  // callers made: the operator's stay, in their order before the imported
  // ones, their number in `kept`. The operator's replace is the whole list.
  bool importCsvBytes(const QByteArray& bytes, bool append, QString* error,
                      CallOrigin author = CallOrigin::Local, std::size_t* kept = nullptr);
  // Installs an import made ready off the GUI thread (rundown_import.h) in
  // one step: false, with the import's error, when it brings nothing. Only
  // for an import whose base was taken at the rundown's present revision.
  bool installImport(RundownImport&& imported, QString* error, std::size_t* kept);
  // Moves on with every change of the data: an import parsed from a base
  // of an older revision is parsed again.
  std::uint64_t dataRevision() const { return dataRevision_; }
  static constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;
  // What an import may bring: a file past one of these imports nothing and
  // answers "The file is too large for a rundown: ..." with the bound.
  static constexpr std::size_t kMaxSegments = 100000;
  static constexpr std::size_t kMaxSegmentSteps = 100;  // in one row's Steps cell
  static constexpr std::size_t kMaxSteps = 200000;      // in the whole file

  // ---- data and run-time state (read by the displays) ----------------------
  RundownData data;
  bool running = false;
  bool started = false;
  bool finished = false;
  std::string currentId;
  std::int64_t showStartMs = 0;
  std::int64_t segmentStartMs = 0;
  std::int64_t heldAtMs = 0;
  double extraMs = 0;
  std::map<std::string, double> playedMs;
  std::map<std::string, QDateTime> startedAt;
  QDateTime finishedAt;
  int generation = 0;
  QString error;

 Q_SIGNALS:
  void dataChanged();
  void liveChanged();
  void ticked();

 private:
  Rundown();
  void onStoreChanged(const StoreChange& change);
  // The engine's monotonic ms (the rundown clock's counter).
  std::int64_t counter() const;
  void resetLive();
  // Puts `next` in place of the data and writes its stored form over the
  // blob, only the rows that differ from the data it replaces while the
  // blob is the rundown's own last write, otherwise taking the segments'
  // stored forms from `built` (see storeInto).
  void install(RundownData next, nlohmann::json::array_t&& built = {}, std::size_t builtFrom = 0);
  // Puts `next` in place of the data; a long rundown replaced is freed on a
  // worker.
  void takeData(RundownData next);
  // What commit makes of every segment it installs: an id, a duration of
  // at least 0.
  static void normalise(Segment& s);
  // After the data changed, writes its stored form: through `write`, which
  // writes the rows that changed, while the blob is the rundown's own last
  // write and nothing is `built`; otherwise whole (see storeInto).
  void writeRows(const std::function<void(nlohmann::json&, BlobRows&)>& write,
                 nlohmann::json::array_t&& built = {}, std::size_t builtFrom = 0);
  // The blob is the rundown's own last write, the stored form of the data.
  bool ownBlob() const;
  // Runs a call of a segment through the engine with the segment's
  // origin; false with "<function>: <reason>".
  bool runCall(const FunctionCall& call, std::string* message, CallOrigin origin);
  // Runs the delayed steps that are due; drops those of an older generation.
  void runDueSteps();
  // Runs a step of a segment with the segment's origin. A step that a remote
  // caller's call brought about waits for that caller's turn when it is
  // heavy, readied first (engine/catalog/calls_in_turn.h), and is dropped
  // when the segment was left meanwhile. A failure is told to `failed`
  // while the step runs here and now, later to the rundown's error.
  void runStep(const FunctionCall& call, CallOrigin origin, const std::string& turnCaller,
               int stepGeneration, std::vector<std::string>* failed);

  struct PendingStep {
    double dueMs;  // engine ms
    int generation;
    FunctionCall call;
    CallOrigin origin;
    std::string turnCaller;  // the remote caller whose call led to it
    // Whose edits that call made: the step's too, weighed as the caller's
    // own change when it is a remote caller's.
    EditAuthor author;
  };
  // Held by a step waiting for its turn.
  std::shared_ptr<char> life_ = std::make_shared<char>();
  Engine* engine_ = nullptr;
  // The stamp of the stored blob the rundown last read or wrote.
  ExtStamp stamp_;
  // The stamp of the rundown's own last write, or of a blob it read (an
  // open, another writer's) in exactly the stored form, while the blob
  // under it is the stored form of the data; none after a blob of another
  // form.
  ExtStamp written_;
  std::uint64_t dataRevision_ = 0;
  // The last search of currentIndex: what it looked for, in which data.
  struct CurrentAt {
    std::uint64_t revision = 0;
    std::size_t rows = 0;
    std::string id;
    int index = -1;
    bool valid = false;
  };
  mutable CurrentAt currentAt_;
  // plannedTotal of a revision of the data.
  struct PlannedAt {
    std::uint64_t revision = 0;
    std::size_t rows = 0;
    double total = 0;
    bool valid = false;
  };
  mutable PlannedAt plannedAt_;
  mutable std::uint64_t currentSearches_ = 0;
  QTimer tickTimer_;
  std::vector<PendingStep> pending_;
};

}  // namespace brv::show
