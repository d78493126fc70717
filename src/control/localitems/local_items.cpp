/*
 * Keeps the local shortcuts, activators and scripts of the settings and those in the production's
 * ext in step, in both directions. A settings change runs mirror, which writes them to the
 * production if they differ; a loaded preset runs load, which reads them back, asks about items
 * that run code and swaps them into the settings. gLoading keeps mirror out while load is at work.
 * The hash of the last approved set lies in the settings' own ext, so a production cannot bring
 * its approval along.
 */
#include "control/localitems/local_items.h"

#include <QCryptographicHash>
#include <QObject>

#include "app/open_undo.h"
#include "app/presets.h"
#include "app/remote_import.h"
#include "app/store.h"
#include "engine/module.h"
#include "ui/kit/toast.h"

namespace brv::localitems {

namespace {

const char* const kShortcutsKey = "localShortcuts";
const char* const kActivatorsKey = "localActivators";
const char* const kScriptsKey = "localScripts";
// Settings blob of this module; "approved" holds the hash of the last
// approved set of scripts and script or key-typing shortcuts.
const char* const kSettingsBlob = "localitems";

// True while load runs. The settings change load makes would otherwise call mirror and mark a just
// opened production unsaved.
bool gLoading = false;
// Kept so that shutdown can cut exactly these two connections, whose slots are lambdas.
QMetaObject::Connection gLoaded;
QMetaObject::Connection gSettings;

template <class Record>
json localArray(const std::vector<Record>& list) {
  json array = json::array();
  for (const Record& r : list)
    if (r.local) array.push_back(r);
  return array;
}

// A missing key counts as an empty list, matching mirror, which erases the key when there is
// nothing to store.
bool agrees(const json& ext, const char* key, const json& built) {
  if (!ext.is_object() || !ext.contains(key)) return built.empty();
  return ext.at(key) == built;
}

// Elements that cannot be read are skipped; a missing key or a value that is no array gives an
// empty list.
template <class Record>
std::vector<Record> readArray(const json& ext, const char* key) {
  std::vector<Record> records;
  if (!ext.is_object() || !ext.contains(key) || !ext.at(key).is_array()) return records;
  for (const json& element : ext.at(key)) {
    Record r;
    try {
      from_json(element, r);
    } catch (const std::exception&) {
      continue;
    }
    // Set whatever the element says: replaceLocal finds the items to remove at the next load by
    // this flag, and mirror the items to save.
    r.local = true;
    records.push_back(std::move(r));
  }
  return records;
}

// Unlike readArray, keeps a place for an unreadable element, so later scripts do not move up:
// three elements with a broken second one still give three scripts, the second empty.
std::vector<Script> readScripts(const json& ext) {
  std::vector<Script> scripts;
  if (!ext.is_object() || !ext.contains(kScriptsKey) || !ext.at(kScriptsKey).is_array())
    return scripts;
  for (const json& element : ext.at(kScriptsKey)) {
    Script s;
    if (element.is_object()) {
      try {
        from_json(element, s);
      } catch (const std::exception&) {
        // Drops what from_json may have filled in before it threw.
        s = Script{};
      }
    }
    s.local = true;
    scripts.push_back(std::move(s));
  }
  return scripts;
}

// A shortcut that starts a script or types keys into other programs.
bool runsCode(const Shortcut& s) {
  // A prefix test: any function whose name begins with "Script" counts, one that merely contains
  // it does not.
  return s.fn == "SendKeys" || s.fn.rfind("Script", 0) == 0;
}

// The hash of what needs approval; empty when nothing does.
std::string riskHash(const std::vector<Shortcut>& shortcuts, const std::vector<Script>& scripts) {
  // Whole records are hashed, in list order, so an edit to an enabled script or a change of order
  // asks for approval again. Disabled items do not count.
  json risky = json::array();
  for (const Script& s : scripts)
    if (!s.disabled) risky.push_back(s);
  for (const Shortcut& s : shortcuts)
    if (!s.disabled && runsCode(s)) risky.push_back(s);
  if (risky.empty()) return {};
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(risky.dump()),
                                                     QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

// Empty when nothing usable is stored; load compares it with a non-empty hash only, so that means
// asking.
std::string approvedHash(const AppSettings& settings) {
  if (!settings.ext.is_object() || !settings.ext.contains(kSettingsBlob)) return {};
  const json& blob = settings.ext.at(kSettingsBlob);
  if (!blob.is_object() || !blob.contains("approved") || !blob.at("approved").is_string())
    return {};
  return blob.at("approved").get<std::string>();
}

// Counts with the same conditions as riskHash, so the numbers shown are those of the items hashed.
QString questionText(const std::vector<Shortcut>& shortcuts, const std::vector<Script>& scripts) {
  int codeShortcuts = 0;
  for (const Shortcut& s : shortcuts) codeShortcuts += !s.disabled && runsCode(s);
  int enabledScripts = 0;
  for (const Script& s : scripts) enabledScripts += !s.disabled;
  return QObject::tr(
             "This production brings %1 script(s) and %2 shortcut(s) that run scripts or type "
             "keys into other programs.\n\nAllow them? No keeps them disabled.")
      .arg(enabledScripts)
      .arg(codeShortcuts);
}

// The settings' other records keep their order; the loaded ones follow at the end, in the order of
// the production.
template <class Record>
void replaceLocal(std::vector<Record>& list, std::vector<Record> loaded) {
  std::erase_if(list, [](const Record& r) { return r.local; });
  for (Record& r : loaded) list.push_back(std::move(r));
}

}  // namespace

void mirror(Store& store) {
  if (gLoading) return;
  const json shortcuts = localArray(store.settings.shortcuts);
  const json activators = localArray(store.settings.activators);
  const json scripts = localArray(store.settings.scripts);
  const json& ext = store.production.ext;
  // Without this return every settings change, even one that touches no local item, would update
  // the production.
  if (agrees(ext, kShortcutsKey, shortcuts) && agrees(ext, kActivatorsKey, activators) &&
      agrees(ext, kScriptsKey, scripts))
    return;
  store.update(
      [&](ProductionState& production) {
        for (const auto& [key, array] : {std::pair{kShortcutsKey, &shortcuts},
                                         std::pair{kActivatorsKey, &activators},
                                         std::pair{kScriptsKey, &scripts}}) {
          if (array->empty())
            production.ext.erase(key);
          else
            production.ext.set(key, *array);
        }
      },
      true);
}

void load(Store& store, const Question& ask) {
  // Read where it lies: the show's ext may hold a long rundown, and what is
  // read here is copied out before anything can change it.
  const json& ext = store.production.ext;
  std::vector<Shortcut> shortcuts = readArray<Shortcut>(ext, kShortcutsKey);
  std::vector<Activator> activators = readArray<Activator>(ext, kActivatorsKey);
  std::vector<Script> scripts = readScripts(ext);
  // Set before the question: until the swap below, the settings still hold the previous
  // production's local items, and a settings change during the wait would mirror them into the new
  // one.
  gLoading = true;
  // Taken before anything is disabled, so it stands for the set as the production brought it.
  const std::string hash = riskHash(shortcuts, scripts);
  bool approve = false;
  // A show this program kept of its own brings back what ran here before.
  if (!hash.empty() && hash != approvedHash(store.settings) && !restoringKeptShow()) {
    // An empty ask counts as No.
    approve = ask && ask(questionText(shortcuts, scripts));
    if (!approve) {
      for (Script& s : scripts) s.disabled = true;
      for (Shortcut& s : shortcuts)
        if (runsCode(s)) s.disabled = true;
    }
  }
  store.updateSettings([&](AppSettings& settings) {
    replaceLocal(settings.shortcuts, std::move(shortcuts));
    replaceLocal(settings.activators, std::move(activators));
    replaceLocal(settings.scripts, std::move(scripts));
    if (approve) {
      if (!settings.ext.is_object()) settings.ext = json::object();
      json& blob = settings.ext[kSettingsBlob];
      if (!blob.is_object()) blob = json::object();
      // One hash is remembered: after approving production A and then B, opening A asks again. A
      // No leaves the earlier approval in place.
      blob["approved"] = hash;
    }
  });
  gLoading = false;
}

void init(ModuleContext& context) {
  // The production's own items a remote caller's open brings run as its.
  addProductionMarker("localitems", [](ProductionState& production, CallOrigin author) {
    for (const char* key : {kShortcutsKey, kActivatorsKey, kScriptsKey})
      markBlobItems(production, key, "", author);
  });
  Store* store = &context.store;
  gLoaded = QObject::connect(&Presets::get(), &Presets::loaded, store, [store] {
    load(*store, [](const QString& text) { return askYesNo(text); });
  });
  gSettings = QObject::connect(store, &Store::settingsChanged, store, [store] { mirror(*store); });
  // The connection reports later changes only, so the production is brought in line with the
  // settings once here.
  mirror(*store);
}

void shutdown() {
  removeProductionMarker("localitems");
  QObject::disconnect(gLoaded);
  QObject::disconnect(gSettings);
}

}  // namespace brv::localitems
