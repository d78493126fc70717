/*
 * Builds, loads and stores title documents as plain json and keeps the recent list in the settings
 * store. A document passes through openTitleDocument, which fills in a page size and a name, and
 * leaves through saveTitleDocument, which writes the file before it touches the registered
 * templates. The recent list has a single writer, setRecentTitles, and is filtered on each read.
 * File comparisons go through sameFile, so relative and absolute spellings of a path match.
 */
#include "titles/designer/designer_document.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/atomic_file.h"
#include "app/store.h"
#include "titles/custom_title.h"
#include "titles/title_json.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"

namespace brv::titledesign {

json emptyDocument() {
  return json{{"format", "Brivane-title"}, {"name", "Untitled"}, {"width", 1920}, {"height", 1080},
              {"layers", json::array()}};
}

json sampleDocument() {
  json doc = emptyDocument();
  // The bar comes first in the array so the texts lie above it. It spans x 140 to 1240 and the
  // texts 180 to 1220, which leaves 40 at the left and 20 at the right. The delays 0, 0.1 and 0.2
  // bring the layers in one after another.
  json bar = {{"name", "Bar"},       {"type", "rect"},      {"x", 140},       {"y", 790},
              {"w", 1100},           {"h", 160},            {"rotation", 0},  {"opacity", 1},
              {"visible", true},     {"fill", "#1F4FA8"},   {"stroke", "#FFFFFF"},
              {"strokeWidth", 0},    {"radius", 6},         {"animation", "Wipe"}, {"delay", 0}};
  const auto text = [](const char* name, int y, int h, const char* value, int size, const char* weight,
                       const char* colour, double delay) {
    return json{{"name", name},     {"type", "text"},     {"x", 180},         {"y", y},
                {"w", 1040},        {"h", h},             {"rotation", 0},    {"opacity", 1},
                {"visible", true},  {"text", value},      {"font", "Segoe UI"}, {"size", size},
                {"weight", weight}, {"italic", false},    {"colour", colour}, {"align", "left"},
                {"valign", "middle"}, {"animation", "Fade"}, {"delay", delay}};
  };
  doc["layers"] = json::array({bar, text("Headline", 800, 86, "HEADLINE", 64, "700", "#FFFFFF", 0.1),
                               text("Description", 882, 56, "Description", 36, "500", "#DCE6F5", 0.2)});
  return doc;
}

std::optional<json> openTitleDocument(const QString& path) {
  std::optional<json> doc = titles::readTitleJson(path);
  if (!doc) return std::nullopt;
  // A missing size reads as 0 and is replaced too. Each side is repaired by itself: width -5 with
  // height 720 becomes 1920 x 720.
  if (titles::jsonNumber(*doc, "width", 0) <= 0) (*doc)["width"] = 1920;
  if (titles::jsonNumber(*doc, "height", 0) <= 0) (*doc)["height"] = 1080;
  if (titles::jsonString(*doc, "name", "").empty())
    (*doc)["name"] = QFileInfo(path).completeBaseName().toStdString();
  return doc;
}

std::string saveTitleDocument(const QString& path, const json& doc, QString* error) {
  json copy = doc;
  copy["format"] = "Brivane-title";
  // The replace handler turns invalid UTF-8 into the replacement character; the default handler
  // would throw and the save would be lost.
  const std::string text = copy.dump(2, ' ', false, json::error_handler_t::replace);
  if (writeFileAtomically(path, QByteArray::fromStdString(text)) != AtomicWriteResult::Written) {
    if (error) *error = "Unable to save title: cannot write " + path;
    return {};
  }
  // Reached only after the write succeeded, so a failed save leaves templates and inputs as they
  // were. Registering comes first because it yields the id the sync needs.
  const std::string id = registerCustomTitleTemplate(copy, path);
  syncTitleInputsWithTemplate(id);
  return id;
}

QString suggestedFileName(const json& doc) {
  static const QRegularExpression unsafe(R"([\\/:*?"<>|]+)");
  QString name = QString::fromStdString(titles::jsonString(doc, "name", "Untitled"));
  // Replacing before trimming turns "A: B?/C" into "A_ B_C". A name of only forbidden characters
  // becomes "_", while one of only spaces falls through to the default below.
  name = name.replace(unsafe, "_").trimmed();
  if (name.isEmpty()) name = "Untitled";
  return name + ".brvptitle";
}

QString withTitleExtension(const QString& chosen) {
  // "Show.BRVPTITLE" stays as it is, and "news.json" becomes "news.json.brvptitle".
  return chosen.endsWith(".brvptitle", Qt::CaseInsensitive) ? chosen : chosen + ".brvptitle";
}

bool sameFile(const QString& a, const QString& b) {
  // Compares path text: symbolic links are not followed and the files need not exist. An empty
  // path equals nothing, not even another empty one.
  return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

QStringList recentTitles() {
  QStringList out;
  const json& ext = Store::get().settings.ext;
  if (!ext.is_object()) return out;
  const auto designer = ext.find("titleDesigner");
  if (designer == ext.end() || !designer->is_object()) return out;
  const auto recent = designer->find("recent");
  if (recent == designer->end() || !recent->is_array()) return out;
  for (const json& entry : *recent)
    if (entry.is_string()) {
      const QString path = QString::fromStdString(entry.get<std::string>());
      // Files that are gone are left out of the result but stay in the settings until the list is
      // next written.
      if (QFileInfo(path).isFile()) out << path;
    }
  return out;
}

void setRecentTitles(const QStringList& paths) {
  json list = json::array();
  for (const QString& path : paths) list.push_back(path.toStdString());
  Store::get().updateSettings([&](AppSettings& settings) {
    // Any level that is not an object is replaced by one, while other keys beside "recent" are
    // kept.
    if (!settings.ext.is_object()) settings.ext = json::object();
    json& designer = settings.ext["titleDesigner"];
    if (!designer.is_object()) designer = json::object();
    designer["recent"] = list;
  });
}

void addRecentTitle(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList list = recentTitles();
  // Removing the old entry first moves a reopened file to the head instead of listing it twice.
  list.removeIf([&](const QString& entry) { return sameFile(entry, absolute); });
  list.prepend(absolute);
  while (list.size() > 10) list.removeLast();
  setRecentTitles(list);
}

std::optional<QString> lastOtherTitle(const QString& current) {
  const QString absolute = current.isEmpty() ? QString() : QFileInfo(current).absoluteFilePath();
  for (const QString& entry : recentTitles())
    if (!sameFile(entry, absolute)) return entry;
  return std::nullopt;
}

QString noLastTitleText(bool hasPath) {
  return hasPath ? "No other recent title"
                 : "No last title yet: titles opened or saved here are listed in File ▸ Recent Titles";
}

}  // namespace brv::titledesign
