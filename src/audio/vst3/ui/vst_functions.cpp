/*
 * Builds the table of named functions through def() and holds their handlers. A handler typically
 * turns the call's Input into an owner key, its Value into a plug-in number and that number into a
 * slot, whose id then finds the running instance in the PluginManager. Numbers in Value count from
 * 1, while the hook call's Index and the manager's showEditor() count from 0. Outcomes leave as a
 * reply through report(), as a "nothing changed" note through setNothingMatched() or as a thrown
 * ApiError. Saved states live in the Store's production and instances in the manager, so a slot
 * can exist without a running plug-in.
 */
#include "audio/vst3/ui/vst_functions.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/registries/plugin_host.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "audio/vst3/plugin_manager.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/input_kinds.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/production_state.h"

namespace brv::vst {

namespace {

// The flush hands the line over at once even when standard output is a pipe, where it would
// otherwise wait in the buffer.
void report(Engine& engine, const std::string& text) {
  std::printf("[vst] %s\n", text.c_str());
  std::fflush(stdout);
  engine.functions().setReply(text);
}

// Reports a failure and fails the call with the same text.
[[noreturn]] void fail(Engine& engine, const std::string& text) {
  report(engine, text);
  throw ApiError(text);
}

// Strips blanks and tabs at both ends and keeps those inside: " a b " gives "a b". Text of blanks
// alone gives an empty string; without that early return the substr below would start at npos and
// throw.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The key under which the manager and the production file a strip's plug-ins. "master" and
// "bus:..." are keys already and pass unchanged; other text is resolved to an input and replaced
// by its key. Text that resolves to nothing is returned as it came, so the slot lookup that
// follows decides the answer.
std::string ownerOf(const CallArgs& args) {
  const std::string input = args.call.get("Input");
  if (input == "master" || input.rfind("bus:", 0) == 0) return input;
  if (InputState* in = Store::get().resolve(trimmed(input))) return in->key;
  return input;
}

// The decimal integer the whole text writes (blanks around it allowed;
// beyond int's range it stays at its edge, which names no plug-in); the
// default for an empty text. Any other text ("2x", "0x1") is refused,
// quoted, rather than taken as the default or as its leading digits.
int readInt(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  const char* begin = text.c_str();
  char* end = nullptr;
  // Base 10 makes "0x1" stop after the 0, which leaves "x1" for the check below to refuse. A
  // number too long for long long comes back as that type's limit, so the clamp still lands on the
  // matching edge of int.
  const long long v = std::strtoll(begin, &end, 10);
  // An unmoved end means that no digits were read, as for "abc" or for blanks alone. Otherwise the
  // search starts at the first character after the number: "2 " passes, "2x" does not.
  if (end == begin ||
      text.find_first_not_of(" \t", static_cast<std::size_t>(end - begin)) != std::string::npos)
    throw ApiError("Value is not a number: " + text);
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Splits at commas into at most `most` parts, the last of which keeps its commas: with 3,
// "1,7,0,5" gives "1", "7" and "0,5". This lets a file name or a state contain commas. There is at
// least one part, an empty one for empty text, so callers may read parts[0] unchecked.
std::vector<std::string> splitParts(const std::string& value, std::size_t most) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  // Stops one part short of the limit, because the rest of the text is added after the loop.
  while (parts.size() + 1 < most) {
    const auto comma = value.find(',', from);
    if (comma == std::string::npos) break;
    parts.push_back(value.substr(from, comma - from));
    from = comma + 1;
  }
  parts.push_back(value.substr(from));
  return parts;
}

// The slot at a plug-in number (from 1), if the number is valid.
std::optional<PluginSlot> slotAt(const std::string& owner, int number) {
  // The result is a copy of the slot, so it stays valid when the strip's list changes later, but
  // writing to it changes nothing in the production.
  const std::vector<PluginSlot> list = PluginManager::get()->slots(owner);
  if (number < 1 || number > static_cast<int>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(number - 1)];
}

// How an answer names the strip a call addresses.
std::string ownerInAnswer(const CallArgs& args) {
  // Tells the same cases apart as ownerOf(), in words for the operator: "bus:2" becomes "Bus 2",
  // and text that names no input is quoted back.
  const std::string input = args.call.get("Input");
  if (input == "master") return "the Master";
  if (input.rfind("bus:", 0) == 0) return "Bus " + input.substr(4);
  if (const InputState* in = std::as_const(Store::get()).resolve(trimmed(input)))
    return inputInAnswer(*in);
  return "\"" + input + "\"";
}

// The slot at `number`, or why the call changes nothing: the strip has no
// plug-in there.
std::optional<PluginSlot> slotOrSay(Engine& engine, const CallArgs& args, const std::string& owner,
                                    int number) {
  // The note is set here, so a caller that gets an empty result just returns. The call is then
  // answered as having changed nothing and does not fail.
  std::optional<PluginSlot> slot = slotAt(owner, number);
  if (!slot)
    engine.functions().setNothingMatched("Nothing changed: " + ownerInAnswer(args) +
                                         " has no plug-in " + std::to_string(number));
  return slot;
}

// Serves both a plug-in that is not running and one whose window is closed; the number is the one
// from Value, counted from 1.
void editorNotOpen(Engine& engine, const CallArgs& args, int number) {
  engine.functions().setNothingMatched("Nothing changed: the editor of plug-in " +
                                       std::to_string(number) + " of " + ownerInAnswer(args) +
                                       " is not open");
}

// Collects the host's state for VstDump: what the scan found, failed on or left out, then the
// slots of the inputs and of the effect chains. The slots come from the production, so those
// without a running instance are listed too.
nlohmann::json dump() {
  PluginManager* m = PluginManager::get();
  nlohmann::json j;
  j["supported"] = m->supported();
  j["hostApi"] = static_cast<bool>(PluginHostApi::get().list);
  j["scanning"] = m->scanning();
  j["available"] = nlohmann::json::array();
  for (const AvailablePlugin& a : m->available())
    j["available"].push_back({{"name", a.name}, {"vendor", a.vendor}, {"uid", a.uid},
                              {"path", a.path}, {"category", a.subCategories}});
  j["failed"] = nlohmann::json::array();
  for (const auto& [path, error] : m->failures())
    j["failed"].push_back({{"path", path}, {"error", error}});
  j["notScanned"] = nlohmann::json::array();
  for (const auto& [path, reason] : m->notScanned())
    j["notScanned"].push_back({{"path", path}, {"reason", reason}});
  j["instances"] = nlohmann::json::array();
  // "index" counts from 0 here, so the entry with index 0 is the one that the functions call
  // plug-in 1. The saved state is given by its size and not by its content.
  auto add = [&](const std::string& owner, const std::vector<PluginSlot>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const PluginSlot& s = list[i];
      nlohmann::json o = {{"owner", owner},
                          {"index", i},
                          {"id", s.id},
                          {"name", s.name},
                          {"enabled", s.enabled},
                          {"stateBytes", s.state.size()}};
      // Latency, editor and parameters are read from the instance, so an entry with "running"
      // false lacks those keys.
      std::shared_ptr<VstPlugin> p = m->find(owner, s.id);
      o["running"] = static_cast<bool>(p);
      if (p) {
        o["latency"] = p->latencySamples();
        o["editorOpen"] = p->editorOpen();
        // The window is held as a QObject; the cast gives null for a closed editor, and
        // "editorSize" is then left out.
        if (auto* w = qobject_cast<QWidget*>(p->editorWindow()))
          o["editorSize"] = {w->width(), w->height()};
        o["params"] = nlohmann::json::array();
        for (const ParamInfo& info : p->parameters())
          o["params"].push_back({{"id", info.id},
                                 {"title", info.title},
                                 {"value", info.value},
                                 {"display", info.display}});
      }
      j["instances"].push_back(std::move(o));
    }
  };
  const ProductionState& production = Store::get().production;
  for (const InputState& in : std::as_const(production.inputs)) add(in.key, in.audio.plugins);
  for (const auto& [owner, fx] : production.audio.fx) add(owner, fx.plugins);
  return j;
}

// Fills in what the functions have in common. The inputNamesOther test must accept the same words
// that ownerOf() passes through, or a call for the Master or a bus would be taken to name an
// input.
FunctionDef def(const char* name, const char* help, std::vector<std::string> parameters,
                FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "vst3_ui";
  d.handler = std::move(handler);
  // The Master's chain and a bus's are named by their own words.
  d.inputNamesOther = [](const std::string& input) {
    return input == "master" || input.rfind("bus:", 0) == 0;
  };
  return d;
}

}  // namespace

bool snapshotEditor(QWidget* window, const QString& path, PathCaller caller, std::string* report,
                    const QStringList& remoteFolders) {
  // Includes the window frame, while grab() paints the widget without it, so the picture can be
  // smaller than the reported size.
  const QRect g = window->frameGeometry();
  // Both branches write to check.path, the path that was judged; the caller's own spelling is used
  // just for the report.
  const PathCheck check = checkPathForWriting(path, caller);
  bool ok = false;
  if (!check.ok()) {
    qWarning("VST3: editor snapshot refused: %s", qPrintable(check.refusal));
  } else if (remoteFolders.isEmpty()) {
    // The format follows from the file's extension. A null picture, as from a widget without size,
    // counts as a failure.
    const QPixmap picture = window->grab();
    ok = !picture.isNull() && picture.save(check.path);
  } else {
    // A remote caller's picture is encoded in memory, in the format its
    // name asks for as a save to the name would choose it, and made in its
    // folder as that folder stands open and is judged: a folder swapped for
    // a link after the check, or a link put at the name, leads it nowhere
    // else.
    const QPixmap picture = window->grab();
    // A buffer has no name from which a format could follow, so it is given outright: "shot.PNG"
    // yields "png". A name without an extension yields an empty format and fails below.
    const QByteArray format = QFileInfo(check.path).suffix().toLower().toLatin1();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QString reason;
    ok = !picture.isNull() && !format.isEmpty() && buffer.open(QIODevice::WriteOnly) &&
         picture.save(&buffer, format.constData());
    // The file is touched only once the picture is fully encoded, so an encoding error leaves an
    // existing file as it was.
    if (ok && writeRemoteFileAtomically(check.path, bytes, remoteFolders, &reason) !=
                  AtomicWriteResult::Written) {
      qWarning("VST3: editor snapshot %s not written: %s", qPrintable(check.path),
               qPrintable(reason));
      ok = false;
    }
  }
  *report = std::string("editor snapshot ") + (ok ? "ok " : "failed ") + path.toStdString() +
            " geometry " + std::to_string(g.x()) + "," + std::to_string(g.y()) + "," +
            std::to_string(g.width()) + "," + std::to_string(g.height());
  return ok;
}

std::vector<FunctionDef> functions() {
  std::vector<FunctionDef> out;
  out.push_back(def("VstScan", "Scan for VST3 plugins; Value force rescans every bundle.",
                    {"Value"}, [](Engine&, const CallArgs& args) {
                      std::string v = args.value;
                      // tolower() is undefined for negative values, which a plain char can hold
                      // for non-ASCII bytes, hence the cast. "Force" and "FORCE" work like
                      // "force"; other text, empty included, asks for the ordinary scan.
                      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                      PluginManager::get()->scan(v == "force");
                    }));
  out.push_back(def("VstAddPlugin", "Add the VST3 plugin named by Value to the Input's strip.",
                    {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
                      // fail() throws, so the report below it is reached only with a slot to read.
                      // The reported id is the slot's own and not its number on the strip.
                      const auto slot = PluginManager::get()->addPlugin(ownerOf(args), args.value);
                      if (!slot) fail(engine, "add failed: " + args.value);
                      report(engine, "added " + slot->name + " " + slot->id);
                    }));
  out.push_back(def("VstRemovePlugin", "Remove the Input's plugin number Value (default 1).",
                    {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
                      const std::string owner = ownerOf(args);
                      // The number is turned into the slot's id first, and the removal goes by
                      // that id. An empty Value means plug-in 1.
                      if (auto s = slotOrSay(engine, args, owner, readInt(args.value, 1)))
                        PluginManager::get()->removePlugin(owner, s->id);
                    }));
  out.push_back(def("VstHideEditor", "Close the editor of the Input's plugin number Value.",
                    {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
                      const std::string owner = ownerOf(args);
                      const int number = readInt(args.value, 1);
                      const auto s = slotOrSay(engine, args, owner, number);
                      if (!s) return;
                      // A null result means the slot has no running instance; it gets the same
                      // answer as a closed editor.
                      const std::shared_ptr<VstPlugin> p = PluginManager::get()->find(owner, s->id);
                      if (!p || !p->editorOpen()) return editorNotOpen(engine, args, number);
                      PluginManager::get()->hideEditor(owner, s->id);
                    }));
  out.push_back(def(
      "VstSetParameter", "Set a plugin parameter: Value is plugin number,parameter id,value.",
      {"Input", "Value"}, [](Engine&, const CallArgs& args) {
        // "1,7,0.5" sets parameter 7 of plug-in 1 to 0.5. Unlike the functions around it, this one
        // throws for a missing plug-in, so the call fails.
        const std::vector<std::string> parts = splitParts(args.value, 3);
        if (parts.size() != 3) throw ApiError("Value must be plugin number,parameter id,value");
        const std::string owner = ownerOf(args);
        const auto s = slotAt(owner, readInt(parts[0], 1));
        if (!s) throw ApiError("Plugin not found");
        std::shared_ptr<VstPlugin> p = PluginManager::get()->find(owner, s->id);
        if (!p) throw ApiError("Plugin not running");
        const int paramId = readInt(parts[1], 0);
        const std::string valueText = parts[2];
        // The value goes through the engine's own number reader and not through readInt(), since
        // it may be a fraction.
        const std::optional<double> read = readNumberValue(valueText, false);
        if (!read) throw ApiError("Value is not a number: " + valueText);
        const double value = *read;
        bool known = false;
        for (const ParamInfo& info : p->parameters()) known = known || info.id == static_cast<uint32_t>(paramId);
        // The sign is tested separately because the cast in the loop turns -1 into 4294967295,
        // which a plug-in may really use as a parameter id.
        if (paramId < 0 || !known) throw ApiError("Parameter not found");
        p->setParameter(static_cast<uint32_t>(paramId), value);
      }));
  out.push_back(def("VstSetState", "Set a plugin's saved state: Value is plugin number,state.",
                    {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
                      // Splits at the first comma only, so commas within the state survive.
                      // Without a comma the state is empty: "2" asks for an empty state on plug-in
                      // 2.
                      const std::vector<std::string> parts = splitParts(args.value, 2);
                      const int number = readInt(parts[0], 1);
                      // Runs before the number is checked, so it is done in 64 bits: readInt() may
                      // return the lowest int, and subtracting 1 from that would overflow an int.
                      const std::int64_t index = static_cast<std::int64_t>(number) - 1;
                      const std::string state = parts.size() == 2 ? parts[1] : std::string();
                      const std::string owner = ownerOf(args);
                      const auto slot = slotOrSay(engine, args, owner, number);
                      if (!slot) return;
                      // An equal state is answered here and never reaches the Store, so repeating
                      // the call causes no further update.
                      if (slot->state == state)
                        return engine.functions().setNothingMatched(
                            "Nothing changed: plug-in " + std::to_string(number) + " of " +
                            ownerInAnswer(args) + " holds that state already");
                      // `slot` is a copy, so the state is written to the production itself, inside
                      // an update. The owner's list is looked up afresh there, first among the
                      // inputs and then among the effect chains.
                      Store::get().update(
                          [&](ProductionState& production) {
                            std::vector<PluginSlot>* list = nullptr;
                            for (InputState& in : production.inputs)
                              if (in.key == owner) list = &in.audio.plugins;
                            // find() leaves the map alone when the owner is unknown, whereas
                            // operator[] would add an empty chain for it.
                            if (!list)
                              if (auto it = production.audio.fx.find(owner); it != production.audio.fx.end())
                                list = &it->second.plugins;
                            // The index was checked against the manager's list, so it is checked
                            // again against the list that is about to be written.
                            if (list && index >= 0 &&
                                index < static_cast<std::int64_t>(list->size()))
                              (*list)[static_cast<std::size_t>(index)].state = state;
                          },
                          true);
                    }));
  out.push_back(def("VstStoreState", "Store the current state of the Input's plugin number Value.",
                    {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
                      const std::string owner = ownerOf(args);
                      const int number = readInt(args.value, 1);
                      const auto s = slotOrSay(engine, args, owner, number);
                      // With no slot, slotOrSay() has already left its note, and this one must not
                      // replace it.
                      if (s && !PluginManager::get()->storeState(owner, s->id))
                        engine.functions().setNothingMatched(
                            "Nothing changed: plug-in " + std::to_string(number) + " of " +
                            ownerInAnswer(args) + " is not running or holds no newer state");
                    }));
  out.push_back(def("VstDump", "Report the VST3 host's state as JSON.", {},
                    [](Engine& engine, const CallArgs&) {
                      // The indent of -1 keeps the JSON on one line, so it stays a single "[vst]"
                      // report. Names and errors may hold bytes that are not valid UTF-8; by
                      // default the library throws on those, while `replace` puts a substitute
                      // character in their place.
                      report(engine, dump().dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace));
                    }));
  out.push_back(def(
      "VstSnapshotEditor", "Save a picture of a plugin's editor: Value is plugin number,file.",
      {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
        // The file is everything after the first comma: "2,/tmp/a,b.png" saves plug-in 2 to
        // "/tmp/a,b.png".
        const std::vector<std::string> parts = splitParts(args.value, 2);
        if (parts.size() != 2)
          return engine.functions().setNothingMatched(
              "Nothing changed: Value names no file (plug-in number,file)");
        const std::string owner = ownerOf(args);
        const int number = readInt(parts[0], 1);
        const auto s = slotOrSay(engine, args, owner, number);
        if (!s) return;
        std::shared_ptr<VstPlugin> p = PluginManager::get()->find(owner, s->id);
        auto* window = p ? qobject_cast<QWidget*>(p->editorWindow()) : nullptr;
        if (!window) return editorNotOpen(engine, args, number);
        const PathCaller caller =
            engine.functions().origin() == CallOrigin::Remote ? PathCaller::Remote : PathCaller::Local;
        std::string text;
        const bool ok =
            snapshotEditor(window, QString::fromStdString(parts[1]), caller, &text,
                           caller == PathCaller::Remote ? remoteWriteFolders() : QStringList());
        // fail() reports the text itself and throws, so the text is printed once, whichever way
        // the snapshot went.
        if (!ok) fail(engine, text);
        report(engine, text);
      }));
  out.push_back(
      def("AudioPluginShow", "Show the editor of the Input's plugin number Value.",
          {"Input", "Value"}, [](Engine& engine, const CallArgs& args) {
            const int number = readInt(args.value, 1);
            // Value counts from 1 and the manager from 0: an empty Value reads as 1 and opens
            // index 0. The note below is set only when no editor could be shown.
            if (PluginManager::get()->showEditor(ownerOf(args), number - 1)) return;
            engine.functions().setNothingMatched(
                "Nothing changed: " + inputInAnswer(engine.functions().requireInput(args)) +
                " has no audio plug-in " + std::to_string(number));
          }));
  // The picture file follows the plugin number: "2,/path/editor.png".
  declarePaths(out, "VstSnapshotEditor",
               {{.parameter = "Value",
                 .access = PathAccess::Write,
                 .kind = "picture",
                 .pathsIn =
                     [](const FunctionCall& call) {
                       // Splits exactly as the handler does, so the path declared here is the one
                       // the handler writes. Without a comma there is no file, and no path is
                       // declared.
                       const std::vector<std::string> parts = splitParts(call.get("Value"), 2);
                       return parts.size() == 2 ? std::vector<std::string>{parts[1]}
                                                : std::vector<std::string>{};
                     },
                 .folders = remoteWriteFoldersFor,
                 .refusal = "editor snapshot failed %p"}});
  return out;
}

// Target is passed on as the owner key without being resolved. Index counts from 0 and defaults to
// 0, unlike the numbers in Value; an Index that is not a number throws from readInt().
bool handleHookCall(const std::string& name, const FunctionCall& call) {
  if (name != "__PluginShow") return false;
  // Taken only when there was an editor to show: else the call changed nothing.
  return PluginManager::get()->showEditor(call.get("Target"), readInt(call.get("Index"), 0));
}

}  // namespace brv::vst
