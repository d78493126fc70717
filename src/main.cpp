// Brivane's entry: start-up in a fixed order, the event loop, and an orderly
// shutdown.
#include <clocale>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QTimer>

#include "app/console_relay.h"
#include "app/log.h"
#include "app/paths.h"
#include "app/presets.h"
#include "app/safe_path.h"
#include "app/session_bus.h"
#include "app/startup/command_line.h"
#include "app/startup/crash_recovery.h"
#include "app/startup/instance_slot.h"
#include "app/startup/lost_display.h"
#include "app/startup/memory_policy.h"
#include "app/startup/process_priority.h"
#include "app/startup/quit_signals.h"
#include "app/startup/single_instance.h"
#include "app/startup/web_proxy.h"
#include "app/startup/window_placement.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "audio/audio_startup.h"
#include "audio/vst3/scanner.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "modules.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gpu.h"
#include "ui/kit/modal.h"
#include "ui/kit/open_files.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/screen_keeper.h"
#include "ui/kit/snapshot_dialog.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/main/operator_application.h"
#include "ui/main_window.h"
#include "ui/monitors/output_size.h"
#include "updater/harness/ui/test_harness.h"

using namespace brv;

namespace brv {

// The application's one engine: built on first use, destroyed at exit.
Engine& Engine::get() {
  static Engine engine;
  return engine;
}

}  // namespace brv

namespace {

void applyThemeFromSettings() {
  const auto& d = Store::get().settings.display;
  theme::applyTheme(d.theme, d.previewColour, d.outputColour);
}

void placeMainWindow(MainWindow& window) {
  const WindowPlacement placement = decideWindowPlacement(
      Store::get().settings,
      [](const QPoint& p) { return QGuiApplication::screenAt(p) != nullptr; });
  if (placement.geometry) window.setGeometry(*placement.geometry);
  // The window opens on its screen whatever its size was (a remembered
  // geometry from a larger screen, the 1280 x 760 it is built with on a low
  // one), its bars in view; with no window manager to maximise it (a kiosk)
  // a maximised window covers the free area of its screen itself. A window
  // the operator stretched over several screens keeps its place and size.
  const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (placement.maximised && !placement.geometry)
    window.setGeometry(screen ? screen->availableGeometry() : freeAreaFor(window));
  else
    keepInside(window, screen ? screen->availableVirtualGeometry() : freeAreaFor(window));
  if (placement.maximised)
    window.showMaximized();
  else
    window.show();
}

void saveWindowGeometry(const MainWindow& window) {
  AppSettings& s = Store::get().settings;
  if (!s.options.rememberWindow) return;
  const QRect r = window.normalGeometry();
  WindowGeometry g;
  g.x = r.x();
  g.y = r.y();
  g.width = r.width();
  g.height = r.height();
  g.maximized = window.isMaximized();
  s.window = g;
}

// `settingsWritten`: when the settings file was last written before this
// start read it (invalid when there was none).
void startCrashRecovery(const StartupOptions& options, const QDateTime& settingsWritten) {
  RecoveryInput in;
  in.markerFound = runningMarkerExists();
  const QString marker = in.markerFound ? readRunningMarker() : QString();
  in.wasRecovery = in.markerFound && markerSaysRecovered(marker);
  // What the run that ended had running: off now, which the notice says.
  const QStringList wasRunning = markerRunning(marker);
  in.presetArg = options.presetArg();
  in.openLast = options.openLast;
  // The file, or the state the timed autosave kept in the way back.
  in.lastPresetExists = Presets::get().lastPresetExists();
  const RecoveryDecision d = decideRecovery(in);
  const qint64 pid = QCoreApplication::applicationPid();
  keepRunningMarker(pid, d.markRecovered);

  switch (d.action) {
    case StartAction::OpenPreset: {
      const QString preset = in.presetArg;
      QTimer::singleShot(0, qApp, [preset] { presetOpenFile(preset); });
      break;
    }
    case StartAction::OpenLast:
      QTimer::singleShot(0, qApp, [] { presetLast(); });
      break;
    case StartAction::RecoverLast:
      qWarning("Brivane did not quit normally last time: opening the Last Preset");
      QTimer::singleShot(0, qApp, [settingsWritten, wasRunning] {
        presetLast();
        const std::optional<LastPresetOpened>& opened = Presets::get().lastPresetOpened();
        if (opened) {
          qWarning("Crash recovery: opened %s", qPrintable(describeLastPresetPlace(opened->read)));
          restoreRecoveredSettings(*opened, settingsWritten);
        }
        showStartupToast(recoverToast(opened, wasRunning), 12000);
      });
      QTimer::singleShot(60000, [] { setMarkerRecovered(false); });
      break;
    case StartAction::RecoveredTwice:
      qWarning("Brivane did not quit normally twice: the Last Preset is not opened by itself");
      // The next autosave replaces the Last Preset the toast offers; keep it.
      QTimer::singleShot(0, qApp, [kept = Presets::get().keepRecoveredCopy(), wasRunning] {
        showStartupToast(recoveredTwiceToast(kept, wasRunning), 12000);
      });
      break;
    case StartAction::Nothing:
      break;
  }
}

// The preset manager sits below the engine and reaches it through this link.
Presets::EngineLink presetEngineLink(Engine& engine) {
  Presets::EngineLink link;
  link.addHandler = [&engine](Presets::EngineLink::Handler handler) {
    engine.functions().addCallHook(std::move(handler));
  };
  link.tryExecute = [&engine](const FunctionCall& call, std::string* error) {
    return engine.functions().tryExecute(call, error);
  };
  link.disposeAll = [&engine] { engine.disposeAll(); };
  link.sync = [&engine] { engine.sync(); };
  link.applyAudio = [&engine] { engine.applyAudio(); };
  link.remoteCall = [&engine] { return engine.functions().origin() == CallOrigin::Remote; };
  link.callOrigin = [&engine] { return engine.functions().origin(); };
  link.nothingChanged = [&engine](std::string why) {
    engine.functions().setNothingMatched(std::move(why));
  };
  // A remote caller opens presets below Documents or in the preset history,
  // and saves them into the presets folder of Documents.
  declareFunctionPaths(
      "OpenPreset",
      {{.parameter = "Value",
        .access = PathAccess::Read,
        .kind = "preset",
        .folders = [](const FunctionCall&) { return Presets::remoteOpenFolders(); }}});
  declareFunctionPaths("SavePreset", {{.parameter = "Value",
                                       .access = PathAccess::Write,
                                       .kind = "preset",
                                       .folders = remoteWriteFoldersFor,
                                       .handlerKeepsCopies = true}});
  return link;
}

}  // namespace

int main(int argc, char** argv) {
  // A copy started to scan one plug-in bundle does only that, and exits.
  vst::runScanChild(argc, argv);
  if (const std::optional<int> help = answerHelp(argc, argv)) return *help;
  if (const std::optional<int> refused = refuseBadOptions(argc, argv)) return *refused;
  // Before the first thread: no library asking for a session bus that is
  // not there launches one.
  keepLibrariesFromLaunchingABus();
  // From here on a reader of the console who does not take it holds no
  // thread of the program's.
  startConsoleRelay();
  returnLargeBlocksWhenFreed();
  // 1. Shared OpenGL contexts and an OpenGL 3.3 core default surface.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setSwapInterval(0);
  format.setDepthBufferSize(0);
  QSurfaceFormat::setDefaultFormat(format);

  // 2-5. Application object, "C" numbers, awake, names and style.
  OperatorApplication app(argc, argv);
  // SIGTERM and SIGINT from here on end the program through its shutdown:
  // one that comes during start-up is served at the first turn of the loop.
  installQuitSignals();
  std::setlocale(LC_NUMERIC, "C");
  keepProductionAwake();
  QApplication::setApplicationName("Brivane");
  QApplication::setOrganizationName("Brivane");
  QApplication::setApplicationVersion(BRV_VERSION);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  app.setStyleSheet(theme::styleSheet());

  // 6. Command line.
  auto parser = std::make_unique<QCommandLineParser>();
  defineOptions(*parser);
  if (const std::optional<int> refused = refuseBadOptions(*parser, app.arguments()))
    return *refused;
  const StartupOptions options = readOptions(*parser);
  if (!options.userData.isEmpty()) Paths::setDataDirOverride(options.userData);
  // Preferences kept through a plain QSettings go to the data folder too, so
  // that instances with their own data folders never share them.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Paths::dataDir());

  // 7. Log file.
  openLog();
  qInfo("Data folder: %s", qPrintable(Paths::dataDir()));

  // 8. Settings.
  qInfo("Start-up: loading the settings");
  Store& store = Store::get();
  // Crash recovery compares it with the state it opens.
  const QDateTime settingsWritten = QFileInfo(Paths::settingsFile()).lastModified().toUTC();
  store.loadSettings();

  // 9-13. Web proxy, theme, swap interval, priority, and their updates.
  qInfo("Start-up: applying the proxy, theme and priority");
  applyWebProxy(store.settings.ext);
  applyThemeFromSettings();
  // The format already has swap interval 0; it is set again only when it
  // changes, since Qt warns about a new default format once the shared
  // context exists.
  const int swapInterval = store.settings.performance.displayMethod == "Smooth" ? 1 : 0;
  QSurfaceFormat fmt = QSurfaceFormat::defaultFormat();
  if (fmt.swapInterval() != swapInterval) {
    fmt.setSwapInterval(swapInterval);
    QSurfaceFormat::setDefaultFormat(fmt);
  }
  applyProcessPriority();
  QObject::connect(&store, &Store::settingsChanged, &app, [] { applyProcessPriority(); });
  QObject::connect(&store, &Store::settingsChanged, &app, [] { applyThemeFromSettings(); });

  // 14. Single instance per data folder.
  std::unique_ptr<SingleInstanceServer> instanceServer;
  if (!store.settings.options.multipleInstances) {
    qInfo("Start-up: single-instance check");
    const QString name = instanceServerName(Paths::dataDir());
    if (handOverToRunningInstance(name, handOverMessage(options.preset, options.files))) {
      qInfo(
          "Brivane is already running with the data folder %s: the arguments went to it "
          "(another data folder, --user-data, runs apart)",
          qPrintable(QFileInfo(Paths::dataDir()).absoluteFilePath()));
      return 0;
    }
    instanceServer = std::make_unique<SingleInstanceServer>(
        name,
        [] {
          if (MainWindow* w = MainWindow::instance()) {
            if (w->isMinimized()) w->showNormal();
            w->raise();
            w->activateWindow();
          }
        },
        [](const QStringList& paths) { openFiles(paths); });
  }

  // Each instance on the data folder keeps its own Last Preset, latest
  // state and running marker.
  if (const int slot = takeInstanceSlot(); slot > 1)
    qInfo("Start-up: instance %d on this data folder: its Last Preset and latest state are its own",
          slot);

  audio::installMixer();
  // 15. Function engine, drawing on the GPU device chosen by BRV_RHI.
  qInfo("Start-up: starting the engine");
  installGpuFactory();
  Engine& engine = Engine::get();
  render::installCompositor(engine.planner());
  std::string error;
  if (!engine.init(&error)) {
    qCritical("Unable to start the video engine: %s", error.c_str());
    showMessage(
        QMessageBox::Critical, "Brivane",
        QString("Unable to start the video engine:\n%1").arg(QString::fromStdString(error)));
    return 1;
  }

  // 16-17. Modules and presets.
  qInfo("Start-up: initialising the modules");
  // The monitor views read back from the engine's compositor.
  setMonitorCompositor(engine.compositor());
  ModuleContext moduleContext{store, engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start(applicationModules(), moduleContext);
  programPictureReader() = [&engine] {
    engine.makeCurrent();
    render::Compositor* compositor = render::compositor();
    return compositor ? compositor->readImage(ViewKind{}) : QImage();
  };
  // The monitor views draw the compositor's finished monitor copies, each
  // drawn in the frames a view asked for it before.
  monitorDisplaySource() = [](const ViewKind& view, int width, int height) {
    render::Compositor* compositor = render::compositor();
    if (!compositor) return DisplayTexture{};
    const auto shown = compositor->display(view, width, height, false);
    return DisplayTexture{shown.texture, shown.width, shown.height, shown.valid, shown.stamp};
  };
  monitorDisplayRequest() = [](const ViewKind& view, int width, int height) {
    if (render::Compositor* compositor = render::compositor())
      compositor->display(view, width, height);
  };
  setFileFunctionRunner([&engine](const FunctionCall& call) { engine.functions().execute(call); });
  warnWhenDocumentsIsHome();
  qInfo("Start-up: initialising the presets");
  Presets::get().init(presetEngineLink(engine));
  // Each act of the operator's reaches the way back at once, so a forced
  // stop while the GUI thread is held still keeps it.
  keepOperatorsLatestStates(true);

  // 18-20. Main window.
  qInfo("Start-up: building the main window");
  auto window = std::make_unique<MainWindow>(engine);
  if (!store.settings.options.startAdvanced)
    store.update([](ProductionState& p) { p.ui.basic = true; }, false);
  placeMainWindow(*window);

  // 21-23. Crash recovery, file-open events, test harness.
  qInfo("Start-up: crash recovery");
  startCrashRecovery(options, settingsWritten);
  installFileOpenHandler();
  startTestHarness(engine, *window, options.snapshot, options.eval, options.evalWaitMs,
                   options.quitAfterSnapshot);
  qInfo("Brivane is running");

  // 24. Event loop. A lost display keeps the operator's latest edits and
  // ends at once, without the static destructors that would stop the
  // running threads.
  leaveAtOnceOnExitFromTheLoop([] { Presets::get().flushLast(); });
  const int code = app.exec();
  eventLoopReturned();
  quitShutdownStarted();
  modules.stop();

  // Shutdown.
  qInfo("Shutdown: removing the running marker");
  removeRunningMarker();
  saveWindowGeometry(*window);
  qInfo("Shutdown: flushing the Last Preset");
  Presets::get().flushLast();
  qInfo("Shutdown: stopping the engine");
  setMonitorCompositor(nullptr);
  engine.shutdown();
  qInfo("Shutdown: saving the settings");
  store.saveSettingsNow();
  qInfo("Shutdown: done");
  window.reset();
  instanceServer.reset();
  parser.reset();
  closeLog();
  // What is still on its way to the console's reader, within a bound.
  flushConsoleRelay(std::chrono::seconds(1));
  return code;
}
