/*
 * Holds the process-wide function catalog and answers lookups in it. The first use builds the
 * entries from the built-in groups; registerFunctions then fills those entries with handlers or
 * appends new ones, and lookups go through an index from lower-case name to position. Entries,
 * categories and name clashes are separate function-local statics without a lock, which a restore
 * point copies and puts back together. The path helpers here build the declarations that entries
 * carry about the files a call names.
 */
#include "engine/catalog/function_catalog.h"
#include <QUrl>
#include <QtGlobal>
#include "engine/catalog/catalog_restore_point.h"
#include "state/ascii.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/catalog/builtin_functions.h"
#include "engine/catalog/unbuilt_functions.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

// Returned by mutable reference because registerFunctions appends to it and a restore point
// replaces it. "All" is only a picker choice that functionsInCategory treats apart.
std::vector<std::string>& categories() {
  static std::vector<std::string> list{
      "All",   "General", "Audio",    "Transition",  "Output", "Title",
      "Input", "Overlay", "PlayList", "Scripting",   "Replay", "NDI",
      "OMT",   "PTZ",     "Preset",   "DataSources", "Browser"};
  return list;
}

// The switching functions besides the transition effects that accept "Mix".
const std::set<std::string>& mixNames();

// Mix is the one parameter known for a built-in name at this stage; the others arrive with the
// handler in registerFunctions.
std::vector<std::string> builtinParameters(const std::string& name) {
  const auto& effects = kTransitionEffects.list();
  if (mixNames().count(name) || std::find(effects.begin(), effects.end(), name) != effects.end())
    return {"Mix"};
  return {};
}

NotBuiltAnswer defaultAnswer(const std::string& name) {
  return unbuiltModuleAnswer(name).value_or(NotBuiltAnswer::NotFound);
}

// The index holds positions, not pointers, because the vector moves its entries when it grows.
struct Catalog {
  std::vector<FunctionDef> entries;
  std::map<std::string, std::size_t> index;  // lower-case name -> entry

  Catalog() {
    std::set<std::string> seen;
    for (auto& group : builtinFunctionGroups()) {
      for (auto& name : group.names) {
        // A name listed in several groups becomes one entry, with the category of the first group
        // that lists it.
        if (!seen.insert(name).second) continue;
        FunctionDef def;
        def.name = name;
        def.category = group.category;
        def.help = describeFunction(name);
        def.parameters = builtinParameters(name);
        def.notBuilt = defaultAnswer(name);
        def.actsOn = inputKindCheck(name);
        // It runs whatever code it is given.
        def.localOnly = name == "ScriptStartDynamic";
        entries.push_back(std::move(def));
      }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) index[asciiLower(entries[i].name)] = i;
  }
};

// The constructor runs inside the first call, so nothing it calls may come back to catalog():
// re-entering a static's initialisation is undefined behaviour.
Catalog& catalog() {
  static Catalog c;
  return c;
}

std::vector<FunctionNameClash>& clashes() {
  static std::vector<FunctionNameClash> list;
  return list;
}

// The switching functions besides the transition effects that accept "Mix".
const std::set<std::string>& mixNames() {
  static const std::set<std::string> names{
      "CutDirect",   "SetFader",         "PreviewInput",
      "ActiveInput", "PreviewInputNext", "PreviewInputPrevious",
      "Transition1", "Transition2",      "Transition3",
      "Transition4", "Stinger1",         "Stinger2",
      "Stinger3",    "Stinger4",         "Stinger5",
      "Stinger6",    "Stinger7",         "Stinger8"};
  return names;
}

// Case-insensitive order; a name that is a prefix of another comes first.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  // Only A to Z are folded, whatever the locale. Comparing as unsigned char places the bytes of
  // non-ASCII letters after all ASCII ones, also where char is signed.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lx = static_cast<unsigned char>(x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x);
    auto ly = static_cast<unsigned char>(y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
    return lx < ly;
  });
}

// `sends` lands directly behind "take it", so it brings its own comma: a bus reads "take it, its
// Send To Master)", the Master "take it)".
std::string delayDescription(const std::string& target, const std::string& sends) {
  return "Delay everything " + target +
         " sends out (its audio output, recordings, streams and other outputs that take it" +
         sends +
         "); its meters, Solo and the headphones stay live (Brivane). Value = milliseconds "
         "0-2000, +/- for relative.";
}

}  // namespace

namespace vocab {
const std::vector<std::string>& functionCategories() { return categories(); }
}  // namespace vocab

bool FunctionDef::takes(const std::string& parameter) const {
  return std::find(parameters.begin(), parameters.end(), parameter) != parameters.end();
}

const std::vector<FunctionDef>& functions() { return catalog().entries; }

// The pointer leads into the entries vector, so it may dangle once a new name is registered or a
// restore point puts the catalog back.
const FunctionDef* findFunction(const std::string& name) {
  const Catalog& c = catalog();
  auto it = c.index.find(asciiLower(name));
  return it == c.index.end() ? nullptr : &c.entries[it->second];
}

namespace {

void mergePaths(FunctionDef& known, const std::vector<PathParameter>& paths) {
  for (const PathParameter& path : paths) {
    // Parameter and access together identify a declaration, so one parameter may be declared for
    // both reading and writing. For a pair already present the earlier declaration stays, with its
    // folders and refusal text.
    const bool declared = std::any_of(known.paths.begin(), known.paths.end(), [&](const auto& p) {
      return p.parameter == path.parameter && p.access == path.access;
    });
    if (!declared) known.paths.push_back(path);
  }
}

}  // namespace

std::vector<std::string> filePathsOf(const std::string& value) {
  if (value.empty()) return {};
  const std::string lower = asciiLower(value.substr(0, 8));
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return {};
  if (lower.rfind("file://", 0) == 0) {
    const QString local = QUrl(QString::fromStdString(value)).toLocalFile();
    // A file address that names no local file is refused as it stands.
    return {local.isEmpty() ? value : local.toStdString()};
  }
  return {value};
}

std::vector<std::string> addressesOf(const std::string& value) {
  // Leading blanks are skipped only for the tests, so " /clips/a.mov" still counts as a path; an
  // address is returned with its blanks as given.
  const std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos || value[start] == '/') return {};
  if (asciiLower(value.substr(start, 5)) == "file:") return {};
  return {value};
}

PathParameter nameInFolder(std::string parameter, PathAccess access, std::string kind,
                           std::function<QString()> folder, std::string refusal) {
  PathParameter declared{.parameter = parameter, .access = access, .kind = std::move(kind)};
  declared.refusal = std::move(refusal);
  // The lambdas keep their own copies of the name and the folder function, as they outlive this
  // call. The folder is asked for anew at each use, so a changed folder setting takes effect
  // without registering again.
  declared.pathsIn = [parameter, folder](const FunctionCall& call) -> std::vector<std::string> {
    const std::string value = call.get(parameter);
    if (value.empty()) return {};
    // A value with either kind of separator is more than a bare name and goes to the check
    // unchanged.
    if (value.find('/') != std::string::npos || value.find('\\') != std::string::npos)
      return {value};
    const QString root = folder();
    // With the folder "/rec", "a.png" becomes "/rec/a.png"; without a folder the bare name is
    // passed on.
    return {(root.isEmpty() ? value : (root + QLatin1Char('/')).toStdString() + value)};
  };
  declared.folders = [folder](const FunctionCall&) { return QStringList{folder()}; };
  if (access == PathAccess::Write)
    declared.unnamedFolder = [folder](const FunctionCall&) { return folder(); };
  return declared;
}

PathParameter writesUnnamedInto(std::string kind, std::function<QString()> folder) {
  PathParameter declared{
      .parameter = "Value", .access = PathAccess::Write, .kind = std::move(kind)};
  // This must be set although it returns nothing: an empty pathsIn would mean that the value
  // itself is taken as a path.
  declared.pathsIn = [](const FunctionCall&) { return std::vector<std::string>{}; };
  declared.unnamedFolder = [folder = std::move(folder)](const FunctionCall&) { return folder(); };
  return declared;
}

// Matches the exact spelling and replaces what the definition declared, where declareFunctionPaths
// ignores case and adds. It works on a module's own list before registration, not on the catalog.
void declarePaths(std::vector<FunctionDef>& defs, const std::string& name,
                  std::vector<PathParameter> paths) {
  for (FunctionDef& def : defs)
    if (def.name == name) def.paths = std::move(paths);
}

FunctionCatalogRestorePoint::FunctionCatalogRestorePoint()
    : entries_(catalog().entries), categories_(categories()), clashes_(clashes()) {}

// The index is rebuilt from the restored entries, since it would otherwise still lead to names and
// positions that are gone. Moving the saved copies is fine because the object ends here.
FunctionCatalogRestorePoint::~FunctionCatalogRestorePoint() {
  Catalog& c = catalog();
  c.entries = std::move(entries_);
  c.index.clear();
  for (std::size_t i = 0; i < c.entries.size(); ++i) c.index[asciiLower(c.entries[i].name)] = i;
  categories() = std::move(categories_);
  clashes() = std::move(clashes_);
}

bool declareFunctionPaths(const std::string& name, std::vector<PathParameter> paths) {
  auto& c = catalog();
  const auto it = c.index.find(asciiLower(name));
  if (it == c.index.end()) return false;
  mergePaths(c.entries[it->second], paths);
  return true;
}

void registerFunctions(const std::string& category, const std::vector<FunctionDef>& definitions) {
  auto& cats = categories();
  if (std::find(cats.begin(), cats.end(), category) == cats.end()) cats.push_back(category);

  auto& c = catalog();
  for (const auto& def : definitions) {
    std::string key = asciiLower(def.name);
    if (auto it = c.index.find(key); it != c.index.end()) {
      FunctionDef& known = c.entries[it->second];
      // A declaration of a file parameter is never lost: more checks, not fewer.
      mergePaths(known, def.paths);
      // A clash needs two handlers of equal standing from different owners. The same owner
      // registering again is passed over silently, and a plain handler meeting a family's is
      // settled by the next test.
      if (def.handler && known.handler && known.byFamily == def.byFamily &&
          def.owner != known.owner) {
        qWarning("function %s: a handler of %s is turned away, %s runs it", known.name.c_str(),
                 def.owner.empty() ? "an unnamed owner" : def.owner.c_str(),
                 known.owner.empty() ? "an unnamed owner" : known.owner.c_str());
        clashes().push_back({known.name, known.owner, def.owner});
      }
      // The new handler is taken in two cases: the entry has none, or a family runs it and the new
      // one is plain. A family never displaces a plain handler or another family.
      if (!def.handler || (known.handler && (!known.byFamily || def.byFamily))) continue;
      known.handler = def.handler;
      known.owner = def.owner;
      known.byFamily = def.byFamily;
      // storeOnly describes the handler itself, so it is replaced along with it. The secret and
      // local-only marks below are only ever added, so a handler that omits them cannot lift them.
      known.storeOnly = def.storeOnly;
      known.secretValue = known.secretValue || def.secretValue;
      known.localOnly = known.localOnly || def.localOnly;
      if (def.inputNamesOther) known.inputNamesOther = def.inputNamesOther;
      if (def.valueCheck) known.valueCheck = def.valueCheck;
      // Keeps the rule that the mark is set exactly when there is no handler.
      known.notBuilt.reset();
      for (const auto& parameter : def.parameters)
        if (!known.takes(parameter)) known.parameters.push_back(parameter);
      continue;
    }
    FunctionDef entry = def;
    if (entry.category.empty()) entry.category = category;
    if (!entry.actsOn) entry.actsOn = inputKindCheck(entry.name);
    if (entry.handler)
      entry.notBuilt.reset();
    else if (!entry.notBuilt)
      entry.notBuilt = defaultAnswer(entry.name);
    // The size before the push is the position the entry is about to get, so this has to come
    // first. A later definition of the same name, even in this list, then finds the entry and
    // takes the branch above.
    c.index.emplace(std::move(key), c.entries.size());
    c.entries.push_back(std::move(entry));
  }
}

const std::vector<FunctionNameClash>& functionNameClashes() { return clashes(); }

// An empty answer means no objection, which also covers an unknown name and a function without a
// check. Exceptions not derived from std::exception pass through to the caller.
std::string storedValueRefusal(const std::string& name, const std::string& value) {
  const FunctionDef* def = findFunction(name);
  if (!def || !def->valueCheck) return {};
  try {
    def->valueCheck(value);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

std::string canonicalFunction(const std::string& name) {
  const FunctionDef* def = findFunction(name);
  return def ? def->name : name;
}

std::string describeFunction(const std::string& name) {
  static const std::string overlayPrefix = "OverlayInput";
  // The prefix is 12 characters long, so name[12] is the overlay's number and the rest starts at
  // 13; the size test guards that access. "OverlayInput2Out" gives "2" and "Out", hence
  // "Transition Overlay 2 out." Any other ending falls through to the table.
  if (name.size() >= 13 && name.compare(0, overlayPrefix.size(), overlayPrefix) == 0) {
    const std::string overlay(1, name[12]);
    const std::string rest = name.substr(13);
    if (rest.empty()) return "Toggle the Input on or off as Overlay " + overlay + ".";
    if (rest == "In") return "Transition the Input into Overlay " + overlay + ".";
    if (rest == "Out") return "Transition Overlay " + overlay + " out.";
  }
  if (name == "SetMasterDelay") return delayDescription("the Master", "");
  // Six characters of "SetBus", one letter from A to G and five of "Delay" make 12, as in
  // "SetBusADelay".
  if (name.size() == 12 && name.compare(0, 6, "SetBus") == 0 && name[6] >= 'A' && name[6] <= 'G' &&
      name.compare(7, 5, "Delay") == 0)
    return delayDescription(std::string("Bus ") + name[6], ", its Send To Master");

  // Looks in the description table rather than the catalog, whose constructor calls this function.
  const auto& table = builtinFunctionDescriptions();
  auto it = table.find(name);
  return it == table.end() ? std::string() : it->second;
}

std::vector<std::string> functionsInCategory(const std::string& category) {
  std::vector<std::string> names;
  const auto& entries = catalog().entries;
  if (category == "All") {
    // The transition effects head the list in their table order.
    const auto& head = kTransitionEffects.list();
    // Effects are left out of the sorted part because they are put in front afterwards; otherwise
    // they would appear twice.
    const std::set<std::string> effects(head.begin(), head.end());
    for (const auto& def : entries)
      if (!effects.count(def.name)) names.push_back(def.name);
    // Sorting has to come before the insertion, or the effects would lose their table order.
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    names.insert(names.begin(), head.begin(), head.end());
    return names;
  }
  for (const auto& def : entries)
    if (def.category == category) names.push_back(def.name);
  return names;
}

// Reads the catalog entry, so a registered function that lists "Mix" among its parameters counts
// as well.
bool functionTakesMix(const std::string& name) {
  const FunctionDef* def = findFunction(name);
  return def && def->takes("Mix");
}

}  // namespace brv
