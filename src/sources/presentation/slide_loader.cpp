#include "sources/presentation/slide_loader.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtDebug>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <thread>

#include "app/remote_read.h"
#include "sources/presentation/deck_files.h"
#include "sources/presentation/pptx/pptx_render.h"
#include "sources/presentation/remote_deck_room.h"
#include "sources/presentation/tool_runner.h"

namespace brv::presentation {

namespace {

QString convertedPdfName(const QString& path) {
  return QFileInfo(path).completeBaseName() + ".pdf";
}

bool hasPictures(const QString& folder) { return !slideFiles(folder).isEmpty(); }

// The prefix of an open file's name in this process.
constexpr const char* kOwnDescriptors = "/proc/self/fd/";

// Puts the deck open at `readPath` (this process's descriptor) at `place`
// in a private folder: a second name of the same file when the two lie on
// one disk and the system allows it, else a copy of at most `maxBytes`.
bool placeOpenDeck(const QString& readPath, const QString& place, std::uint64_t maxBytes) {
  const QByteArray from = QFile::encodeName(readPath), to = QFile::encodeName(place);
  if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  QFile in(readPath), out(place);
  if (!in.open(QIODevice::ReadOnly) || std::uint64_t(in.size()) > maxBytes ||
      !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return false;
  QByteArray block(1 << 20, Qt::Uninitialized);
  std::uint64_t copied = 0;
  for (qint64 got; (got = in.read(block.data(), block.size())) > 0;) {
    copied += std::uint64_t(got);
    if (copied > maxBytes || out.write(block.constData(), got) != got) {
      out.remove();
      return false;
    }
  }
  return out.flush();
}

// LibreOffice into a private folder beside the cache, with a profile of its
// own; the PDF joins the cache only once the run has finished. The
// converter resolves links and opens what a name leads to, so a deck read
// through a descriptor is handed over as a file of the private folder, of
// the deck's name, made from that descriptor.
bool convertWithLibreOffice(const QString& path, const QString& readPath,
                            const QString& cacheFolder, const ConvertOptions& options) {
  QTemporaryDir work(cacheFolder + "-soffice-XXXXXX");
  if (!work.isValid()) return false;
  const QString profile = work.path() + "/profile";
  const QString out = work.path() + "/out";
  QDir().mkpath(out);
  QString input = QFileInfo(path).absoluteFilePath();
  if (readPath.startsWith(QLatin1String(kOwnDescriptors))) {
    QDir().mkpath(work.path() + "/in");
    input = work.path() + "/in/" + QFileInfo(path).fileName();
    if (!placeOpenDeck(readPath, input, options.limits.totalBytes)) return false;
  }
  const QStringList arguments = {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                                 "--headless",
                                 "--norestore",
                                 "--convert-to",
                                 "pdf",
                                 "--outdir",
                                 out,
                                 input};
  if (runTool(options.soffice, arguments, options.timeoutMs) != ToolResult::Finished) return false;
  const QString made = out + "/" + convertedPdfName(path);
  const QFileInfo info(made);
  if (!info.isFile() || info.size() == 0) return false;
  const QString target = cacheFolder + "/" + convertedPdfName(path);
  QFile::remove(target);
  return QFile::rename(made, target);
}

// Whether the built-in renderer draws the whole deck: it leaves out charts,
// SmartArt diagrams and embedded objects, which LibreOffice draws.
bool builtInDrawsAll(const PptxZip& zip) {
  for (const char* folder : {"ppt/charts/", "ppt/diagrams/", "ppt/embeddings/"})
    if (zip.hasMemberUnder(QString::fromLatin1(folder))) return false;
  return true;
}

}  // namespace

ConvertOptions defaultConvertOptions() {
  ConvertOptions options;
  options.soffice = sofficePath();
  return options;
}

SlideSet convertPresentation(const QString& path, const QString& cacheFolder,
                             const ConvertOptions& options, const QString& readPath) {
  SlideSet set;
  const QString read = readPath.isEmpty() ? path : readPath;
  if (!QFileInfo(read).isFile()) {
    set.error = "File not found";
    return set;
  }
  const QString ext = deckSuffix(path);
  if (ext == "pdf") {
    set.pdfPath = read;
    set.origin = "pdf";
    return set;
  }
  for (const QString& folder : {cacheFolder, cacheFolder + "/slides", cacheFolder + "/builtin1"})
    if (hasPictures(folder)) {
      set.slideDir = folder;
      set.origin = "cache";
      return set;
    }
  const QString converted = cacheFolder + "/" + convertedPdfName(path);
  const bool pptx = isPptxFamily(path);
  bool builtInFirst = false;
  if (pptx) {
    // A package that would inflate past the caps goes to no converter.
    const PptxZip zip(read, options.limits);
    if (zip.valid() && zip.tooLarge()) {
      set.error = kTooLarge;
      return set;
    }
    builtInFirst = zip.valid() && builtInDrawsAll(zip);
  }
  QDir().mkpath(cacheFolder);
  // The built-in renderer follows the PowerPoint colour rules (scheme
  // colours, tints and shades, system colours, pattern fills), which
  // LibreOffice's PDF does not: it draws every deck it can draw whole, and
  // LibreOffice the others, or this one when the built-in renderer fails.
  QString builtInMessage;
  if (builtInFirst) {
    if (renderPptxSlides(read, cacheFolder + "/builtin1", &builtInMessage, options.limits)) {
      set.slideDir = cacheFolder + "/builtin1";
      set.origin = "built-in";
      return set;
    }
    if (toolsCancelled() || builtInMessage.isEmpty()) {
      set.error = "Cancelled";
      return set;
    }
  }
  if (QFileInfo(converted).isFile()) {
    set.pdfPath = converted;
    set.origin = "cache";
    return set;
  }
  if (!options.soffice.isEmpty() && convertWithLibreOffice(path, read, cacheFolder, options)) {
    set.pdfPath = converted;
    set.origin = "LibreOffice";
    return set;
  }
  if (toolsCancelled()) {
    set.error = "Cancelled";
    return set;
  }
  if (builtInFirst) {
    set.error = builtInMessage;
    return set;
  }
  if (pptx) {
    QString message;
    if (renderPptxSlides(read, cacheFolder + "/builtin1", &message, options.limits)) {
      set.slideDir = cacheFolder + "/builtin1";
      set.origin = "built-in";
    } else {
      set.error = message.isEmpty() ? QString("Cancelled") : message;
    }
    return set;
  }
  set.error = QString("A .%1 file needs LibreOffice on this computer. Save it as .pptx or PDF: "
                      "those open without it.")
                  .arg(ext);
  return set;
}

namespace {

// One conversion of a cache folder at a time: each loader holds its folder's
// lock from its look into the cache to the last file it writes there, so a
// second loader of the deck (several inputs reloading a changed file) waits
// for the first and takes what it made, instead of converting beside it.
// The wait is bounded by the converter's own time limit.
std::shared_ptr<std::mutex> cacheFolderLock(const QString& folder) {
  static std::mutex guard;
  static std::map<QString, std::weak_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> lock(guard);
  std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::mutex>& slot = locks[folder];
  std::shared_ptr<std::mutex> held = slot.lock();
  if (!held) {
    held = std::make_shared<std::mutex>();
    slot = held;
  }
  return held;
}

SlideSet loadDeck(const QString& path, const QString& root, const ConvertOptions& options,
                  const std::optional<QStringList>& remoteFolders) {
  std::shared_ptr<DescriptorFile> judged;
  QString readPath;
  QString cacheFolder;
  if (remoteFolders) {
    judged = std::make_shared<DescriptorFile>();
    QString why;
    if (!openRemoteFile(*judged, path, *remoteFolders, &why)) {
      qWarning().noquote() << "Presentation" << QFileInfo(path).fileName() << "refused:" << why;
      SlideSet refused;
      refused.error = "File not found";
      return refused;
    }
    readPath = QLatin1String(kOwnDescriptors) + QString::number(judged->handle());
    cacheFolder = cacheFolderForOpenFile(path, judged->handle(), root);
  } else {
    cacheFolder = cacheFolderFor(path, root);
  }
  // The folder is held while its slides are shown; what remote callers'
  // decks take is bounded once this one is made, and the operator's
  // folders of an earlier version of the deck go.
  std::shared_ptr<void> hold = holdDeckFolder(cacheFolder);
  const std::shared_ptr<std::mutex> folderLock =
      cacheFolderLock(QFileInfo(cacheFolder).absoluteFilePath());
  std::lock_guard<std::mutex> owned(*folderLock);
  SlideSet result = convertPresentation(path, cacheFolder, options, readPath);
  if (remoteFolders && QFileInfo(cacheFolder).isDir()) {
    markRemoteDeckFolder(cacheFolder);
    trimRemoteDeckFolders(root, kRemoteDeckBytes);
  } else if (!remoteFolders && result.error.isEmpty()) {
    replaceEarlierDeckFolders(root, cacheFolder, path);
  }
  result.folderHold = std::move(hold);
  if (result.error.isEmpty() && isPptxFamily(path)) {
    result.pptx = readPptxSlideInfo(readPath.isEmpty() ? path : readPath, cacheFolder + "/media",
                                    options.limits, QFileInfo(path).absolutePath());
    if (result.pptx.tooLarge) result.error = kTooLarge;
  }
  if (result.error.isEmpty()) result.notes = readNotesFile(cacheFolder + "/notes.txt");
  // The deck's own PDF is drawn from the open file, which the slides keep.
  if (judged && !readPath.isEmpty() && result.pdfPath == readPath) {
    result.pdfPath = path;
    result.pdfFile = std::move(judged);
  }
  return result;
}

}  // namespace

void loadPresentation(const std::shared_ptr<LoadJob>& job, const QString& path, const QString& root,
                      const ConvertOptions& options,
                      const std::optional<QStringList>& remoteFolders) {
  SlideSet result = loadDeck(path, root, options, remoteFolders);
  std::lock_guard<std::mutex> lock(job->mutex);
  job->result = std::move(result);
  job->done = true;
}

namespace {

struct Loader {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

std::mutex& loadersMutex() {
  static std::mutex m;
  return m;
}
// The loaders still running at exit are cancelled and joined there.
struct Loaders {
  std::list<Loader> list;
  ~Loaders() {
    if (list.empty()) return;
    cancelTools();
    pptxQuitting = true;
    for (Loader& l : list)
      if (l.thread.joinable()) l.thread.join();
  }
};

std::list<Loader>& loaders() {
  static Loaders all;
  return all.list;
}

}  // namespace

void startLoader(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(loadersMutex());
  // Finished loaders are joined as new ones start.
  for (auto it = loaders().begin(); it != loaders().end();) {
    if (*it->finished) {
      it->thread.join();
      it = loaders().erase(it);
    } else {
      ++it;
    }
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  loaders().push_back({std::thread([body = std::move(body), finished] {
                         body();
                         *finished = true;
                       }),
                       finished});
}

void joinLoaders() {
  cancelTools();
  pptxQuitting = true;
  std::list<Loader> running;
  {
    std::lock_guard<std::mutex> lock(loadersMutex());
    running.swap(loaders());
  }
  for (Loader& l : running) l.thread.join();
}

}  // namespace brv::presentation
