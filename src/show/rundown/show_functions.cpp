#include "show/rundown/show_functions.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <any>
#include <cmath>
#include <memory>

#include "app/background_free.h"
#include "app/file_kinds.h"
#include "app/later_answer.h"
#include "app/paths.h"
#include "app/prepared_calls.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/room.h"
#include "engine/engine.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_import.h"
#include "show/schedule/scheduler.h"
#include "state/api_error.h"

namespace brv::show {

namespace {

// The CSV files a remote caller exports: .csv names below Documents/Brivane or the
// data folder (links in the folders followed before comparing).
bool allowedForRemote(const QString& path) {
  if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) return false;
  const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
  if (parent.isEmpty()) return false;
  for (const QString& folder : {Paths::documents() + QStringLiteral("/Brivane"), Paths::dataDir()}) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && (parent == root || parent.startsWith(root + QLatin1Char('/'))))
      return true;
  }
  return false;
}

// The display StudioClockFullscreen's Value names (-1 toggles, 0 closes).
// A display that is not there is refused, as Fullscreen refuses a number
// it has not: the clock never covers another screen in its place.
int studioClockDisplay(const std::string& value) {
  const int display = studioClockFullscreenValue(value);
  if (const int screens = static_cast<int>(QGuiApplication::screens().size());
      screens > 0 && display > screens)
    throw ApiError("Value = display number (1 to " + std::to_string(screens) +
                   " here), Off, or empty to toggle: there is no display " +
                   std::to_string(display));
  return display;
}

QString csvPath(const CallArgs& args) {
  const QString path = QString::fromStdString(args.value).trimmed();
  if (path.isEmpty()) throw ApiError("Value = full path of the CSV file");
  return path;
}

ApiError refused(const char* what, const QString& path, const QString& why) {
  qWarning("%s %s refused: %s", what, qPrintable(path), qPrintable(why));
  return ApiError((what == std::string("RundownImportCSV") ? "Unable to open " : "Unable to write ") +
                  path.toStdString());
}

// A remote caller's file, judged as every remote file read is (inside the
// folders of Settings ▸ Web Controller, never the data folder, a file of
// its kind); an empty path when the call refuses it (with `why`, the log's
// words).
QString remoteCsvToRead(const QString& path, QString* why) {
  const PathCheck check = checkRemotePath(path, PathAccess::Read, remoteDefaultFolders());
  if (!check.ok()) {
    *why = check.refusal;
    return {};
  }
  if (const QString kind = remoteKindRefusal(check.path, "CSV file"); !kind.isEmpty()) {
    *why = kind;
    return {};
  }
  return check.path;
}

// "autoAdvance", "colour", "duration", … and their quotes and colons, which
// every stored segment writes.
constexpr std::int64_t kStoredSegmentMembers = 120;

// The fewest bytes the stored form of what a CSV file brings takes, read
// from its bytes alone: each row outside quotes that holds a character no
// reading takes for blank (printable ASCII but quotes and separators)
// becomes a segment of its own, but for a header.
std::int64_t csvBytesAtLeast(const QByteArray& bytes) {
  std::int64_t rows = 0;
  bool quoted = false, marked = false;
  for (const char c : bytes) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\n' && !quoted) {
      rows += marked ? 1 : 0;
      marked = false;
    } else if (c > ' ' && c < 0x7f && c != ',' && c != ';') {
      marked = true;
    }
  }
  rows += marked ? 1 : 0;
  // An id of one character at least.
  return std::max<std::int64_t>(rows - 1, 0) * (kStoredSegmentMembers + 1);
}

void importCsv(Engine& engine, const CallArgs& args) {
  const QString path = csvPath(args);
  const CallOrigin origin = engine.functions().origin();
  QString file = path;
  if (origin == CallOrigin::Remote) {
    QString why;
    file = remoteCsvToRead(path, &why);
    // Answered in the words of every remote file read (the call's declared
    // path was judged so before it ran): a file that changed since is
    // refused the same way.
    if (file.isEmpty()) {
      qWarning("RundownImportCSV %s refused: %s", qPrintable(path), qPrintable(why));
      throw ApiError("Unable to open " + path.toStdString() + kRemoteFolderRule);
    }
    // A way back that cannot keep the operator's work refuses before the
    // file is read or parsed.
    if (const QString cause = wayBackWriteRefusal(WayBackChange::Edit); !cause.isEmpty())
      refuseForWayBackRoom(cause);
  } else {
    const PathCheck check = checkPathForReading(path, PathCaller::Local);
    if (!check.ok()) throw refused("RundownImportCSV", path, check.refusal);
    file = check.path;
  }
  QString error;
  // A remote caller's file replaces the segments remote callers made; the
  // operator's stay, and the answer says so.
  std::size_t kept = 0;
  Rundown& rundown = Rundown::get();
  // Read and parsed already, off the GUI thread, while the call waited to
  // run; parsed again here when the rundown changed meanwhile.
  std::shared_ptr<RundownImport> readied;
  if (const auto prepared = takePreparedCall("RundownImportCSV", args.value))
    readied = std::any_cast<std::shared_ptr<RundownImport>>(prepared->take());
  // What the install left of it (all of it when the call is refused) goes
  // on the freeing worker.
  const auto drop = qScopeGuard([&readied] {
    if (readied) freeValueInBackground(std::move(readied));
  });
  const bool fits = readied && readied->author.surface() == origin.surface() &&
                    readied->revision == rundown.dataRevision();
  // A remote caller's rows are all new to the way back (each segment gets
  // an id of its own): an import the way back would refuse once installed
  // is refused before, at the cost of weighing what it brings.
  if (fits && origin.remote() && readied->error.isEmpty() && !readied->append)
    if (const QString why = incomingBoundRefusal(readied->broughtBytes); !why.isEmpty())
      refuseForWayBackRoom(why);
  bool ok = false;
  if (fits) {
    ok = rundown.installImport(std::move(*readied), &error, &kept);
  } else if (origin.remote()) {
    // Read here, and weighed by the rows it holds before it is parsed.
    if (const std::optional<QByteArray> bytes =
            readRundownCsv(file, rundownCsvFolders(origin), &error)) {
      if (const QString why = incomingBoundRefusal(csvBytesAtLeast(*bytes)); !why.isEmpty())
        refuseForWayBackRoom(why);
      ok = rundown.importCsvBytes(*bytes, false, &error, origin, &kept);
    }
  } else {
    ok = rundown.importCsv(file, false, &error, origin, &kept);
  }
  if (!ok) {
    if (error.startsWith(QLatin1String("Unable to open "))) error = "Unable to open " + path;
    throw ApiError(error.toStdString());
  }
  if (kept > 0)
    engine.functions().setReply(std::to_string(kept) +
                                " segments of the operator were kept: a remote caller replaces "
                                "only the segments remote callers made");
}

void exportCsv(Engine& engine, const CallArgs& args) {
  const QString path = csvPath(args);
  const bool remote = engine.functions().origin() == CallOrigin::Remote;
  const PathCheck check =
      checkPathForWriting(path, remote ? PathCaller::Remote : PathCaller::Local);
  if (!check.ok()) throw refused("RundownExportCSV", path, check.refusal);
  if (remote && !allowedForRemote(path))
    throw refused("RundownExportCSV", path, "a remote caller writes .csv files of the Brivane folders only");
  // A remote caller's file is made in its folder as that folder is opened
  // and judged: a folder swapped for a link after the checks leads nowhere.
  if (remote) {
    QString reason;
    if (writeRemoteFileAtomically(path, Rundown::get().csvText(engine.functions().origin()),
                                  remoteWriteFolders(), &reason) != AtomicWriteResult::Written) {
      qWarning("RundownExportCSV %s: %s", qPrintable(path), qPrintable(reason));
      throw ApiError("Unable to write " + path.toStdString());
    }
    return;
  }
  QString error;
  if (!Rundown::get().exportCsv(path, &error, engine.functions().origin()))
    throw ApiError(error.toStdString());
}

void addTime(Engine&, const CallArgs& args) {
  QString text = QString::fromStdString(args.value).trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  if (!ok || !std::isfinite(seconds)) throw ApiError("Value = seconds (e.g. 30 or -30)");
  Rundown::get().addTime(seconds);
}

void switchScheduler(Engine& engine, bool on) {
  Scheduler& scheduler = Scheduler::get();
  if (scheduler.data.enabled == on)
    return engine.functions().setNothingMatched(
        on ? "Nothing changed: the Scheduler is already on"
           : "Nothing changed: the Scheduler is already off");
  scheduler.setEnabled(on);
}

FunctionDef def(const char* name, const char* help, FunctionHandler handler,
                std::vector<std::string> parameters = {}) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  if (handler) {
    d.owner = "show";
    d.handler = std::move(handler);
  } else {
    d.notBuilt = NotBuiltAnswer::NotFound;
  }
  return d;
}

template <void (Rundown::*Op)()>
FunctionHandler op() {
  return [](Engine&, const CallArgs&) { (Rundown::get().*Op)(); };
}

// The functions as they are listed, before their file parameters are declared.
std::vector<FunctionDef> showFunctionList();

}  // namespace

std::shared_ptr<PreparedCall> prepareRundownImport(const FunctionCall& call, CallOrigin origin) {
  // Nothing is read for an import the way back refuses before it reads.
  if (!origin.remote() || wayBackStateLost()) return nullptr;
  const QString path = QString::fromStdString(call.value()).trimmed();
  QString why;
  const QString file = path.isEmpty() ? QString() : remoteCsvToRead(path, &why);
  // What the call refuses is left to it, read nowhere.
  if (file.isEmpty()) return nullptr;
  return std::make_shared<PreparedCall>(
      "RundownImportCSV", call.value(),
      [file, folders = rundownCsvFolders(origin),
       base = rundownImportBase(Rundown::get(), false, origin)]() mutable {
        auto imported = std::make_shared<RundownImport>();
        if (const std::optional<QByteArray> bytes = readRundownCsv(file, folders, &imported->error))
          *imported = parseRundownCsv(*bytes, std::move(base));
        else
          imported->author = base.author;
        imported->revision = base.revision;
        // What the base held goes here, on this thread.
        base = {};
        return std::any(std::move(imported));
      });
}

std::vector<FunctionDef> showFunctions() {
  std::vector<FunctionDef> defs = showFunctionList();
  for (FunctionDef& def : defs)
    if (def.name == "StudioClockFullscreen")
      def.valueCheck = [](const std::string& value) { studioClockDisplay(value); };
  declarePaths(defs, "RundownImportCSV",
               {{.parameter = "Value", .access = PathAccess::Read, .kind = "CSV file"}});
  declarePaths(defs, "RundownExportCSV",
               {{.parameter = "Value", .access = PathAccess::Write, .kind = "CSV file",
                 .folders = remoteWriteFoldersFor, .refusal = "Unable to write %v"}});
  return defs;
}

namespace {

std::vector<FunctionDef> showFunctionList() {
  return {
      def("RundownStart",
          "Start the show: the first segment goes on air (or resume after RundownStop).",
          op<&Rundown::start>()),
      def("RundownStop", "Stop (hold) the show and segment clocks; RundownStart resumes.",
          [](Engine& engine, const CallArgs&) {
            if (!Rundown::get().running)
              return engine.functions().setNothingMatched(
                  "Nothing changed: the rundown is not running");
            Rundown::get().stop();
          }),
      def("RundownStartStop", "Toggle RundownStart / RundownStop.", op<&Rundown::startStop>()),
      def("RundownReset", "Reset the rundown: nothing on air, actual times cleared.",
          [](Engine& engine, const CallArgs&) {
            if (!Rundown::get().hasLiveState())
              return engine.functions().setNothingMatched(
                  "Nothing changed: the rundown has nothing on air and no actual times");
            Rundown::get().reset();
          }),
      def("RundownNext",
          "Go: put the next segment on air and run its actions (ends the show after the last "
          "one).",
          op<&Rundown::next>()),
      def("RundownPrevious", "Go back to the previous segment.", op<&Rundown::previous>()),
      def("RundownSelect", "Put a segment on air. Value = 1-based segment number or segment name.",
          [](Engine&, const CallArgs& a) { Rundown::get().selectRef(a.value); }, {"Value"}),
      def("RundownAddTime", "Add time to the segment on air. Value = seconds (e.g. 30 or -30).",
          &addTime, {"Value"}),
      def("RundownImportCSV", "Replace the rundown with a CSV file. Value = full path.", &importCsv,
          {"Value"}),
      def("RundownExportCSV", "Export the rundown to a CSV file. Value = full path.", &exportCsv,
          {"Value"}),
      def("SchedulerOn", "Enable the Scheduler (time-of-day events).",
          [](Engine& engine, const CallArgs&) { switchScheduler(engine, true); }),
      def("SchedulerOff", "Disable the Scheduler.",
          [](Engine& engine, const CallArgs&) { switchScheduler(engine, false); }),
      def("SchedulerOnOff", "Toggle the Scheduler on / off.",
          [](Engine&, const CallArgs&) {
            Scheduler& s = Scheduler::get();
            s.setEnabled(!s.data.enabled);
          }),
      def("SchedulerRunEvent",
          "Run a scheduled event now. Value = 1-based event number or event note.",
          [](Engine&, const CallArgs& a) {
            // A controller that waits for its answer hears how the event's
            // call went: a refusal is an error, never a success.
            Scheduler::get().runRef(a.value, laterAnswerOfSteps("SchedulerRunEvent"));
          },
          {"Value"}),
      def("StudioClockFullscreen",
          "Show the Studio Clock fullscreen. Value = display number, Off to close, empty to "
          "toggle.",
          [](Engine&, const CallArgs& a) {
            const int display = studioClockDisplay(a.value);
            const auto& action = studioClockFullscreenAction();
            if (!action) throw ApiError("The Studio Clock is not available");
            action(display);
          },
          {"Value"}),
  };
}

}  // namespace

std::function<void(int)>& studioClockFullscreenAction() {
  static std::function<void(int)> action;
  return action;
}

int studioClockFullscreenValue(const std::string& value) {
  const QString v = QString::fromStdString(value).trimmed();
  if (v.isEmpty()) return -1;
  if (v.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) return 0;
  bool ok = false;
  const int n = v.toInt(&ok);
  if (ok && n >= 0) return n;
  throw ApiError("Value = display number (1, 2 …), Off, or empty to toggle");
}

}  // namespace brv::show
