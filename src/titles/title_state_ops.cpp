/*
 * Resolves a template id, then creates, rebuilds or draws title states against that template. An
 * unknown id leads to the fallback template where something must be created or drawn, while the
 * editing operations do nothing. titleFieldDisplay decides which text a field shows, and
 * renderTitle offers it to painters through callbacks. Template changes reach the inputs through a
 * store update that rebuilds their fields by name. Thumbnails and field defaults come from running
 * the same painters on off-screen images, and both are cached.
 */
#include "titles/title_state_ops.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <exception>
#include <mutex>

#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/functions/remote_pictures.h"
#include "titles/custom_title.h"
#include "titles/gt_import.h"
#include "titles/image_cache.h"
#include "titles/title_clock.h"
#include "titles/title_data.h"
#include "titles/title_json.h"
#include "titles/title_templates.h"
#include "titles/title_text.h"

namespace brv {
namespace {

using titles::TplPtr;

const titles::Tpl& templateOrFallback(const TplPtr& tpl) { return tpl ? *tpl : titles::fallbackTemplate(); }

// The countdown replaces and colours this field alone. Callers compare its address, so the result
// must point into the state's own list.
const TitleField* firstTextField(const TitleState& state) {
  for (const TitleField& f : state.fields)
    if (f.type == "Text") return &f;
  return nullptr;
}

bool endsWithNoCase(const QString& path, const char* suffix) {
  return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// Fields of the template in its order, each taken from `current` when
// `same` finds one there.
template <typename Same>
std::vector<TitleField> rebuildFields(const std::vector<TitleField>& current,
                                      const std::vector<TitleField>& wanted, Same same) {
  // The template decides which fields exist: a current field that matches none of them is dropped,
  // and a match is copied whole, looks included. Among duplicates in `current`, the first match
  // counts.
  std::vector<TitleField> out;
  out.reserve(wanted.size());
  for (const TitleField& tf : wanted) {
    const TitleField* match = nullptr;
    for (const TitleField& f : current)
      if (same(f, tf)) {
        match = &f;
        break;
      }
    out.push_back(match ? *match : tf);
  }
  return out;
}

struct DefaultsCache {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, TitleTextDefaults>> byId;
};

DefaultsCache& defaultsCache() {
  static DefaultsCache cache;
  return cache;
}

// Works from the stored picture values and the layers of a custom document, not from what a data
// source shows at the moment; both are resolved against the template's folder.
void flushPictures(const std::string& inputKey) {
  const InputState* input = std::as_const(Store::get()).input(inputKey);
  if (!input || !input->gt) return;
  const TplPtr tpl = titles::findTemplate(input->gt->templateId);
  const QString folder = tpl ? tpl->folder : QString();
  QStringList paths;
  for (const TitleField& f : input->gt->fields)
    if (f.type == "Image" && !f.value.empty())
      paths << titles::resolveImagePath(QString::fromStdString(f.value), folder);
  if (tpl && tpl->custom && tpl->doc.is_object()) {
    const auto layers = tpl->doc.find("layers");
    if (layers != tpl->doc.end() && layers->is_array())
      for (const json& layer : *layers) {
        const std::string src = titles::jsonString(layer, "src", "");
        if (layer.is_object() && !src.empty())
          paths << titles::resolveImagePath(QString::fromStdString(src), folder);
      }
  }
  titles::forgetImages(paths);
}

}  // namespace

TitleState titleStateForTemplate(const std::string& templateId) {
  TitleState state;
  const std::string id = templateId.empty() ? "classic-Blue" : templateId;
  const TplPtr tpl = titles::findTemplate(id);
  // An unknown id is kept as given, with the fallback template's fields, so a template registered
  // later under that id can still be found.
  state.templateId = tpl ? tpl->id : id;
  state.fields = templateOrFallback(tpl).fields;
  state.presets.clear();
  state.selectedPreset = 0;
  state.tickerSpeed = 5.0;
  state.animating = false;
  state.renderPaused = false;
  state.countdown = Countdown();
  state.countdown.duration = 300000;
  state.countdown.format = "mm:ss";
  state.countdown.warnColour = "#FFB300";
  state.countdown.blinkColour = "#FF3B30";
  state.countdown.atZero = "Stop at Zero";
  return state;
}

void switchTitleTemplate(TitleState& state, const std::string& templateId) {
  const TplPtr tpl = titles::findTemplate(templateId);
  if (!tpl) return;
  // Name and type must both agree here, so a text never lands in an image field of the same name.
  state.fields = rebuildFields(state.fields, tpl->fields, [](const TitleField& f, const TitleField& t) {
    return f.name == t.name && f.type == t.type;
  });
  state.templateId = tpl->id;
}

// A hidden field gives an empty text. Otherwise the countdown wins, for the first Text field only,
// then a data source that resolves, then the stored value. A copy of the field would miss the
// countdown, which is matched by address. Placeholders are filled from the wall clock, not from
// timeMs.
std::string titleFieldDisplay(const TitleState& state, const TitleField& field, double timeMs) {
  if (!field.visible) return {};
  std::string text;
  bool countdown = false;
  if (&field == firstTextField(state))
    if (auto shown = titleCountdownText(state.countdown, timeMs)) {
      text = *shown;
      countdown = true;
    }
  if (!countdown) {
    text = field.value;
    if (field.dataSource && !field.dataSource->id.empty() && titleDataResolver)
      if (auto resolved = titleDataResolver(*field.dataSource)) {
        text = *resolved;
        // A picture named by a remote caller's source is drawn only from
        // where that caller may open pictures.
        if (field.type == "Image" && !text.empty() &&
            titleBindingOrigin(*field.dataSource).remote()) {
          const TplPtr tpl = titles::findTemplate(state.templateId);
          if (!remoteTitleImageAllowed(text, tpl ? tpl->folder : QString())) text.clear();
        }
      }
  }
  // Only a text with a placeholder asks for the time of day.
  if (field.type == "Text" && text.find("{0:") != std::string::npos)
    return expandTitlePlaceholders(text, QDateTime::currentDateTime());
  return text;
}

// Repeats the choice titleFieldDisplay makes between a source and the stored value, so that the
// limits follow whoever gave the picture being shown; the two must change together. A source that
// does not resolve leaves the field's own origin in charge.
std::optional<QStringList> titlePictureFolders(const TitleState& state, const TitleField& field) {
  CallOrigin author = field.origin;
  if (field.dataSource && !field.dataSource->id.empty() && titleDataResolver &&
      titleDataResolver(*field.dataSource))
    author = titleBindingOrigin(*field.dataSource);
  if (!author.remote()) return std::nullopt;
  QStringList folders = remoteDefaultFolders();
  if (const TplPtr tpl = titles::findTemplate(state.templateId); tpl && !tpl->folder.isEmpty())
    folders << tpl->folder;
  return folders;
}

void syncTitleInputsWithTemplate(const std::string& templateId) {
  const TplPtr tpl = titles::findTemplate(templateId);
  if (!tpl) return;
  Store& store = Store::get();
  // Looks through const data first, so the store is not updated when no input uses the template.
  bool any = false;
  for (const InputState& in : std::as_const(store.production.inputs))
    any = any || (in.gt && in.gt->templateId == templateId);
  if (!any) return;
  store.update(
      [&](ProductionState& p) {
        // Matches by name alone, so a kept field also keeps its old type when the template has
        // changed it.
        for (InputState& in : p.inputs)
          if (in.gt && in.gt->templateId == templateId)
            in.gt->fields = rebuildFields(in.gt->fields, tpl->fields,
                                          [](const TitleField& f, const TitleField& t) { return f.name == t.name; });
      },
      true);
}

// Takes the first field of a repeated name on both sides, as rebuildFields does for the inputs.
// With a template value of "Guest", one input holding "Anna" is enough to list the field, and an
// emptied value counts as different too.
std::vector<std::string> fieldsKeptByInputs(const std::string& templateId,
                                            const std::string& type) {
  std::vector<std::string> names;
  const TplPtr tpl = titles::findTemplate(templateId);
  if (!tpl) return names;
  for (const TitleField& t : tpl->fields) {
    if (t.type != type || std::find(names.begin(), names.end(), t.name) != names.end()) continue;
    bool kept = false;
    for (const InputState& in : std::as_const(Store::get().production.inputs)) {
      if (!in.gt || in.gt->templateId != templateId) continue;
      for (const TitleField& f : in.gt->fields)
        if (f.name == t.name) {
          kept = kept || f.value != t.value;
          break;
        }
    }
    if (kept) names.push_back(t.name);
  }
  return names;
}

// The document is read again only for a custom template whose file still exists. For a title input
// the pictures are flushed and the data refreshed at the end in any case, so a built-in template
// or a failed read gets that much.
void reloadTitleInput(const std::string& inputKey) {
  Store& store = Store::get();
  const InputState* input = std::as_const(store).input(inputKey);
  if (!input || !input->gt) return;
  const TplPtr old = titles::findTemplate(input->gt->templateId);
  if (old && old->custom && !old->path.isEmpty() && QFileInfo::exists(old->path)) {
    std::optional<json> document;
    std::string error;
    const std::optional<QStringList> remote = titles::remoteTitleFolders(old->path);
    if (endsWithNoCase(old->path, ".gtzip") || endsWithNoCase(old->path, ".gtxml"))
      document = titles::gtTitleDefinition(old->path, &error, remote);
    else
      document = titles::readTitleJson(old->path, remote);
    // A failed read is logged and leaves the old template and the inputs' fields in place.
    if (!document) {
      qWarning("Title reload %s : %s", qPrintable(old->path), error.c_str());
    } else {
      (*document)["id"] = old->id;
      TplPtr fresh = titles::makeCustom(*document, old->path);
      fresh->category = old->category;
      titles::registerTemplate(fresh);
      std::map<std::string, std::string> oldDefaults;
      for (const TitleField& f : old->fields) oldDefaults[f.name] = f.value;
      const std::string id = fresh->id;
      store.update(
          [&](ProductionState& p) {
            for (InputState& in : p.inputs) {
              if (!in.gt || in.gt->templateId != id) continue;
              std::vector<TitleField> fields;
              for (const TitleField& tf : fresh->fields) {
                const TitleField* mine = nullptr;
                for (const TitleField& f : in.gt->fields)
                  if (f.name == tf.name) {
                    mine = &f;
                    break;
                  }
                if (!mine) {
                  fields.push_back(tf);
                  continue;
                }
                // A value still equal to the old default follows the document: when the default
                // goes from "Name" to "Guest", an input's "Name" becomes "Guest" and "Anna" stays.
                // Everything but the value and its origin remains the input's own either way.
                TitleField copy = *mine;
                const auto was = oldDefaults.find(tf.name);
                if (was != oldDefaults.end() && copy.value == was->second) {
                  copy.value = tf.value;
                  copy.origin = tf.origin;  // the document's default
                }
                fields.push_back(std::move(copy));
              }
              in.gt->fields = std::move(fields);
            }
          },
          true);
      titles::markThumbsDirty(id);
    }
  }
  // Comes after the new template is registered, so its folder and layers are the ones read.
  flushPictures(inputKey);
  if (const auto& refresh = Catalog::refreshTitleData()) refresh(inputKey);
}

// Fills a drawing context and runs the template's painter on it. The callbacks refer to locals of
// this call, so a painter must not keep the context. A standard exception from the painter ends
// the drawing without reaching the caller, who may then have a partly drawn picture.
void renderTitle(QPainter& painter, int width, int height, const TitleState& state, double timeMs,
                 double progress, double seconds) {
  const TplPtr tpl = titles::findTemplate(state.templateId);
  const titles::Tpl& t = templateOrFallback(tpl);
  titles::DrawCtx ctx;
  ctx.painter = &painter;
  ctx.width = width;
  ctx.height = height;
  ctx.timeMs = timeMs;
  ctx.progress = std::clamp(progress, 0.0, 1.0);
  ctx.seconds = seconds < 0 ? timeMs / 1000 : seconds;
  ctx.state = &state;
  ctx.folder = t.folder;
  const TitleField* first = firstTextField(state);
  const CountdownStage stage = titleCountdownStage(state.countdown, timeMs);
  TitleField coloured;
  const bool recolour = first && !stage.colour.empty();
  if (recolour) {
    // The stage colour goes on a copy, because the state is only read here.
    coloured = *first;
    coloured.colour = stage.colour;
  }
  ctx.field = [&](const std::string& name) -> const TitleField* {
    for (const TitleField& f : state.fields)
      if (f.name == name) return (recolour && &f == first) ? &coloured : &f;
    return nullptr;
  };
  // Each name is worked out once per drawing, so a painter that asks twice gets the same text even
  // if a data source or the wall clock has moved on in between. Unknown names are remembered as
  // empty.
  std::map<std::string, std::string> memo;
  ctx.text = [&](const std::string& name) -> std::string {
    const auto it = memo.find(name);
    if (it != memo.end()) return it->second;
    std::string text;
    for (const TitleField& f : state.fields)
      if (f.name == name) {
        if (!(&f == first && stage.hidden)) text = titleFieldDisplay(state, f, timeMs);
        break;
      }
    memo.emplace(name, text);
    return text;
  };
  std::map<std::string, std::optional<QStringList>> folders;
  ctx.pictureFolders = [&](const std::string& name) -> std::optional<QStringList> {
    const auto it = folders.find(name);
    if (it != folders.end()) return it->second;
    std::optional<QStringList> found;
    for (const TitleField& f : state.fields)
      if (f.name == name) {
        found = titlePictureFolders(state, f);
        break;
      }
    folders.emplace(name, found);
    return found;
  };
  // The painter belongs to the caller, so the hints and whatever the template sets are undone
  // below, after a caught failure too.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  try {
    if (!t.paint) throw std::bad_function_call();
    t.paint(ctx);
  } catch (const std::exception&) {
    // What was drawn before the failure stays.
  }
  painter.restore();
}

QImage renderTitleImage(const TitleState& state, int width, int height, double timeMs, double progress,
                        double seconds) {
  // A side of 0 or less becomes 1, since Qt makes a null image of an empty size and cannot paint
  // on it.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderTitle(painter, image.width(), image.height(), state, timeMs, progress, seconds);
  painter.end();
  return image;
}

// Draws a document without a title state: the context gets no state and no field callback, and
// each text asked for comes back empty.
void renderCustomTitle(QPainter& painter, int width, int height, const json& document, double timeMs,
                       double progress, const QString& folder) {
  titles::DrawCtx ctx;
  ctx.painter = &painter;
  ctx.width = width;
  ctx.height = height;
  ctx.timeMs = timeMs;
  ctx.progress = std::clamp(progress, 0.0, 1.0);
  ctx.seconds = timeMs / 1000;
  ctx.folder = folder;
  ctx.text = [](const std::string&) { return std::string(); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  try {
    titles::drawCustom(ctx, document, false);
  } catch (const std::exception&) {
  }
  painter.restore();
}

// The key joins id and size, as in "classic-Blue@320x180", so sizes are cached apart. The ticker
// time is fixed at 8 seconds, so its position does not depend on when the thumbnail is made.
QImage titleThumbnail(const std::string& templateId, int width, int height) {
  const TplPtr tpl = titles::findTemplate(templateId);
  const std::string key =
      (tpl ? tpl->id : templateId) + "@" + std::to_string(width) + "x" + std::to_string(height);
  if (auto cached = titles::cachedThumbnail(key)) return *cached;
  const TitleState state = titleStateForTemplate(templateId);
  const QImage image =
      renderTitleImage(state, width, height, titleClockMs(), tpl && tpl->stinger ? 0.45 : 1.0, 8);
  titles::storeThumbnail(key, image);
  return image;
}

std::vector<TitleTemplateInfo> titleTemplates(int width, int height) {
  loadCustomTitleTemplates(QString());
  std::vector<TitleTemplateInfo> list;
  for (const TplPtr& t : titles::allTemplates()) {
    TitleTemplateInfo info;
    info.id = t->id;
    info.name = t->name;
    info.category = t->category;
    info.custom = t->custom;
    info.ticker = t->ticker;
    info.stinger = t->stinger;
    info.path = t->path.toStdString();
    if (width > 0 && height > 0) info.thumbnail = titleThumbnail(t->id, width, height);
    list.push_back(std::move(info));
  }
  return list;
}

// Finds the looks by a trial run: the painter draws on a scratch image that is thrown away, while
// ctx.defaults collects into `result`. The lock is not held during the run, so two callers may do
// it at once for one id, and the later result is the one stored.
std::map<std::string, TitleTextDefaults> titleFieldDefaults(const std::string& templateId) {
  const TplPtr tpl = titles::findTemplate(templateId);
  const std::string key = tpl ? tpl->id : templateId;
  DefaultsCache& cache = defaultsCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.byId.find(key);
    // A custom template is run afresh on each call, since its document can change under the same
    // id.
    if (it != cache.byId.end() && !(tpl && tpl->custom)) return it->second;
  }
  const titles::Tpl& t = templateOrFallback(tpl);
  std::map<std::string, TitleTextDefaults> result;
  QImage image(480, 270, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  TitleState state;
  state.templateId = t.id;
  state.fields = t.fields;
  titles::DrawCtx ctx;
  ctx.painter = &painter;
  ctx.width = 480;
  ctx.height = 270;
  ctx.progress = t.stinger ? 0.5 : 1.0;
  ctx.state = &state;
  ctx.defaults = &result;
  ctx.field = [](const std::string&) -> const TitleField* { return nullptr; };
  // Gives "X" for an empty default or an unknown name, so the painter gets no empty text.
  ctx.text = [&t](const std::string& name) -> std::string {
    for (const TitleField& f : t.fields)
      if (f.name == name && !f.value.empty()) return f.value;
    return "X";
  };
  // A failure keeps the looks gathered up to then, and they are cached like a full result.
  try {
    if (t.paint) t.paint(ctx);
  } catch (...) {
  }
  painter.end();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.byId[key] = result;
  return result;
}

}  // namespace brv
