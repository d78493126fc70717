/*
 * Sorts paths into presets, media and the rest, and acts on each. openFiles defers a preset to
 * presetOpenAsk through the event loop, while a media file or folder becomes an "AddInput" call
 * run at once by the function set with setFileFunctionRunner. A platform file-open event reaches
 * the same path through an application-wide event filter. One path that fails is reported and does
 * not stop those after it.
 */
#include "ui/kit/open_files.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QTimer>
#include <stdexcept>

#include "app/edit_authors.h"
#include "app/presets.h"
#include "state/function_call.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

struct ExtensionList {
  const char* type;
  QStringList extensions;
};

const std::vector<ExtensionList>& extensionLists() {
  static const std::vector<ExtensionList> lists = {
      {"Video",
       {"mp4", "mov", "m4v", "webm", "mkv", "avi", "mpg", "mpeg", "ts", "mts", "m2ts", "wmv",
        "flv", "mxf", "ogv", "3gp", "gif"}},
      {"AudioFile", {"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus", "wma", "aiff", "aif"}},
      {"Image", {"png", "jpg", "jpeg", "bmp", "webp", "tif", "tiff", "tga", "heic"}},
      {"Title", {"gtzip", "gtxml", "xaml", "brvptitle"}},
      {"PowerPoint", {"ppt", "pptx", "pdf", "key"}},
  };
  return lists;
}

bool isPresetFile(const QString& path) {
  const QString lower = path.toLower();
  return lower.endsWith(".brvp") || lower.endsWith(".brvpz") ||
         Presets::formatFor(path).has_value();
}

// Empty until setFileFunctionRunner fills it; openFiles tests for that before each call.
FileFunctionRunner& runner() {
  static FileFunctionRunner r;
  return r;
}

class FileOpenFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    // Deferred so that the event handler returns before a file is opened. The path is captured by
    // value, since the event is gone by then.
    if (!file.isEmpty())
      QTimer::singleShot(0, qApp, [file] {
        // The desktop's open of a file is the operator's.
        const OperatorEdits operatorsOpen;
        openFiles({file});
      });
    return true;
  }
};

}  // namespace

void setFileFunctionRunner(FileFunctionRunner r) { runner() = std::move(r); }

QString inputTypeForFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return "Photos";
  // The part after the last dot, in lower case, as the lists are: "Clip.MP4" gives "mp4" and so
  // "Video".
  const QString suffix = info.suffix().toLower();
  for (const ExtensionList& list : extensionLists())
    if (list.extensions.contains(suffix)) return list.type;
  return {};
}

int openFiles(const QList<QString>& paths) {
  int handled = 0;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.exists()) continue;
    // The folder test keeps a directory named like "show.brvp" out of the preset branch; it goes
    // on to become "Photos".
    if (!info.isDir() && isPresetFile(path)) {
      // An OperatorEdits guard in the caller's scope may have ended when this timer fires, hence
      // the wrapper. The path counts as handled once the question is scheduled, whatever the
      // answer turns out to be.
      QTimer::singleShot(0, qApp, asCurrentAuthor([path] { presetOpenAsk(path); }));
      ++handled;
      continue;
    }
    const QString type = inputTypeForFile(path);
    if (type.isEmpty()) {
      showToast("Unsupported file: " + info.fileName(), 2500);
      continue;
    }
    // The type and the absolute path joined by a bar, for example "Video|C:\clips\a.mp4" on
    // Windows.
    const QString value = type + "|" + QDir::toNativeSeparators(info.absoluteFilePath());
    try {
      const FunctionCall call = makeCall("AddInput", {}, value.toStdString());
      // Thrown inside the try so that a missing runner is shown like a failed call, and the file
      // is not counted.
      if (!runner()) throw std::runtime_error("nothing runs the function AddInput");
      runner()(call);
      ++handled;
    } catch (const std::exception& e) {
      showError(QString("Unable to add %1: %2").arg(info.fileName(), QString::fromUtf8(e.what())));
    }
  }
  return handled;
}

void installFileOpenHandler() { qApp->installEventFilter(new FileOpenFilter(qApp)); }

}  // namespace brv
