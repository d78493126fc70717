/*
 * Turns a GT title, packaged or bare, into the program's own title document. gtTitleDefinition
 * obtains the XML bytes, parses them and collects image paths and animations in one GtImport,
 * which gtLayers then reads to build the layers. The collecting has to be finished first, because
 * each layer looks up its image and animation and divides its delay by the end of the whole intro.
 * Images that are refused or can't be read are left out with the import going on; a missing or
 * wrong main document ends it with an error text.
 */
#include "titles/gt_import.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <vector>

#include "app/atomic_file.h"
#include "app/bundle/zip_archive.h"
#include "app/paths.h"
#include "app/safe_path.h"
#include "titles/gt_layers.h"
#include "titles/gt_xml.h"

namespace brv::titles {
namespace {

// Limits each ZIP entry that is read and also a bare document.
constexpr std::uint64_t kMaxEntryBytes = 64ULL * 1024 * 1024;

// Folds only A to Z, so the result doesn't depend on the system's language; other bytes must match
// exactly.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry's bytes, empty when it is missing, unreadable or too large.
QByteArray readZipEntry(const bundle::ZipReader& zip, const std::string& name, const QString& package) {
  bundle::ZipEntryInfo info;
  for (std::uint64_t i = 0; i < zip.entryCount(); ++i) {
    // The first entry with a matching name decides: if it is too large or unreadable, the search
    // ends there.
    if (!zip.entryInfo(i, info) || !equalsIgnoringAsciiCase(info.name, name)) continue;
    if (info.size > kMaxEntryBytes) {
      qWarning("GT title %s: entry \"%s\" skipped (larger than 64 MiB)", qPrintable(package), name.c_str());
      return {};
    }
    QByteArray bytes;
    // The limit goes to the read as well, so a failure here can also mean too many bytes, as the
    // warning says.
    const bool ok = zip.readEntry(i, kMaxEntryBytes, [&](const char* data, std::size_t size) {
      bytes.append(data, static_cast<qsizetype>(size));
      return true;
    });
    if (!ok) {
      qWarning("GT title %s: entry \"%s\" skipped (unreadable or larger than 64 MiB)", qPrintable(package),
               name.c_str());
      return {};
    }
    return bytes;
  }
  return {};
}

QString lastComponent(const QString& filename) {
  QString p = filename;
  // Windows paths are split as well on every platform: "C:\img\logo.png" gives "logo.png". A name
  // ending in a slash gives an empty text, which the caller refuses.
  p.replace('\\', '/');
  return p.section('/', -1);
}

bool insideFolder(const QString& path, const QString& folder) {
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  // Checks the parent because the file itself may not exist yet, and a canonical path is empty for
  // something missing. Both folders must therefore exist before the call. The added '/' keeps
  // "/gt/ab1" from counting as inside "/gt/ab".
  const QString canonicalParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
  return !canonicalFolder.isEmpty() &&
         (canonicalParent == canonicalFolder || canonicalParent.startsWith(canonicalFolder + '/'));
}

void extractResources(const bundle::ZipReader& zip, const QByteArray& list, const QString& cache,
                      const QString& package, GtImport& import) {
  // The guid names both the image's folder in the cache and its entry in the ZIP.
  static const QRegularExpression guidPattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  const Node root = parseGtXml(decodeGtText(list));
  for (const Node& res : root.children) {
    if (res.name != "resource") continue;
    const QString filename = gtAttr(res, "filename", "");
    const Node* source = res.child("source");
    if (!source) continue;
    const QString guid = gtAttr(*source, "guid", "");
    if (guid.isEmpty() || filename.isEmpty()) continue;
    const QString leaf = lastComponent(filename);
    if (!guidPattern.match(guid).hasMatch() || leaf.isEmpty() || leaf == "." || leaf == ".." ||
        !isCleanPathText(leaf)) {
      qWarning("GT title %s: resource \"%s\" (guid \"%s\") skipped: unsafe name", qPrintable(package),
               qPrintable(filename), qPrintable(guid));
      continue;
    }
    const QString folder = cache + '/' + guid;
    QDir().mkpath(folder);
    const QString target = folder + '/' + leaf;
    if (!insideFolder(target, cache)) {
      qWarning("GT title %s: resource \"%s\" skipped: outside the cache folder", qPrintable(package),
               qPrintable(filename));
      continue;
    }
    const QFileInfo existing(target);
    // A file already in the cache is used as it is. This works because the folder's name holds the
    // package's modification time, so a changed package gets a new folder.
    if (!existing.exists()) {
      const QByteArray bytes = readZipEntry(zip, guid.toStdString(), package);
      if (!bytes.isEmpty()) writeFileAtomically(target, bytes);
    }
    // Keyed by the name as written in the XML, since gtLayer looks images up by the unchanged
    // Source text.
    if (QFileInfo(target).isFile()) import.resources[filename] = target;
  }
}

// Bitmaps of a bare document, only from below the document's own folder.
void resolveBitmaps(const Node& root, const QString& docFolder, GtImport& import) {
  const QString base = QFileInfo(docFolder).canonicalFilePath();
  // An explicit stack instead of recursion. Children are pushed in reverse so that nodes are
  // visited in document order, and the pointers stay valid because the tree isn't changed
  // meanwhile.
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
    if (n->name != "Bitmap") continue;
    const QString s = gtAttr(*n, "Source", "");
    QString p = s;
    p.replace('\\', '/');
    if (p.isEmpty() || !isCleanPathText(p)) continue;
    if (QDir::isRelativePath(p)) p = QDir(docFolder).filePath(p);
    const QFileInfo info(p);
    if (!info.isFile()) continue;
    // The canonical path has links and ".." resolved, so "../logo.png" shows its real place and is
    // refused by the prefix test. An empty base, from a folder that can't be resolved, refuses
    // every image.
    const QString canonical = info.canonicalFilePath();
    if (base.isEmpty() || !canonical.startsWith(base + '/')) {
      qWarning("GT title: image \"%s\" is outside the document's folder and not used", qPrintable(s));
      continue;
    }
    import.resources[s] = info.absoluteFilePath();
  }
}

// Returns a value only so that it can stand before the comma in "return fail(...), std::nullopt";
// the caller may pass no error string.
bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

QString gtCacheFolder(const QString& path) {
  const QFileInfo info(path);
  const QByteArray digest =
      QCryptographicHash::hash(info.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
  return Paths::dataDir() + "/gt/" + QString::fromLatin1(digest.left(16)) +
         QString::number(info.lastModified().toMSecsSinceEpoch());
}

std::optional<json> gtTitleDefinition(const QString& path, std::string* error,
                                      const std::optional<QStringList>& remoteFolders) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  const QString cache = gtCacheFolder(path);
  GtImport import;
  QByteArray document;
  const bool package = suffix == "gtzip";
  if (package) {
    bundle::ZipReader zip;
    bool opened = false;
    if (remoteFolders) {
      const int fd = openRemoteFileForReading(path, *remoteFolders);
      opened = fd >= 0 && zip.openDescriptor(fd);
    } else {
      const PathCheck check = checkPathForReading(path, PathCaller::Local);
      opened = check.ok() && zip.open(check.path);
    }
    if (!opened) return fail(error, "Not a GT title (no ZIP)"), std::nullopt;
    // A missing or refused entry comes back empty and is caught by the check after both branches.
    // The resource list is optional: without it the title is still imported, with empty image
    // sources.
    document = readZipEntry(zip, "document.xml", path);
    const QByteArray list = readZipEntry(zip, "resources.xml", path);
    if (!list.isEmpty()) {
      QDir().mkpath(cache);
      extractResources(zip, list, cache, path, import);
    }
  } else {
    std::optional<QByteArray> bytes;
    if (remoteFolders) {
      bytes = readRemoteFile(path, *remoteFolders, static_cast<qint64>(kMaxEntryBytes));
    } else {
      const PathCheck check = checkPathForReading(path, PathCaller::Local);
      if (check.ok()) bytes = readRegularFile(check.path, static_cast<qint64>(kMaxEntryBytes));
    }
    if (!bytes) return fail(error, "Cannot read the file"), std::nullopt;
    document = *bytes;
  }
  if (document.isEmpty()) return fail(error, "No document.xml in the title"), std::nullopt;
  const Node root = parseGtXml(decodeGtText(document));
  if (root.name != "Composition") return fail(error, "Not a GT title document"), std::nullopt;
  if (!package) resolveBitmaps(root, info.absolutePath(), import);
  for (const Node& board : root.children) {
    // Only storyboards without a Type count, and their animations feed the intro's timing.
    if (board.name != "Storyboard" || !gtAttr(board, "Type", "").isEmpty()) continue;
    const Node* list = board.child("Storyboard.Animations");
    if (!list) continue;
    for (const Node& a : list->children) {
      GtAnimation anim;
      anim.kind = a.name;
      anim.direction = gtAttr(a, "Direction", "");
      // Times are in seconds. inEnd grows to the latest end: delays and durations of 0.2 + 0.5 and
      // 0.6 + 0.6 make it 1.2.
      anim.delay = gtNumber(gtAttr(a, "Delay", "0"), 0);
      anim.duration = gtNumber(gtAttr(a, "Duration", "0.5"), 0.5);
      import.animations[gtAttr(a, "Object", "")] = anim;
      import.inEnd = std::max(import.inEnd, anim.delay + anim.duration);
    }
  }
  const double width = gtNumber(gtAttr(root, "Width", "1920"), 1920);
  const double height = gtNumber(gtAttr(root, "Height", "1080"), 1080);
  // Needs the resources, animations and inEnd gathered above.
  gtLayers(import, root, GtTransform{});
  json out = json::object();
  out["format"] = "Brivane-title";
  out["name"] = info.completeBaseName().toStdString();
  out["category"] = "GT";
  out["width"] = width;
  out["height"] = height;
  // Converted to milliseconds, with a lower limit: 1.2 seconds gives 1200, 0.2 gives 300.
  out["inMs"] = std::max(1000 * import.inEnd, 300.0);
  out["layers"] = std::move(import.layers);
  return out;
}

}  // namespace brv::titles
