/*
 * Finds plug-in bundles on disk and works out which classes each holds without running their code
 * in the calling process. findModules collects paths, moduleTime stamps them, and scanModule takes
 * the cheap route of the bundle's own description file before it starts a child process. The child
 * enters at runScanChild, scans there and prints a marked JSON line, which scanModule picks out of
 * the output and merges into its result. A failed result with pending unset is a verdict on the
 * bundle, whereas pending asks for another attempt.
 */
#include "audio/vst3/scanner.h"
#include "state/json_reader.h"

#include "app/child_process.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "audio/vst3/module_loader.h"

namespace brv::vst {

namespace {

// Optional, so that a test can set an empty list and get no folders at all, which differs from
// having no override.
std::optional<std::vector<std::string>>& foldersOverride() {
  static std::optional<std::vector<std::string>> folders;
  return folders;
}

// The program a scan starts instead of this one (tests set it on their
// thread, a scan reads it on its own), under its lock.
struct ProgramOverride {
  std::mutex mutex;
  std::string program;
};
ProgramOverride& programOverride() {
  static ProgramOverride value;
  return value;
}

// Depth starts at 0 for the given folder, so levels 0 to 8 are listed and the recursion stops at
// 9. An entry with the vst3 suffix is taken as a whole, file or folder, and not entered, so
// binaries inside a bundle aren't reported separately.
void walk(const QString& folder, int depth, std::vector<std::string>& out) {
  if (depth > 8) return;
  QDir dir(folder);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& e : entries) {
    if (e.suffix().compare("vst3", Qt::CaseInsensitive) == 0) {
      const std::string path = QDir::cleanPath(e.absoluteFilePath()).toStdString();
      // Overlapping search folders can reach one bundle twice; the first find keeps its place.
      if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    } else if (e.isDir()) {
      walk(e.absoluteFilePath(), depth + 1, out);
    }
  }
}

std::string stringField(const nlohmann::json& j, const char* key,
                        const std::string& fallback = {}) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Returns false before touching the result when the file is absent or lacks a class array, which
// sends scanModule on to the child. A class array with no usable entry still counts as success.
bool readModuleInfo(const std::string& path, ScannedModule& result) {
  QFile file(QString::fromStdString(path) + "/Contents/Resources/moduleinfo.json");
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.read(4 * 1024 * 1024);
  const nlohmann::json doc = brv::readJson(bytes.toStdString(), brv::JsonLimits{.comments = true});
  if (!doc.is_object()) return false;
  auto classes = doc.find("Classes");
  if (classes == doc.end() || !classes->is_array()) return false;
  std::string factoryVendor;
  if (auto fi = doc.find("Factory Info"); fi != doc.end() && fi->is_object())
    factoryVendor = stringField(*fi, "Vendor");
  for (const nlohmann::json& c : *classes) {
    if (!c.is_object()) continue;
    ScannedClass sc;
    sc.uid = stringField(c, "CID");
    sc.category = stringField(c, "Category");
    sc.name = stringField(c, "Name");
    sc.vendor = stringField(c, "Vendor", factoryVendor);
    sc.version = stringField(c, "Version");
    sc.sdkVersion = stringField(c, "SDKVersion");
    if (auto sub = c.find("Sub Categories"); sub != c.end() && sub->is_array())
      for (const nlohmann::json& s : *sub) {
        if (!s.is_string()) continue;
        // Joins the array in the form that isInsertEffect searches: "Fx" and "Delay" become
        // "Fx|Delay".
        if (!sc.subCategories.empty()) sc.subCategories += "|";
        sc.subCategories += s.get<std::string>();
      }
    if (!sc.uid.empty()) result.classes.push_back(std::move(sc));
  }
  result.ok = true;
  result.method = "moduleinfo";
  return true;
}

// Waits for the child in short steps so that a cancel ends it early.
bool waitForChild(QProcess& child, int timeoutMs, const std::atomic<bool>* cancel) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    if (child.waitForFinished(100)) return true;
    // waitForFinished also returns false for a process that has already ended, so the state tells
    // that apart from a step that ran out.
    if (child.state() == QProcess::NotRunning) return true;
    if (cancel && cancel->load(std::memory_order_acquire)) return false;
  }
  return false;
}

}  // namespace

std::vector<std::string> defaultFolders() {
  if (foldersOverride()) return *foldersOverride();
  return {QDir::homePath().toStdString() + "/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"};
}

void setDefaultFoldersForTests(std::vector<std::string> folders) {
  foldersOverride() = std::move(folders);
}

std::vector<std::string> findModules(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    const QFileInfo info(QString::fromStdString(f));
    if (!info.isDir()) continue;
    walk(info.absoluteFilePath(), 0, out);
  }
  return out;
}

// Changing a file deep in a bundle leaves the folder's own time alone, so the files inside are
// compared as well.
int64_t moduleTime(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  int64_t newest = info.lastModified().toSecsSinceEpoch();
  if (!info.isDir()) return newest;
  QDirIterator it(info.absoluteFilePath() + "/Contents", QDir::Files | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  for (int n = 0; n < 200 && it.hasNext(); ++n) {
    it.next();
    newest = std::max<int64_t>(newest, it.fileInfo().lastModified().toSecsSinceEpoch());
  }
  return newest;
}

std::string scanExecutable() {
  {
    ProgramOverride& o = programOverride();
    std::lock_guard lock(o.mutex);
    if (!o.program.empty()) return o.program;
  }
  return QCoreApplication::applicationFilePath().toStdString();
}

void setScanExecutableForTests(std::string program) {
  ProgramOverride& o = programOverride();
  std::lock_guard lock(o.mutex);
  o.program = std::move(program);
}

ScannedModule scanModule(const std::string& path, int timeoutMs, const std::atomic<bool>* cancel) {
  ScannedModule result;
  result.path = path;
  result.mtime = moduleTime(path);
  if (readModuleInfo(path, result)) return result;
  result.classes.clear();
  result.method = "child";

  // Bundles that cannot be loaded are refused before a child is started.
  std::string refusal;
  if (bundleBinary(path, &refusal).empty()) {
    // No pending mark here: the refusal concerns the bundle itself, so it stands as the result.
    result.error = refusal;
    return result;
  }

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  // A plugin's code runs there: bounded, and gone with us.
  ChildLimits limits;
  // Whole seconds with a floor of one: 20000 ms gives 20, and 500 ms would otherwise round down to
  // 0.
  limits.cpuSeconds = std::max(1, timeoutMs / 1000);
  const std::unique_ptr<ChildGuard> guard = confineChild(child, limits);
  child.start(QString::fromStdString(scanExecutable()),
              {"--vst-scan=" + QString::fromStdString(path)});
  if (!child.waitForStarted(10000)) {
    // Loading the bundle here instead would run its code in this process.
    result.error = "The scanner could not be started";
    result.pending = true;
    return result;
  }
  if (!waitForChild(child, timeoutMs, cancel)) {
    const bool cancelled = cancel && cancel->load(std::memory_order_acquire);
    child.kill();
    child.waitForFinished(2000);
    result.error = cancelled ? "The scan was cancelled" : kScanTimedOut;
    // A busy machine is no fault of the bundle's: the next scan tries again.
    result.pending = true;
    return result;
  }
  const std::string out = child.readAllStandardOutput().toStdString();
  // The plugin may write to standard output too, so the last marker counts and text before it is
  // ignored.
  const size_t marker = out.rfind(kScanMarker);
  // Tested before the marker, so a crash after the result was printed still counts as a failure.
  if (child.exitStatus() == QProcess::CrashExit) {
    result.error = "The plugin crashed while scanning";
  } else if (marker == std::string::npos) {
    result.error =
        "The scanner returned no result (exit code " + std::to_string(child.exitCode()) + ")";
  } else {
    const size_t from = marker + std::string(kScanMarker).size();
    const size_t end = out.find('\n', from);
    const nlohmann::json j = brv::readJson(out.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (!j.is_object()) {
      result.error = "Invalid scanner output";
    } else {
      // Only the verdict, error and classes come from the child; path, time stamp and method keep
      // the values set here.
      const ScannedModule reported = j.get<ScannedModule>();
      result.ok = reported.ok;
      result.error = reported.error;
      result.classes = reported.classes;
    }
  }
  return result;
}

// Plain text search in the joined list: "Instrument|Synth" is refused, "Fx|Instrument" is
// accepted, and so is an empty list, as it names no instrument.
bool isInsertEffect(const ScannedClass& c) {
  if (c.category != "Audio Module Class") return false;
  return c.subCategories.find("Instrument") == std::string::npos ||
         c.subCategories.find("Fx") != std::string::npos;
}

void runScanChild(int argc, char** argv) {
  std::optional<std::string> path;
  const std::string prefix = "--vst-scan=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(prefix, 0) == 0) path = arg.substr(prefix.size());
    else if (arg == "--vst-scan" && i + 1 < argc) path = argv[++i];
  }
  if (!path) return;
  const ScannedModule result = scanInProcess(*path);
  // The leading newline puts the marker on a line of its own even if the plugin left one
  // unfinished, and dump without indentation keeps the JSON on that line.
  const std::string line = std::string("\n") + kScanMarker + nlohmann::json(result).dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // Leaves without running static destructors or exit handlers, including those of a loaded
  // plugin. _exit doesn't flush stdio, hence the fflush before it.
  _exit(0);
}

}  // namespace brv::vst
