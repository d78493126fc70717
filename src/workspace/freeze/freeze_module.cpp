/*
 * Offers freezing and still capture as named functions and keeps the freeze in step with the
 * production. init() resets the state, adds the functions and connects the store's changes to
 * followProduction(); shutdown() takes back the connection and the state. The handlers pass their
 * work to freeze(), unfreeze() and snapshotToInput(), and report when a freeze call changed
 * nothing. The badge reads the same freeze state each time it is painted.
 */
#include "workspace/freeze/freeze_module.h"

#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "ui/guides/overlay_places.h"
#include "workspace/freeze/freeze.h"
#include "workspace/freeze/view_grab.h"

namespace brv::workspace::freezing {
namespace {

// The store connection, kept from init() so that shutdown() can cut it.
QMetaObject::Connection& watcher() {
  static QMetaObject::Connection c;
  return c;
}

// Gives every function of this module the same owner name.
FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "workspace_freeze";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// Also handed to the path declaration in freezeFunctions(), so the declared folder and the one
// written to cannot differ.
QString stillsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Brivane Stills";
}

// Unlike a freeze, this leaves earlier files in place and adds a new input on each call.
std::string snapshotToInput(Engine& engine, const std::string& target) {
  const QImage picture = grabView(engine, target);
  if (picture.isNull()) throw ApiError("Nothing to capture");
  const QString folder = stillsFolder();
  QDir().mkpath(folder);
  // Read once, so file name and title agree: at 14:05:09.042 the file ends in "14-05-09-042.png"
  // and the title is "Still 14:05:09". The milliseconds keep two stills of one second apart, and
  // the hyphens avoid colons, which Windows does not allow in file names.
  const QDateTime now = QDateTime::currentDateTime();
  const QString path = folder + "/Still " + now.toString("yyyy-MM-dd hh-mm-ss-zzz") + ".png";
  if (!savePicture(picture, path)) throw ApiError("Unable to save " + path.toStdString());
  InputSource source;
  source.path = path.toStdString();
  InputState* added =
      engine.inputList().add("Image", source, "Still " + now.toString("hh:mm:ss").toStdString());
  // An empty key means that the input was not added; the picture stays on disk.
  return added ? added->key : std::string();
}

namespace {

// The functions as they are listed, before their file parameters are declared.
std::vector<FunctionDef> freezeFunctionList();

}  // namespace

std::vector<FunctionDef> freezeFunctions() {
  std::vector<FunctionDef> defs = freezeFunctionList();
  // Each still is a new file of the stills folder; the Value names a view.
  declarePaths(defs, "SnapshotToInput", {writesUnnamedInto("still", &stillsFolder)});
  return defs;
}

namespace {

// The answer of a call that found the Output frozen or being frozen
// already, or not frozen when it was to unfreeze it.
void tellUnchanged(Engine& e) {
  // Called after a refused call, which left the state as it was, so the state itself tells the
  // reason.
  const FreezeState& s = freezeState();
  e.functions().setNothingMatched(s.frozen    ? "Nothing changed: the Output is already frozen"
                                  : s.pending ? "Nothing changed: the Output is being frozen"
                                              : "Nothing changed: the Output is not frozen");
}

std::vector<FunctionDef> freezeFunctionList() {
  return {
      def("FreezeOutput",
          "Freeze the Output on its current picture (cuts to a Freeze Frame input and switches "
          "overlays off without any visible change).",
          {},
          [](Engine& e, const CallArgs&) {
            // A failure to grab or save throws, so false here means frozen or pending already.
            if (!freeze(e)) tellUnchanged(e);
          }),
      def("UnfreezeOutput",
          "Cut back to the input shown before FreezeOutput and bring the overlays back.", {},
          [](Engine& e, const CallArgs&) {
            if (!unfreeze(e)) tellUnchanged(e);
          }),
      def("FreezeOutputToggle", "Freeze or unfreeze the Output.", {},
          [](Engine& e, const CallArgs&) {
            // A pending freeze does not count as frozen: the toggle then calls freeze(), which
            // refuses, and the answer is "being frozen". It does not cancel the wait.
            if (!(freezeState().frozen ? unfreeze(e) : freeze(e))) tellUnchanged(e);
          }),
      def("SnapshotToInput",
          "Capture a still into a new Image input (Documents/Brivane Stills). Value = Output "
          "(default), Preview or an input.",
          {"Value", "Input"},
          [](Engine& e, const CallArgs& a) {
            const std::string value = a.call.value();
            // Value wins over Input; with both empty, grabView() takes the Output.
            snapshotToInput(e, value.empty() ? a.call.param("Input") : value);
          }),
  };
}

}  // namespace

void paintFrozenBadge(QPainter& painter, const QRect& area, bool output) {
  if (!output || !freezeState().frozen) return;
  // A QRect from two points includes both, so the badge is 110 by 24 pixels. In an area 1920 wide
  // starting at 0, right() is 1919 and the badge runs from x = 1801 to 1910.
  const QRect badge = guides::placeOverlay(
      QRect(QPoint(area.right() - 118, area.top() + 8), QPoint(area.right() - 9, area.top() + 31)));
  painter.fillRect(badge, QColor(0, 120, 215, 220));
  QFont font = painter.font();
  font.setPixelSize(13);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8("❄ FROZEN"));
}

void init(ModuleContext& context) {
  resetFreezeState();
  context.addFunctions("Workspace", freezeFunctions());
  Engine* engine = &context.engine;
  // The engine is the context object, so the connection also ends if the engine is destroyed.
  watcher() = QObject::connect(&context.store, &Store::changed, engine,
                               [engine](const StoreChange& change) {
                                 // Changes of run time state alone are passed over; any other may
                                 // have moved the active input or removed the Freeze Frame input.
                                 if (!change.runTimeOnly()) followProduction(*engine);
                               });
}

void shutdown() {
  // Disconnected first, so no store change is followed once the state is reset.
  QObject::disconnect(watcher());
  resetFreezeState();
}

}  // namespace brv::workspace::freezing
