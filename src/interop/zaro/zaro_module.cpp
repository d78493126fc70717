#include "interop/zaro/zaro_module.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/autosave.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/settings_formats.h"
#include "app/remote_import.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "interop/zaro/config_file.h"
#include "interop/zaro/preset_file.h"
#include "interop/zaro/shortcut_arrays.h"
#include "state/api_error.h"
#include "ui/main_window.h"

namespace brv::zaro {

namespace {

bool bypass = false;

std::string utf8(const QString& s) { return s.toStdString(); }

PathCaller callerOf(Engine& engine) {
  return engine.functions().origin() == CallOrigin::Remote ? PathCaller::Remote : PathCaller::Local;
}

// The file a function may read; refusals are logged, the caller is told
// only that the file could not be opened.
QString readablePath(Engine& engine, const CallArgs& args, const char* function) {
  const QString path = QString::fromStdString(args.value);
  const std::string unable = "Unable to open " + args.value;
  if (!isCleanPathText(path)) throw ApiError(unable);
  const PathCheck check = checkPathForReading(path, callerOf(engine));
  if (!check.ok()) {
    qWarning("%s %s refused: %s", function, qPrintable(path), qPrintable(check.refusal));
    throw ApiError(unable);
  }
  return check.path;
}

QString writablePath(Engine& engine, const CallArgs& args, const char* function,
                     const std::string& unable) {
  const QString path = QString::fromStdString(args.value);
  if (!isCleanPathText(path)) throw ApiError(unable + args.value);
  const PathCheck check = checkPathForWriting(path, callerOf(engine));
  if (!check.ok()) {
    qWarning("%s %s refused: %s", function, qPrintable(path), qPrintable(check.refusal));
    throw ApiError(unable + args.value);
  }
  return check.path;
}

// The folders a remote caller's file is judged in as it is opened; none
// for the operator's.
std::optional<QStringList> remoteFoldersOf(Engine& engine) {
  if (callerOf(engine) != PathCaller::Remote) return std::nullopt;
  return remoteDefaultFolders();
}

// Readers and writers throw std::exception with the user's message.
template <class Work>
void asApiError(Work work) {
  try {
    work();
  } catch (const ApiError&) {
    throw;
  } catch (const std::exception& e) {
    throw ApiError(e.what());
  }
}

// A remote caller learns of a file that is no zAro file only that it could
// not be opened, so no reply tells which paths exist or what they hold; the
// log has the reason.
template <class Work>
void readFor(Engine& engine, const QString& path, const char* function, bool zaroFilesOnly,
             Work work) {
  try {
    asApiError(work);
  } catch (const ApiError& e) {
    const std::string message = e.what();
    const bool foreign = !zaroFilesOnly || message.rfind("Not a zAro settings file (", 0) == 0;
    if (callerOf(engine) != PathCaller::Remote || !foreign) throw;
    qWarning("%s %s: %s", function, qPrintable(path), message.c_str());
    throw ApiError("Unable to open " + path.toStdString());
  }
}

void replaceTransitions(const std::vector<TransitionSlot>& slots) {
  Store::get().update([&slots](ProductionState& p) { p.transitions = slots; }, true);
}

FunctionDef importSettingsFunction() {
  FunctionDef def;
  def.name = "ZaroImportSettings";
  def.paths = {{.parameter = "Value", .access = PathAccess::Read, .kind = "zAro settings file"}};
  def.help = "Import the zAro settings file named by Value.";
  def.parameters = {"Value"};
  def.owner = "zaro";
  def.handler = [](Engine& engine, const CallArgs& args) {
    const bool remote = callerOf(engine) == PathCaller::Remote;
    const QString path = readablePath(engine, args, "ZaroImportSettings");
    AppSettings settings = Store::get().settings;
    std::vector<TransitionSlot> slots = Store::get().production.transitions;
    readFor(engine, path, "ZaroImportSettings", true,
            [&] { importConfig(path, settings, nullptr, &slots, remoteFoldersOf(engine)); });
    // A caller over the network never changes who may reach the control
    // surfaces nor where the outputs write, what it brings in runs as its
    // own calls would, and it replaces only the shortcuts, activators and
    // scripts remote callers made; the answer says what was kept.
    if (remote) {
      QStringList notes =
          keepFromRemoteImport(settings, Store::get().settings, engine.functions().origin());
      notes << keepOperatorsControls(settings, Store::get().settings);
      lastReport().notes << notes;
      if (!notes.isEmpty())
        engine.functions().setReply(notes.join(QLatin1String("; ")).toStdString());
    }
    if (const std::optional<std::string> refusal = settingsSizeRefusal(settings))
      throw ApiError(*refusal);
    Store::get().updateSettings([&settings](AppSettings& s) { s = settings; });
    replaceTransitions(slots);
  };
  return def;
}

FunctionDef exportSettingsFunction() {
  FunctionDef def;
  def.name = "ZaroExportSettings";
  def.paths = {{.parameter = "Value", .access = PathAccess::Write, .kind = "zAro settings file", .folders = remoteWriteFoldersFor}};
  def.help = "Export the settings as the zAro settings file named by Value.";
  def.parameters = {"Value"};
  def.owner = "zaro";
  def.handler = [](Engine& engine, const CallArgs& args) {
    const QString path = writablePath(engine, args, "ZaroExportSettings", "Unable to save ");
    const std::vector<TransitionSlot> slots = Store::get().production.transitions;
    // A file a remote caller writes is its own: every shortcut in it names
    // the caller as its author, so that importing the file never makes one
    // the operator's.
    AppSettings settings = Store::get().settings;
    if (callerOf(engine) == PathCaller::Remote)
      for (Shortcut& shortcut : settings.shortcuts) shortcut.origin = engine.functions().origin();
    const std::optional<QStringList> folders =
        callerOf(engine) == PathCaller::Remote ? std::optional(remoteWriteFolders()) : std::nullopt;
    asApiError([&] { exportConfig(path, settings, &slots, folders); });
  };
  return def;
}

FunctionDef openPresetFunction() {
  FunctionDef def;
  def.name = "ZaroOpenPresetNoCache";
  def.paths = {{.parameter = "Value", .access = PathAccess::Read, .kind = "preset"}};
  def.help =
      "Open the preset named by Value, converting a zAro preset even when it holds Brivane's own "
      "state.";
  def.parameters = {"Value"};
  def.owner = "zaro";
  def.handler = [](Engine& engine, const CallArgs& args) {
    const QString path = readablePath(engine, args, "ZaroOpenPresetNoCache");
    bypass = true;
    try {
      readFor(engine, path, "ZaroOpenPresetNoCache", false,
              [&] { Presets::get().open(path, false); });
    } catch (...) {
      bypass = false;
      throw;
    }
    bypass = false;
  };
  return def;
}

FunctionDef writeReportFunction() {
  FunctionDef def;
  def.name = "ZaroWriteReport";
  def.paths = {{.parameter = "Value", .access = PathAccess::Write, .kind = "report", .folders = remoteWriteFoldersFor, .refusal = "Unable to write %v"}};
  def.help = "Write the last zAro import and export report as a JSON file named by Value.";
  def.parameters = {"Value"};
  def.owner = "zaro";
  def.handler = [](Engine& engine, const CallArgs& args) {
    const QString path = writablePath(engine, args, "ZaroWriteReport", "Unable to write ");
    // A remote caller's report is made in its folder as that folder is
    // opened and judged, never through a link put at the name meanwhile.
    if (callerOf(engine) == PathCaller::Remote) {
      QString reason;
      if (writeRemoteFileAtomically(QString::fromStdString(args.value), reportJson(),
                                    remoteWriteFolders(), &reason) != AtomicWriteResult::Written) {
        qWarning("ZaroWriteReport %s: %s", args.value.c_str(), qPrintable(reason));
        throw ApiError("Unable to write " + args.value);
      }
      return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw ApiError("Unable to write " + args.value);
    file.write(reportJson());
  };
  return def;
}

FunctionDef importShortcutsFunction() {
  FunctionDef def;
  def.name = "ZaroImportShortcuts";
  def.paths = {{.parameter = "Value", .access = PathAccess::Read, .kind = "zAro shortcuts file"}};
  def.help = "Add the shortcuts of the zAro file named by Value.";
  def.parameters = {"Value"};
  def.owner = "zaro";
  def.handler = [](Engine& engine, const CallArgs& args) {
    const QString path = readablePath(engine, args, "ZaroImportShortcuts");
    std::vector<Shortcut> read;
    readFor(engine, path, "ZaroImportShortcuts", false,
            [&] { read = importShortcuts(path, nullptr, remoteFoldersOf(engine)); });
    if (callerOf(engine) == PathCaller::Remote)
      for (Shortcut& shortcut : read) shortcut.origin = engine.functions().origin();
    AppSettings settings = Store::get().settings;
    settings.shortcuts.insert(settings.shortcuts.end(), read.begin(), read.end());
    if (const std::optional<std::string> refusal = settingsSizeRefusal(settings))
      throw ApiError(*refusal);
    Store::get().updateSettings([&settings](AppSettings& s) { s.shortcuts = settings.shortcuts; });
  };
  return def;
}

}  // namespace

bool bypassCache() { return bypass; }

void announcePresetImport(const QString& path) {
  const Report& report = lastReport();
  std::printf("[zaro] %s: %s\n", path.toUtf8().constData(), report.summary().toUtf8().constData());
  std::fflush(stdout);
  if (report.missing.isEmpty() && report.notes.isEmpty()) return;
  QTimer::singleShot(0, qApp, [] {
    if (MainWindow::instance()) DialogRegistry::open(QStringLiteral("zaroImportReport"));
  });
}

QByteArray reportJson() {
  auto list = [](const QStringList& entries) {
    json out = json::array();
    for (const QString& e : entries) out.push_back(utf8(e));
    return out;
  };
  const Report& in = lastReport();
  const json doc = {{"exportNotes", list(lastExportReport().notes)},
                    {"found", list(in.found)},
                    {"fromCache", in.fromCache},
                    {"inputs", in.inputs},
                    {"missing", list(in.missing)},
                    {"notes", list(in.notes)}};
  return QByteArray::fromStdString(doc.dump(2));
}

static Presets::Format presetFormat(Engine& engine) {
  Presets::Format format;
  format.ext = QStringLiteral("zaro");
  format.filter = QStringLiteral("zAro Preset (*.zaro)");
  format.open = [&engine](const QString& path) {
    ProductionState production =
        importPreset(path, nullptr, !bypassCache(), engine.functions().origin());
    announcePresetImport(path);
    return production;
  };
  // What the document reads of the store (the settings blocks) and of the
  // call is taken on the GUI thread; the document is made and written on
  // the background writer, with the production it is given there (its
  // addresses whole).
  format.prepareSave = [&engine](const QString& path, const QStringList& remoteFolders) {
    const AppSettings settings = Store::get().settings;
    const bool remote = engine.functions().origin() == CallOrigin::Remote;
    // What the export noted, for the report asked for on the GUI thread.
    auto noted = std::make_shared<std::optional<Report>>();
    Presets::PreparedSave prepared;
    prepared.write = [path, settings, remote, remoteFolders, noted](ProductionState state) {
      // A file a remote caller has written is one it may read back or have
      // served: its secrets (stream keys and passwords, pass phrases, call
      // passwords) are written empty. The operator's own export keeps them
      // for the other program, in a file only its owner can read.
      if (remote) stripPresetSecrets(state);
      Report report;
      const QByteArray bytes = presetXml(state, true, settings, report).toUtf8();
      *noted = std::move(report);
      // Between the steps of a remote caller's write the operator's own
      // writes asked for meanwhile go first.
      if (!remoteFolders.isEmpty()) BackgroundWriter::letOwnWritesGo();
      writePresetFile(path, bytes, holdsSecrets(state), remoteFolders);
    };
    prepared.ended = [noted] {
      if (*noted) lastExportReport() = std::move(**noted);
    };
    return prepared;
  };
  return format;
}

void init(ModuleContext& context) {
  auto& formats = Presets::formats();
  formats.insert(formats.begin(), presetFormat(context.engine));
  SettingsFormatRegistry::add({QStringLiteral("config"), QStringLiteral("zAro Settings (*.config)"),
                               [](const QString& path, AppSettings& settings) {
                                 std::vector<TransitionSlot> slots =
                                     Store::get().production.transitions;
                                 importConfig(path, settings, nullptr, &slots);
                                 replaceTransitions(slots);
                               },
                               [](const QString& path, const AppSettings& settings) {
                                 const std::vector<TransitionSlot> slots =
                                     Store::get().production.transitions;
                                 exportConfig(path, settings, &slots);
                               }});
  ShortcutFormatRegistry::add(
      {{QStringLiteral("zAroShortcutTemplate"), QStringLiteral("xml"), QStringLiteral("zaro"),
        QStringLiteral("config")},
       QStringLiteral("zAro Shortcuts (*.zAroShortcutTemplate *.xml *.zaro *.config)"),
       [](const QString& path, QString* name) { return importShortcuts(path, name); }});
  context.addFunctions("General",
                       {importSettingsFunction(), exportSettingsFunction(), openPresetFunction(),
                        writeReportFunction(), importShortcutsFunction()});
}

void shutdown() {
  bypass = false;
  std::erase_if(Presets::formats(),
                [](const Presets::Format& f) { return f.ext == QStringLiteral("zaro"); });
}

}  // namespace brv::zaro
