// Title templates and their registry: one process-wide ordered list that
// starts with the built-in templates and grows with title documents (the
// resource folder's, the user's titles folder's, and any a title names by
// path) and imported GT packages. Every lookup of a template goes through
// findTemplate; an id that resolves to nothing draws with the fallback
// template.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/input_records.h"
#include "state/json_map.h"
#include "titles/draw_ctx.h"

namespace brv {
namespace titles {

struct Tpl {
  std::string id;
  std::string name;
  std::string category;
  std::vector<TitleField> fields;  // with their default values, in drawing order
  bool ticker = false;
  bool stinger = false;  // the in-animation is the whole effect
  bool custom = false;   // made from a title document file
  double inMs = 600;
  std::function<void(DrawCtx&)> paint;
  QString path;    // the file it was read from; empty for built-ins
  QString folder;  // absolute folder of `path`
  json doc;        // the whole title document; null for built-ins
  // Set by registerTemplate from a process-wide count: a design saved again
  // under the same id has a new revision, so titles drawn from it redraw.
  std::uint64_t revision = 0;
};
using TplPtr = std::shared_ptr<Tpl>;

// The template of an id, a name or a document path; reads documents and GT
// packages on demand. Null when nothing matches.
TplPtr findTemplate(const std::string& id);
// Every registered template, in registry order.
std::vector<TplPtr> allTemplates();
// Stands in when an id resolves to nothing; never registered.
const Tpl& fallbackTemplate();
TplPtr makeCustom(const json& document, const QString& path);
// Adds or replaces (in place) by id, then drops that id's thumbnails.
void registerTemplate(TplPtr tpl);
// Forgets every registered document, thumbnail and broken GT file: the next
// lookup starts from the built-ins and the resource folder again, as a fresh
// process does (for tests).
void resetTemplatesForTests();
// Once per process: the documents of the resource folder's "titles" folder.
void loadResourceTemplates();
// Registers every "*.brvptitle" document of a folder (name order, suffix in
// any case); documents that do not read are skipped with a log line.
unsigned loadTitleFolder(const QString& folder);
// Drops the thumbnails of an id; an empty id drops all.
void markThumbsDirty(const std::string& id);
std::optional<json> readTitleDef(const QString& path);
// A title document or GT package a remote caller named, with the folders it
// was allowed in: each time it is read (a lookup, a reload) it is opened
// once, judged within those folders as it stands open and read from that
// descriptor, whoever asks. The latest kMostRemoteTitleFiles are kept.
constexpr std::size_t kMostRemoteTitleFiles = 4096;
void noteRemoteTitleFile(const QString& path, const QStringList& folders);
// The folders of a noted file; nothing for the operator's.
std::optional<QStringList> remoteTitleFolders(const QString& path);

// The thumbnail cache ("<id>@<w>x<h>"), guarded by the template mutex.
std::optional<QImage> cachedThumbnail(const std::string& key);
void storeThumbnail(const std::string& key, const QImage& image);
std::size_t thumbnailCount();

}  // namespace titles

const std::vector<std::string>& titleCategories();
// Documents/BrivaneStorage/Titles; not created here.
QString titlesFolder();
// Registers every document of the folder (the user's titles folder when
// empty); returns how many were registered.
unsigned loadCustomTitleTemplates(const QString& folder);
std::string registerCustomTitleTemplate(const json& document, const QString& path);
bool titleTemplateExists(const std::string& id);
std::string titleTemplateId(const std::string& id);
std::string titleTemplateName(const std::string& id);
double titleInDuration(const std::string& id);

}  // namespace brv
