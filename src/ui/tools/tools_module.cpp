/*
 * Registers the tool windows under string ids at start-up and runs single media jobs for the test
 * harness. init fills the registries with closures that hold the engine by reference, so the
 * engine has to outlive those entries. runMediaJob checks both paths, probes the source, then
 * hands the work to a JobRunner and waits in a local event loop, which makes an asynchronous job
 * look like a plain call that returns its error text.
 */
#include "ui/tools/tools_module.h"

#include <QEventLoop>
#include <QWidget>
#include <QVariant>

#include "app/registries/dialog_registry.h"
#include "app/safe_path.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "ui/tools/diagnostics_window.h"
#include "ui/tools/job_runner.h"
#include "ui/tools/media/media_jobs.h"
#include "ui/tools/media_converter.h"
#include "ui/tools/overlay_settings.h"
#include "ui/tools/shortcuts_panel.h"
#include "ui/tools/statistics_window.h"
#include "ui/tools/triggers_manager.h"
#include "ui/tools/video_tools.h"

namespace brv::tools {

// "remux", "repair", "sequence" (numbered PNG images: the target's "%05d",
// or "_%05d" before its suffix when it has none) and, for any other kind,
// a ProRes 422 (standard) MOV.
QString runMediaJob(const QString& kind, const QString& source, const QString& target) {
  // Checked before anything opens the file: a FIFO would block the worker
  // and a control character would make the opened name differ.
  const PathCheck in = checkPathForReading(source, PathCaller::Local);
  if (!in.ok()) return "Refused " + source + ": " + in.refusal;
  const PathCheck out = checkPathForWriting(target, PathCaller::Local);
  if (!out.ok()) return "Refused " + target + ": " + out.refusal;
  if (!media::probe(in.path).hasStreams) return "Unknown format";

  JobRunner runner;
  // The finish callback writes ok and error by reference. That holds because this frame stays in
  // loop.exec() until the callback quits the loop, while events are still handled in the meantime.
  QEventLoop loop;
  bool ok = false;
  QString error;
  const QString from = in.path;
  runner.run(
      [kind, from, target](const std::atomic<bool>& cancel, const JobRunner::ProgressFn& progress,
                           QString* message) {
        if (kind == "remux" || kind == "repair")
          return media::remux(from, target, kind == "repair", cancel, progress, message);
        if (kind == "sequence")
          return media::imageSequence(
              from, target.contains("%05d") ? target : media::imagePatternFor(target), cancel,
              progress, message);
        return media::toProRes(from, target, 2, cancel, progress, message);
      },
      {},
      [&](bool success, const QString& text) {
        ok = success;
        error = text;
        loop.quit();
      });
  loop.exec();
  // An empty result means success, so a failure that brought no text has to become "failed" or the
  // caller would take it for a success.
  if (ok) return QString();
  return error.isEmpty() ? QString("failed") : error;
}

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  DialogRegistry::add("triggers", [] { openTriggersManager(); });
  DialogRegistry::add("triggersManager", [] { openTriggersManager(); });
  DialogRegistry::add("statistics", [&engine] { openStatistics(engine, "Overview"); });
  // Gives ids such as "statistics:SRT". The closure keeps the bare pointer `tab`, which stays
  // valid because it points to a string literal.
  for (const char* tab : {"Overview", "SRT", "Encoders", "NDI / OMT", "Fill + Key"})
    DialogRegistry::add(QString("statistics:%1").arg(tab), [&engine, tab] { openStatistics(engine, tab); });
  DialogRegistry::add("statistics:OMT", [&engine] { openStatistics(engine, "NDI / OMT"); });
  DialogRegistry::add("shortcutsPanel", [&engine] { openShortcutsPanel(engine); });
  DialogRegistry::addWindow("statistics", []() -> QObject* { return statisticsWindow(); });
  DialogRegistry::addWindow("shortcutsPanel", []() -> QObject* { return shortcutsPanelWindow(); });
  DialogRegistry::add("overlay", [] { openOverlaySettings(-1); });
  DialogRegistry::add("overlaySettings", [] { openOverlaySettings(-1); });
  DialogRegistry::addWindow("overlay", []() -> QObject* { return overlaySettingsWindow(); });
  // The ids run from "overlay:0" to "overlay:15" and pass that same number on, while the plain
  // overlay ids pass -1.
  for (int n = 0; n < 16; ++n)
    DialogRegistry::add(QString("overlay:%1").arg(n), [n] { openOverlaySettings(n); });
  DialogRegistry::add("videoTools", [] { openVideoTools(); });
  DialogRegistry::add("mediaConverter", [] { openMediaConverter(); });
  DialogRegistry::add("diagnostics", [&engine] { openDiagnostics(engine); });
  TestHooks::add("mediaConverterAdd", [](const std::string& path) {
    return std::string(addMediaConverterFiles({QString::fromStdString(path)}) ? "ok" : "no window");
  });
  TestOperations::add("mediaJob", [](const QVariantList& a) {
    // QList::value returns an invalid QVariant past the end, so a missing argument arrives as an
    // empty string instead of reading out of range.
    return QVariant(runMediaJob(a.value(0).toString(), a.value(1).toString(), a.value(2).toString()));
  });
}

void shutdown() {}

}  // namespace brv::tools
