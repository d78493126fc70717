/*
 * Connects the take code to the rest of the program. init sets up the context object and the
 * reports, fills the takeExport hooks with thin forwards to the functions of take.h, and registers
 * the export function. An export can start from that function, which turns an error into an
 * ApiError, or from the hook, which logs the error and still returns the paths. shutdown empties
 * the hooks and the report before it lets go of the context.
 */
#include "ui/outputs/timeline/nle_export_module.h"

#include <QObject>

#include "engine/catalog/function_catalog.h"
#include "engine/module.h"
#include "outputs/manager/outputs.h"
#include "state/api_error.h"
#include "ui/kit/toast.h"
#include "ui/outputs/timeline/take.h"

namespace brv::nle {

namespace {

QObject* g_context = nullptr;

FunctionDef exportFunction() {
  FunctionDef def;
  def.name = "ZiredAvazozExportTimeline";
  def.help =
      "Write the editing timelines of the last ZiredAvazoz recording: FCPXML multicam for DaVinci Resolve / "
      "Final Cut Pro and FCP 7 XML for Premiere Pro.";
  def.owner = "timeline";
  // The timelines go beside the last take's files, under names of their own.
  def.paths = {writesUnnamedInto("timeline", [] {
    const Take* take = lastTake();
    return take ? take->folder : QString();
  })};
  def.handler = [](Engine&, const CallArgs&) {
    QString error;
    const QStringList written = exportLastTake(&error);
    // Raised even if the FCPXML was written, because exportLastTake can return a path and an error
    // together.
    if (!error.isEmpty()) throw ApiError(error.toStdString());
    showToast(QStringLiteral("Written: ") + written.join(", "), 5000);
  };
  return def;
}

}  // namespace

void init(ModuleContext& context) {
  g_context = new QObject;
  setTakeContext(g_context);
  setWriteReport({[](const std::string& line) { Outputs::get().addLog(line); },
                  [](const QString& text, int ms) { showToast(text, ms); }});
  TakeExport& hooks = takeExport();
  hooks.beginTake = [](double fps, int width, int height, const std::string& folder, const std::string& name) {
    beginTake(fps, width, height, QString::fromStdString(folder), QString::fromStdString(name));
  };
  hooks.addFile = [](const TakeFile& file) { addFile(file); };
  hooks.endTake = [](bool write, std::function<bool()> ready) { endTake(write, std::move(ready)); };
  hooks.discardTake = [] { discardTake(); };
  hooks.exportLastTake = [] {
    QString error;
    std::vector<std::string> paths;
    for (const QString& path : exportLastTake(&error)) paths.push_back(path.toStdString());
    if (!error.isEmpty()) Outputs::get().addLog("ZiredAvazoz timeline: " + error.toStdString());
    return paths;
  };
  context.addFunctions("Output", {exportFunction()});
}

void shutdown() {
  takeExport() = {};
  setWriteReport({});
  setTakeContext(nullptr);
  // Deleting the context drops the write attempts still waiting on it, as their single-shot timers
  // use it as receiver.
  delete g_context;
  g_context = nullptr;
}

}  // namespace brv::nle
