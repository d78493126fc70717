// Attaches the as-run log to the system: its named functions, the HTTP
// route "asrun", the painting of the marker flash and the watcher.
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <semaphore>

#include "app/later_answer.h"
#include "app/thread_handoff.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "insight/asrun/asrun_daily.h"
#include "insight/asrun/asrun_files.h"
#include "insight/asrun/asrun_log.h"
#include "insight/insight_module.h"
#include "net/http/route_registry.h"
#include "ui/guides/overlay_places.h"

namespace brv::insight {

namespace {

using asrun::Log;
using asrun::Range;

// The copies of the log that answers and remote exports are made from: the
// GUI thread copies the log once for the requests that come while a copy
// is in use and the log has not changed (within a second). At most
// kCopiesHeld are held at once, whatever the number of requests: past it a
// request is answered from the newest.
constexpr std::size_t kCopiesHeld = 4;
// Texts (answers and exports) being made at once; the others wait on their
// worker, so that the texts held stay few too. An HTTP answer waits at most
// kAsRunTextWait, an export within its caller's bound.
constexpr std::ptrdiff_t kAnswersWritten = 2;

// What an export writes and the file name it takes when none is given.
struct ExportKind {
  const char* base;
  const char* extension;
  std::string (*text)(const Log& log, Range range);
};

const ExportKind& exportKind(const std::string& kind) {
  static const ExportKind csv{"As-Run Log", "csv", [](const Log& log, Range) { return log.csv(); }};
  static const ExportKind edl{"Program", "edl",
                              [](const Log& log, Range range) { return log.edl(range); }};
  static const ExportKind fcpxml{"Program", "fcpxml",
                                 [](const Log& log, Range range) { return log.fcpxml(range); }};
  static const ExportKind chapters{"Chapters", "txt", [](const Log& log, Range range) {
                                     return log.chapters(range,
                                                         log.exportOptions().chaptersProgram);
                                   }};
  static const ExportKind screenTime{
      "Screen Time", "csv", [](const Log& log, Range range) { return log.screenTimeCsv(range); }};
  if (kind == "CSV") return csv;
  if (kind == "EDL") return edl;
  if (kind == "FCPXML") return fcpxml;
  if (kind == "Chapters") return chapters;
  return screenTime;
}

void reportExported(const std::string& written) {
  std::printf("[asrun] exported %s\n", written.c_str());
  std::fflush(stdout);
}

std::shared_ptr<const Log> detachedLog();
std::counting_semaphore<kAnswersWritten>& textWriters();

// The exports of callers that wait off the GUI thread, one at a time and in
// the order they were called, so that two callers naming one file get two
// files, as they would one after the other.
QThreadPool& exportPool() {
  static QThreadPool pool;
  pool.setMaxThreadCount(1);
  return pool;
}

void runExport(const std::string& kind, Engine& engine, const CallArgs& args) {
  Log& log = Log::get();
  const ExportKind& what = exportKind(kind);
  const Range range = asrun::parseRange(args.call.get("SelectedName"), Range::LastRecording);
  const bool remote = engine.functions().origin() == CallOrigin::Remote;
  const std::string value = args.call.get("Value");
  const std::string defaultPath = value.empty() ? log.defaultPath(what.base, what.extension) : "";
  // A caller that can wait off the GUI thread has its answer when the file
  // is written; the text is made from a copy of the log meanwhile, and the
  // GUI thread serves the others.
  if (const std::shared_ptr<LaterAnswer> later = laterAnswer(args.call.function())) {
    // Past the caller's bound an export not yet begun is taken back (it
    // writes nothing); one begun goes on.
    auto begun = std::make_shared<std::atomic<int>>(0);  // 1 begun, 2 taken back
    later->boundWithin(
        laterAnswerBound(),
        [begun] {
          int waiting = 0;
          return begun->compare_exchange_strong(waiting, 2);
        },
        "Busy: earlier exports are still being written; this one was not begun, sending it "
        "again is safe",
        "Not completed yet: the export is still being written; the log says when it is");
    std::function<void()> task = [later, begun, copy = detachedLog(), &what, range, remote, value,
                                  defaultPath, folder = asrun::exportFolder()] {
      takeOver(&exportPool());
      if (int waiting = 0; !begun->compare_exchange_strong(waiting, 1)) return;
      try {
        const std::string path =
            value.empty() ? defaultPath : asrun::exportPath(value, remote, folder);
        std::string text;
        {
          textWriters().acquire();
          struct Release {
            ~Release() { textWriters().release(); }
          } release;
          text = what.text(*copy, range);
        }
        reportExported(Log::write(path, text, remote && !value.empty() ? folder : std::string()));
        if (later->gaveUp())
          qInfo("As-run export %s written after its caller was answered", path.c_str());
        later->finish("");
      } catch (const std::exception& e) {
        later->finish(e.what());
      }
    };
    handOff(&exportPool());
    exportPool().start(std::move(task));
    return;
  }
  const std::string folder = asrun::exportFolder();
  const std::string path = value.empty() ? defaultPath : asrun::exportPath(value, remote, folder);
  reportExported(
      Log::write(path, what.text(log, range), remote && !value.empty() ? folder : std::string()));
}

std::string isoLocal(double ms) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::LocalTime)
      .toString(Qt::ISODateWithMs)
      .toStdString();
}

// The last events as the route lists them.
std::string eventList(const Log& log) {
  const std::vector<double> durations = log.durations();
  nlohmann::json list = nlohmann::json::array();
  const std::size_t first = log.events.size() > 1000 ? log.events.size() - 1000 : 0;
  for (std::size_t i = first; i < log.events.size(); ++i) {
    const asrun::Event& e = log.events[i];
    list.push_back({{"id", static_cast<std::uint64_t>(e.id)},
                    {"time", isoLocal(e.time)},
                    {"timecode", log.timecode(e.time - e.origin)},
                    {"kind", asrun::kindName(e.kind)},
                    {"event", e.event},
                    {"input", e.input},
                    {"title", e.title},
                    {"details", e.details},
                    {"effect", e.effect},
                    {"transitionMs", e.transitionMs},
                    {"durationMs", durations[i] >= 0 ? nlohmann::json(std::round(durations[i]))
                                                     : nlohmann::json(nullptr)},
                    {"recording", e.recording}});
  }
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<const Log> detachedLog() {
  static std::deque<std::weak_ptr<const Log>> copies;
  static std::uint64_t newestRevision = 0;
  std::erase_if(copies, [](const std::weak_ptr<const Log>& copy) { return copy.expired(); });
  const Log& log = Log::get();
  std::shared_ptr<const Log> newest = copies.empty() ? nullptr : copies.back().lock();
  if (newest && ((newestRevision == log.revision && log.now() - newest->now() < 1000) ||
                 copies.size() >= kCopiesHeld))
    return newest;
  auto copy = std::make_shared<const Log>(log.detached());
  copies.push_back(copy);
  newestRevision = log.revision;
  return copy;
}

std::counting_semaphore<kAnswersWritten>& textWriters() {
  static std::counting_semaphore<kAnswersWritten> writers(kAnswersWritten);
  return writers;
}

std::atomic<std::chrono::milliseconds::rep>& textWaitMs() {
  static std::atomic<std::chrono::milliseconds::rep> ms{kAsRunTextWait.count()};
  return ms;
}

// The body is made on the server's worker once a text slot is free; past
// the bound the request is answered busy instead, before any status.
HttpReply answerLater(const char* type, std::function<std::string(const Log&)> make) {
  HttpReply reply{200, type, {}, {}};
  reply.makeBody = [copy = detachedLog(), make = std::move(make)] {
    if (!textWriters().try_acquire_for(std::chrono::milliseconds(textWaitMs().load())))
      throw HttpBusy(kAsRunTextBusy);
    struct Release {
      ~Release() { textWriters().release(); }
    } release;
    if (const std::function<void()>& held = asRunTextHeld()) held();
    return make(*copy);
  };
  return reply;
}

HttpReply route(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "HEAD")
    return {405, "text/plain", "Method not allowed", {}};
  const auto q = request.query.find("range");
  const Range range =
      asrun::parseRange(q == request.query.end() ? "" : q->second, Range::LastRecording);
  std::string path = request.path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.size() > 6) {
    const std::string segment = path.substr(path.rfind('/') + 1);
    if (segment == "csv")
      return answerLater("text/csv; charset=utf-8", [](const Log& log) { return log.csv(); });
    if (segment == "edl")
      return answerLater("text/plain; charset=utf-8",
                         [range](const Log& log) { return log.edl(range); });
    if (segment == "fcpxml")
      return answerLater("application/xml", [range](const Log& log) { return log.fcpxml(range); });
    if (segment == "chapters")
      return answerLater("text/plain; charset=utf-8", [range](const Log& log) {
        return log.chapters(range, log.exportOptions().chaptersProgram);
      });
    if (segment == "screentime")
      return answerLater("text/csv; charset=utf-8",
                         [range](const Log& log) { return log.screenTimeCsv(range); });
  }
  return answerLater("application/json", &eventList);
}

}  // namespace

void setAsRunTextWait(std::chrono::milliseconds wait) { textWaitMs() = wait.count(); }

std::function<void()>& asRunTextHeld() {
  static std::function<void()> held;
  return held;
}

void paintFlash(QPainter& painter, const QRect& area, bool output) {
  if (!output) return;
  const std::string text = Log::get().flashText();
  if (text.empty()) return;
  QFont font = painter.font();
  font.setWeight(QFont::Bold);
  const int h = area.height();
  const int px = h < 168 ? 12 : std::min(h / 14, 28);
  font.setPixelSize(px);
  const QFontMetrics metrics(font);
  // No wider than the monitor, its sides kept clear: a longer text is cut
  // at its end with an ellipsis.
  const int widest = std::max(area.width() - px, 4 * px);
  const QString label = metrics.elidedText(
      QString::fromUtf8("\u25C6 ") + QString::fromStdString(text), Qt::ElideRight, widest - 2 * px);
  const int width = std::min(metrics.horizontalAdvance(label) + 2 * px, widest);
  const QRect box = guides::placeOverlay(
      QRect((area.left() + area.right()) / 2 - width / 2, area.top() + h / 12, width, 2 * px));
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.addRoundedRect(box, px, px);
  painter.fillPath(path, QColor(10, 15, 20, 220));
  painter.setPen(QPen(QColor("#F2C230"), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawPath(path);
  painter.setFont(font);
  painter.drawText(box, Qt::AlignCenter, label);
}

void initAsRun(ModuleContext& context) {
  const auto def = [](const char* name, const char* help, std::vector<std::string> params,
                      FunctionHandler handler) {
    return FunctionDef{name, "As-Run Log", help, std::move(params), "insight", std::move(handler),
                       std::nullopt};
  };
  const auto exporter = [](std::string kind) {
    return [kind](Engine& engine, const CallArgs& args) { runExport(kind, engine, args); };
  };
  std::vector<FunctionDef> functions = {
      def("AddMarker",
          "Add a marker to the As-Run Log (shown on the Output monitor, exported to EDL / "
          "FCPXML / chapters). Value = optional text",
          {"Value"},
          [](Engine&, const CallArgs& args) { Log::get().addMarker(args.call.get("Value")); }),
      def("AsRunLogClear", "Clear the As-Run Log (the daily CSV file is kept)", {},
          [](Engine& engine, const CallArgs&) {
            Log& log = Log::get();
            if (log.holdsNothingToClear())
              return engine.functions().setNothingMatched(
                  log.events.empty()
                      ? "Nothing changed: the As-Run Log is empty"
                      : "Nothing changed: the As-Run Log holds nothing new since it was cleared");
            Log::get().clear();
          }),
      def("AsRunExportCSV", "Save the As-Run Log as CSV. Value = file (optional)", {"Value"},
          exporter("CSV")),
      def("AsRunExportEDL",
          "Save the program cuts as a CMX 3600 EDL. Value = file (optional), SelectedName = "
          "Recording / Stream / Session",
          {"Value", "SelectedName"}, exporter("EDL")),
      def("AsRunExportFCPXML",
          "Save the program cuts as FCPXML 1.9. Value = file (optional), SelectedName = "
          "Recording / Stream / Session",
          {"Value", "SelectedName"}, exporter("FCPXML")),
      def("AsRunExportChapters",
          "Save YouTube chapters (markers + program changes). Value = file (optional), "
          "SelectedName = Recording / Stream / Session",
          {"Value", "SelectedName"}, exporter("Chapters")),
      def("AsRunExportScreenTime",
          "Save the screen-time report (CSV). Value = file (optional), SelectedName = "
          "Recording / Stream / Session",
          {"Value", "SelectedName"}, exporter("ScreenTime"))};
  // A remote caller names a bare file of the export folder.
  for (const char* name : {"AsRunExportCSV", "AsRunExportEDL", "AsRunExportFCPXML",
                           "AsRunExportChapters", "AsRunExportScreenTime"})
    declarePaths(functions, name,
                 {nameInFolder("Value", PathAccess::Write, "export",
                               [] { return QString::fromStdString(asrun::exportFolder()); },
                               "Export file name refused: give a bare file name")});
  context.addFunctions("As-Run Log", functions);
  HttpRouteRegistry::add("asrun", &route);
  // A remote caller's call waits for no line: while the daily file's
  // writer is behind by its bound the call is turned away at its door, and
  // the operator's lines still queue.
  context.engine.functions().addDoorCheck([] {
    return asrun::DailyWriter::get().full() ? std::string(asrun::kDailyWriterBusy) : std::string();
  });
  Log::get().setEngine(&context.engine);
  Log::get().start();
}

}  // namespace brv::insight
