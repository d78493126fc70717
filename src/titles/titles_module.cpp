/*
 * Connects titles to the engine: init registers the "Title" source type, loads the user's
 * templates, fills the catalog slots and hooks store changes, and shutdown undoes these
 * connections. On start and on store changes that are more than run time, completeTitleInputs
 * gives title inputs without a state or fields those of their template. It first notes the files
 * of remote inputs, so that lookups read them within their allowed folders. A call hook also
 * serves three test functions while the test harness is active.
 */
#include "titles/titles_module.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "state/api_error.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "state/test_hooks.h"
#include "titles/title_pictures.h"
#include "titles/title_source.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"

namespace brv::titles {
namespace {

// What shutdown needs to undo init. The pointers are borrowed from the module context, not owned.
struct ModuleState {
  Engine* engine = nullptr;
  SourceRegistry* sourceTypes = nullptr;
  FunctionEngine::HookId hook = 0;
  QMetaObject::Connection changed;
};

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

// An input whose template exists and has fields, while its own are empty, or
// one without a state.
bool needsCompletion(const InputState& in) {
  if (in.type != "Title") return false;
  if (!in.gt) return true;
  // Existing fields may hold edited values, so such an input is left alone.
  if (!in.gt->fields.empty()) return false;
  const TplPtr tpl = findTemplate(in.gt->templateId);
  // A template without fields has nothing to give. Without this test its inputs would count as
  // incomplete again on each later pass.
  return tpl && !tpl->fields.empty();
}

// The file a title's template id or path names, or empty.
QString titleFileOf(const std::string& id) {
  const std::string path = id.rfind("custom:", 0) == 0 ? id.substr(7) : id;
  // A name without a slash, such as "classic-Blue", is taken for a template id and not a file;
  // "custom:/a/b.brvptitle" gives "/a/b.brvptitle".
  if (path.find('/') == std::string::npos) return {};
  return QString::fromStdString(path);
}

void noteRemoteTitle(const std::string& id, const QStringList& folders) {
  if (const QString file = titleFileOf(id); !file.isEmpty()) noteRemoteTitleFile(file, folders);
}

// A remote caller's title inputs that came in otherwise than by a call (a
// document that was opened keeps their origin) have their files marked
// before anything reads them.
void noteRemoteTitleInputs(const ProductionState& production) {
  std::optional<QStringList> folders;
  for (const InputState& in : production.inputs) {
    if (in.type != "Title" || !in.source.path || !inputOrigin(in.source).remote()) continue;
    if (titleFileOf(*in.source.path).isEmpty()) continue;
    // Fetched at the first remote file and reused for the rest, so a production without one does
    // not ask for the folders.
    if (!folders) folders = remoteMediaFolders();
    noteRemoteTitle(*in.source.path, *folders);
  }
}

int readInt(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  return ok ? n : 0;
}

}  // namespace

void completeTitleInputs() {
  Store& store = Store::get();
  // Must come before needsCompletion, whose template lookup can already read a file.
  noteRemoteTitleInputs(store.production);
  bool any = false;
  for (const InputState& in : std::as_const(store.production.inputs))
    any = any || needsCompletion(in);
  // Store changes lead back into this function, so a pass that finds nothing to do must leave the
  // store untouched.
  if (!any) return;
  store.update(
      [](ProductionState& p) {
        for (InputState& in : p.inputs) {
          if (!needsCompletion(in)) continue;
          if (in.gt) {
            const TitleState fresh = titleStateForTemplate(in.gt->templateId);
            // The stored id may be a name or a path; it is replaced with the id the fresh state
            // carries.
            in.gt->templateId = fresh.templateId;
            in.gt->fields = fresh.fields;
            // A title that is still the plain "Title" takes the template's name; other names are
            // kept.
            if (in.title == "Title") in.title = titleTemplateName(fresh.templateId);
          } else {
            in.gt = titleStateForTemplate(in.source.path.value_or("classic-Blue"));
          }
        }
      },
      false);
}

bool handleTitleFunction(Engine& engine, const std::string& name, const FunctionCall& call) {
  // False leaves the call to others. The three names below return true even when their value is
  // malformed, and then do nothing.
  if (name != "__TitleSet" && name != "__TitleSheet" && name != "__TitleRender") return false;
  const std::string value = call.get("Value");
  if (name == "__TitleSet") {
    const auto bar = value.find('|');
    if (bar == std::string::npos) return true;
    // Split at the first bar, so "Headline|A|B" sets the field "Headline" to "A|B".
    FunctionCall set = makeCall("SetText", call.get("Input"), value.substr(bar + 1));
    set.set("SelectedName", value.substr(0, bar));
    std::string error;
    if (!engine.functions().tryExecute(set, &error)) throw ApiError(error);
    return true;
  }
  if (name == "__TitleSheet") {
    saveTitlePicture(titleContactSheet(), QString::fromStdString(value));
    return true;
  }
  // The value is template, output file and an optional size, as in "classic-Blue|out.png|640x360".
  // Without a size the title output size is used.
  const QStringList parts = QString::fromStdString(value).split('|');
  if (parts.size() < 2) return true;
  auto [width, height] = titleOutputSize();
  if (parts.size() >= 3) {
    const QStringList size = parts[2].split('x');
    width = readInt(size.value(0));
    height = readInt(size.value(1));
  }
  // A part of the size that is missing or not a number was read as 0 and is raised to 1 here, so
  // "640" alone gives 640 by 1.
  saveTitlePicture(titlePreview(parts[0].toStdString(), std::max(width, 1), std::max(height, 1)), parts[1]);
  return true;
}

void init(ModuleContext& context) {
  ModuleState& s = moduleState();
  Engine& engine = context.engine;
  s.engine = &engine;
  s.sourceTypes = &context.sourceTypes;
  context.sourceTypes.add({"Title", std::nullopt, [&engine](const InputState& input) {
                             TitleSourceEnv env;
                             env.onProgram = [&engine](const std::string& key) {
                               return engine.switcher().programTally().count(key) != 0;
                             };
                             env.onPreview = [&engine](const std::string& key) {
                               return engine.switcher().previewTally().count(key) != 0;
                             };
                             return makeTitleSource(input, std::move(env));
                           }});
  // Templates are loaded before inputs are completed below, so a title can find a user's template
  // by its id or name.
  loadCustomTitleTemplates(QString());
  fillTitleGallery();
  Catalog::titleState() = [](const std::string& id) { return titleStateForTemplate(id); };
  Catalog::titleName() = [](const std::string& id) { return titleTemplateName(id); };
  Catalog::reloadTitle() = [](const std::string& key) { reloadTitleInput(key); };
  Catalog::titleFolder() = [](const std::string& id) {
    const TplPtr tpl = findTemplate(id);
    return tpl ? tpl->folder.toStdString() : std::string();
  };
  Catalog::remoteTitleFile() = noteRemoteTitle;
  s.hook = engine.functions().addCallHook([&engine](const std::string& name, const FunctionCall& call) {
    // Asked on each call, so the test functions follow the harness when it is switched on after
    // start.
    if (!TestHooks::harnessActive()) return false;
    return handleTitleFunction(engine, name, call);
  });
  s.changed = QObject::connect(&Store::get(), &Store::changed, &Store::get(), [](const StoreChange& change) {
    if (!change.runTimeOnly()) completeTitleInputs();
  });
  // Inputs that were in the store before the connection was made raise no change of their own, so
  // they are completed here.
  completeTitleInputs();
  // The keys are copied first, so the store's input list is not being walked while sources reload.
  std::vector<std::string> keys;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == "Title") keys.push_back(in.key);
  for (const std::string& key : keys) engine.sources().reload(key);
}

void shutdown() {
  ModuleState& s = moduleState();
  // Disconnected first, so a store change during the teardown does not start another completion.
  QObject::disconnect(s.changed);
  // The pointers are null if init did not run or shutdown already has, and those steps are then
  // skipped.
  if (s.engine) s.engine->functions().removeCallHook(s.hook);
  if (s.sourceTypes) s.sourceTypes->remove("Title");
  Catalog::titleState() = nullptr;
  Catalog::titleName() = nullptr;
  Catalog::reloadTitle() = nullptr;
  Catalog::titleFolder() = nullptr;
  Catalog::remoteTitleFile() = nullptr;
  clearTitleGallery();
  s = ModuleState();
}

}  // namespace brv::titles
