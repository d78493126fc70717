/*
 * Keeps one process-wide list of title templates behind a recursive mutex and resolves ids, names
 * and file paths against it. The list starts from the built-ins, takes in the resource folder at
 * the first lookup, and then grows as findTemplate reads a document or GT package, builds a
 * template with makeCustom and passes it to registerTemplate. The same mutex guards the thumbnail
 * cache, the record of GT files that failed and the folders noted for remote files. A remote file
 * has to be noted before its first lookup, because findTemplate asks for its folders at the moment
 * it reads the file.
 */
#include "titles/title_templates.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>

#include "app/paths.h"
#include "titles/builtin_painters.h"
#include "titles/builtin_templates.h"
#include "titles/custom_title.h"
#include "titles/field_text.h"
#include "titles/gt_import.h"
#include "titles/title_json.h"

namespace brv {
namespace titles {
namespace {

// Documents above this size are not read when a folder is scanned.
constexpr qint64 kMaxFolderDocumentBytes = 16LL * 1024 * 1024;

struct Registry {
  std::recursive_mutex mutex;  // recursive: a lookup registers what it reads
  std::vector<TplPtr> list;
  bool seeded = false;
  bool resourcesLoaded = false;
  std::map<std::string, QImage> thumbnails;
  // GT files that did not load, with the modification time and size they
  // had: a lookup of one unchanged since is refused without reading it again
  // (titles look their template up on every frame), so its error is logged
  // once; a changed file is tried again.
  std::map<std::string, std::pair<qint64, qint64>> brokenGt;
  // Files remote callers named (noteRemoteTitleFile), oldest first in order.
  std::map<QString, QStringList> remoteFiles;
  // Holds the keys of remoteFiles once each, in the order they were first noted, so the two
  // containers stay the same size.
  std::deque<QString> remoteOrder;
};

// Gives one key to different spellings of a path: relative and absolute forms, and forms with "."
// or ".." in them, meet in the same entry. Links are not resolved.
QString fileKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

Registry& registry() {
  static Registry r;
  return r;
}

// Under the registry's mutex.
void seed(Registry& r) {
  // Assigning the list replaces whatever is in it, so this has to run before the first template is
  // added and not again after that.
  if (r.seeded) return;
  r.seeded = true;
  r.list = builtins();
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Just the text is lowered, so the suffix must be passed in lower case.
bool hasLowerSuffix(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}

void dropThumbnails(Registry& r, const std::string& id) {
  if (id.empty()) {
    r.thumbnails.clear();
    return;
  }
  // The "@" ends the id, so dropping "news" removes "news@320x180" but leaves "newsroom@320x180".
  // The map is sorted, so the matching keys lie side by side from lower_bound on.
  const std::string prefix = id + "@";
  for (auto it = r.thumbnails.lower_bound(prefix);
       it != r.thumbnails.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = r.thumbnails.erase(it);
}

// The document comes from a file and may have any shape: a missing or odd "layers", or entries
// that are not objects, count as no ticker.
bool hasTickerLayer(const json& document) {
  if (!document.is_object()) return false;
  const auto layers = document.find("layers");
  if (layers == document.end() || !layers->is_array()) return false;
  return std::any_of(layers->begin(), layers->end(), [](const json& layer) {
    return layer.is_object() && jsonString(layer, "type", "") == "ticker";
  });
}

// Puts the painter state and the alignment back, also when drawing throws.
struct RestoreCtx {
  DrawCtx& ctx;
  HA ha;
  VB vb;
  explicit RestoreCtx(DrawCtx& c) : ctx(c), ha(c.ha), vb(c.vb) {
    if (ctx.painter) ctx.painter->save();
  }
  // Pairs with the save in the constructor, so ctx.painter must be the same pointer at both ends
  // of the scope.
  ~RestoreCtx() {
    if (ctx.painter) ctx.painter->restore();
    ctx.ha = ha;
    ctx.vb = vb;
  }
};

void paintFallback(DrawCtx& ctx) {
  RestoreCtx restore(ctx);
  ctx.ha = Centre;
  ctx.vb = Middle;
  // Without a title state there are no field values to show, so a stock centred text painter is
  // run instead.
  if (!ctx.state) {
    textTpl(Centre, true, "none")(ctx);
    return;
  }
  // Draws the first field of type "Text" in the middle of the frame and stops there; a state
  // without such a field leaves the frame as it was.
  for (const TitleField& field : ctx.state->fields) {
    if (field.type != "Text") continue;
    TitleTextDefaults defaults;
    defaults.size = 90;
    defaults.weight = 700;
    defaults.colour = "#FFFFFF";
    drawFieldText(ctx, field.name, ctx.text(field.name), ctx.width / 2, ctx.height / 2, defaults,
                  ctx.width / 1920, TextFx());
    return;
  }
}

}  // namespace

unsigned loadTitleFolder(const QString& folder) {
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return 0;
  const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.brvptitle")}, QDir::Files,
                                                QDir::Name | QDir::IgnoreCase);
  unsigned count = 0;
  for (const QFileInfo& file : files) {
    const QString path = dir.filePath(file.fileName());
    // The size is tested before the read, so an oversized file is not loaded into memory. A file
    // of exactly 16777216 bytes still passes.
    if (file.size() > kMaxFolderDocumentBytes) {
      qWarning("Title document skipped (too large): %s", qPrintable(path));
      continue;
    }
    const std::optional<json> document = readTitleJson(path);
    if (!document) {
      qWarning("Title document skipped (not a title document): %s", qPrintable(path));
      continue;
    }
    // Two documents with the same id both count, and the later one in name order replaces the
    // earlier.
    registerTemplate(makeCustom(*document, path));
    ++count;
  }
  return count;
}

// Builds a template without registering it. Empty or absent entries fall back step by step: the id
// to "custom:" plus the path, the name to the file's base name ("score.v2.brvptitle" gives
// "score.v2") and then to "Custom".
TplPtr makeCustom(const json& document, const QString& path) {
  auto tpl = std::make_shared<Tpl>();
  tpl->id = jsonString(document, "id", "");
  if (tpl->id.empty()) tpl->id = "custom:" + path.toStdString();
  tpl->name = jsonString(document, "name", "");
  if (tpl->name.empty()) tpl->name = QFileInfo(path).completeBaseName().toStdString();
  if (tpl->name.empty()) tpl->name = "Custom";
  tpl->category = jsonString(document, "category", "");
  if (tpl->category.empty()) tpl->category = "Custom";
  tpl->fields = customTitleFields(document);
  tpl->custom = true;
  tpl->path = path;
  tpl->folder = QFileInfo(path).absolutePath();
  tpl->doc = document;
  tpl->inMs = jsonNumber(document, "inMs", 600);
  tpl->ticker = hasTickerLayer(document);
  // The document is captured by value because the painter outlives the caller's reference.
  // Capturing the shared pointer instead would make the template own itself and never be freed.
  tpl->paint = [document](DrawCtx& ctx) { drawCustom(ctx, document, true); };
  return tpl;
}

void registerTemplate(TplPtr tpl) {
  if (!tpl) return;
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  // Seeding comes before the insert; done later, it would overwrite the list and lose this
  // template.
  seed(r);
  // Guarded by the lock above. The first registration gets 1, and resetTemplatesForTests leaves
  // the count alone, so a revision is not handed out twice in a process.
  static std::uint64_t revisions = 0;
  tpl->revision = ++revisions;
  // Copied because tpl is moved into the list before the thumbnails are dropped.
  const std::string id = tpl->id;
  auto it = std::find_if(r.list.begin(), r.list.end(), [&id](const TplPtr& t) { return t->id == id; });
  // Replacing swaps the pointer and keeps the position. A caller still holding the earlier TplPtr
  // keeps that template intact.
  if (it != r.list.end())
    *it = std::move(tpl);
  else
    r.list.push_back(std::move(tpl));
  dropThumbnails(r, id);
}

void resetTemplatesForTests() {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  r.list.clear();
  r.seeded = false;
  r.resourcesLoaded = false;
  r.thumbnails.clear();
  r.brokenGt.clear();
  r.remoteFiles.clear();
  r.remoteOrder.clear();
}

void loadResourceTemplates() {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (r.resourcesLoaded) return;
  // Set whatever the scan finds, so a missing or empty folder is not looked for again on later
  // lookups.
  r.resourcesLoaded = true;
  loadTitleFolder(Paths::resources() + "/titles");
}

TplPtr findTemplate(const std::string& id) {
  if (id.empty()) return nullptr;
  loadResourceTemplates();
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  seed(r);
  // The passes run from strict to loose: exact id, exact name, then either one without regard to
  // case. An id therefore wins over another template's equal name, wherever the two stand in the
  // list.
  for (const TplPtr& t : r.list)
    if (t->id == id) return t;
  for (const TplPtr& t : r.list)
    if (t->name == id) return t;
  const std::string wanted = lower(id);
  for (const TplPtr& t : r.list)
    if (lower(t->name) == wanted || lower(t->id) == wanted) return t;

  // A title document named by its path.
  const bool prefixed = id.rfind("custom:", 0) == 0;
  // The suffix has 10 characters, so 11 asks for at least one in front of it. "custom:" has 7,
  // which is where the path starts.
  if (prefixed || (id.size() >= 11 && hasLowerSuffix(id, ".brvptitle"))) {
    const QString path = QString::fromStdString(prefixed ? id.substr(7) : id);
    if (path.isEmpty()) return nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A document with an id of its own is not found by its path in the passes above. Comparing
    // absolute paths as well lets a relative and a full spelling find the same template instead of
    // reading the file again.
    for (const TplPtr& t : r.list)
      if (t->custom && (t->path == path || QFileInfo(t->path).absoluteFilePath() == absolute)) return t;
    const std::optional<json> document = readTitleJson(path, remoteTitleFolders(path));
    if (!document) return nullptr;
    TplPtr tpl = makeCustom(*document, path);
    // A document without an id is registered under the id it was asked for, so the next lookup
    // ends at the first pass.
    if (prefixed && jsonString(*document, "id", "").empty()) tpl->id = id;
    registerTemplate(tpl);
    return tpl;
  }

  // A file name whose base name is a template's name.
  std::string base = QFileInfo(QString::fromStdString(id)).fileName().toStdString();
  // Strips one suffix at most: "/media/Classic Blue.gtzip" becomes "classic blue". This runs
  // before the package is opened, so a registered template of that name is used in its place.
  for (const std::string suffix : {".gtzip", ".gtxml", ".xaml", ".brvptitle", ".gt"})
    if (hasLowerSuffix(base, suffix)) {
      base.resize(base.size() - suffix.size());
      break;
    }
  base = lower(base);
  if (!base.empty())
    for (const TplPtr& t : r.list)
      if (lower(t->name) == base) return t;

  // A GT package or document.
  if (hasLowerSuffix(id, ".gtzip") || hasLowerSuffix(id, ".gtxml")) {
    const QString file = QString::fromStdString(id);
    const QFileInfo info(file);
    if (!info.exists()) return nullptr;
    // Made from the absolute path, so different relative names of a package share one registration
    // and one failure record.
    const std::string packageId = "gt:" + info.absoluteFilePath().toStdString();
    for (const TplPtr& t : r.list)
      if (t->id == packageId) return t;
    // Both parts must equal the recorded pair for the file to be refused unread; a new time or a
    // new size alone leads to another try.
    const std::pair<qint64, qint64> version{info.lastModified().toMSecsSinceEpoch(), info.size()};
    if (const auto broken = r.brokenGt.find(packageId); broken != r.brokenGt.end() && broken->second == version)
      return nullptr;
    std::string error;
    std::optional<json> document = gtTitleDefinition(file, &error, remoteTitleFolders(file));
    if (!document) {
      qWarning("GT title %s : %s", qPrintable(file), error.c_str());
      r.brokenGt[packageId] = version;
      return nullptr;
    }
    // A file that loads after an earlier failure loses its failure record. Its id is then set to
    // packageId, the value the search above compares with.
    r.brokenGt.erase(packageId);
    (*document)["id"] = packageId;
    TplPtr tpl = makeCustom(*document, file);
    registerTemplate(tpl);
    return tpl;
  }
  return nullptr;
}

// Returns a copy of the list, so the caller can walk it without the mutex. The templates
// themselves are shared, not copied.
std::vector<TplPtr> allTemplates() {
  loadResourceTemplates();
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  seed(r);
  return r.list;
}

const Tpl& fallbackTemplate() {
  // Built on first use and kept outside the list, with an empty id and revision 0.
  static const Tpl fallback = [] {
    Tpl t;
    t.name = "Title";
    t.category = "Custom";
    TitleField field;
    field.name = "Message.Text";
    field.type = "Text";
    field.value = "Message";
    t.fields.push_back(field);
    t.paint = paintFallback;
    return t;
  }();
  return fallback;
}

void markThumbsDirty(const std::string& id) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  dropThumbnails(r, id);
}

std::optional<json> readTitleDef(const QString& path) { return readTitleJson(path); }

void noteRemoteTitleFile(const QString& path, const QStringList& folders) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  const QString key = fileKey(path);
  // Noting a file again replaces its folders but leaves its place in the queue, so the key must
  // not be pushed a second time.
  const auto [at, added] = r.remoteFiles.insert_or_assign(key, folders);
  if (!added) return;
  r.remoteOrder.push_back(key);
  // One call adds at most one key, so removing one is enough to hold the limit: the 4097th file
  // pushes out the first.
  if (r.remoteOrder.size() > kMostRemoteTitleFiles) {
    r.remoteFiles.erase(r.remoteOrder.front());
    r.remoteOrder.pop_front();
  }
}

std::optional<QStringList> remoteTitleFolders(const QString& path) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  const auto found = r.remoteFiles.find(fileKey(path));
  // No value means the file was not noted, which differs from a noted file with an empty folder
  // list.
  if (found == r.remoteFiles.end()) return std::nullopt;
  return found->second;
}

std::optional<QImage> cachedThumbnail(const std::string& key) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  const auto it = r.thumbnails.find(key);
  if (it == r.thumbnails.end()) return std::nullopt;
  return it->second;
}

void storeThumbnail(const std::string& key, const QImage& image) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  r.thumbnails[key] = image;
}

std::size_t thumbnailCount() {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  return r.thumbnails.size();
}

}  // namespace titles

const std::vector<std::string>& titleCategories() {
  static const std::vector<std::string> categories = {
      "GT Title", "GT Ticker",   "GT ScoreBoard", "GT Social", "GT Stingers", "GT Text",
      "GT Timer", "GT Vertical", "MultiView",     "Legacy",    "Custom"};
  return categories;
}

QString titlesFolder() { return QDir(Paths::documents()).filePath("BrivaneStorage/Titles"); }

unsigned loadCustomTitleTemplates(const QString& folder) {
  return titles::loadTitleFolder(folder.isEmpty() ? titlesFolder() : folder);
}

std::string registerCustomTitleTemplate(const json& document, const QString& path) {
  titles::TplPtr tpl = titles::makeCustom(document, path);
  // Read before the move, which leaves tpl null.
  const std::string id = tpl->id;
  titles::registerTemplate(std::move(tpl));
  return id;
}

// More than a plain test: like the wrappers below, it can read a file and register its template.
bool titleTemplateExists(const std::string& id) { return titles::findTemplate(id) != nullptr; }

std::string titleTemplateId(const std::string& id) {
  const titles::TplPtr t = titles::findTemplate(id);
  return t ? t->id : std::string();
}

std::string titleTemplateName(const std::string& id) {
  const titles::TplPtr t = titles::findTemplate(id);
  return t ? t->name : std::string();
}

double titleInDuration(const std::string& id) {
  const titles::TplPtr t = titles::findTemplate(id);
  // The same 600 ms that a Tpl starts with.
  return t ? t->inMs : 600;
}

}  // namespace brv
