/*
 * Builds the function definitions that play, mark, list, rename and address inputs, and registers
 * them in two groups, "Input" and "General". Each handler finds its input through the engine, then
 * either drives Playback and the switcher or changes the stored state in an update. Definitions
 * gather in one vector through a local helper, and path rules and value checks are attached to the
 * entry added last, so the order of statements in the registration matters.
 */
#include "engine/functions/playback_functions.h"
#include "state/json_reader.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "app/operator_copies.h"
#include "app/paths.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/functions/function_services.h"
#include "engine/functions/function_support.h"
#include "engine/functions/list_export.h"
#include "engine/params.h"
#include "engine/playback/playback.h"
#include "engine/sources/source.h"
#include "engine/switching/switcher.h"
#include "state/api_error.h"
#include "state/ascii.h"
#include "state/json_map.h"
#include "state/list_limits.h"

namespace brv {

namespace {

// The 0-based index of a 1-based item number in Value (default 1): 0 when
// its integer part is below 2.
int itemIndex(const std::string& value) {
  const double n = std::trunc(requireValueNumber(value, 1));
  // NaN needs its own test because it compares false with 2. "3.9" was cut to 3 and gives index 2,
  // while zero and negative numbers give the first item.
  if (std::isnan(n) || n < 2) return 0;
  // The limit is applied while the number is still a double, as converting one beyond int's range
  // is undefined.
  return static_cast<int>(std::min(n, static_cast<double>(std::numeric_limits<int>::max())) - 1);
}

// The reference points into the input's own state. A handler that goes on after changing the store
// takes a copy of the key, as listPlayOut does.
const std::string& keyOf(const FunctionServices& services, const CallArgs& args) {
  return services.functions.requireInput(args).key;
}

// Changes the call's input in one store update.
void change(const FunctionServices& services, const CallArgs& args,
            const std::function<void(InputState&)>& fn, bool markUnsaved = true) {
  services.functions.updateInput(services.functions.requireInput(args), fn, markUnsaved);
}

void setPosition(const FunctionServices& services, const CallArgs& args) {
  const InputState& in = services.functions.requireInput(args);
  // An input with no known duration gets a very large upper limit, since a limit of 0 would pin
  // each seek to the start.
  const double max = in.duration > 0 ? in.duration : 1e12;
  const double p = parseRelative(args.value, in.position, 0, max);
  services.playback.seek(in.key, p);
}

void livePlayPause(const FunctionServices& services, const CallArgs& args) {
  const std::string origin = services.playback.originOf(keyOf(services, args));
  Source* src = services.playback.source(origin);
  // Without a source, or with one that is not live, this is the ordinary play and pause. Only a
  // live source is held by its flag.
  if (!src || !src->live()) return services.playback.playPause(origin);
  const bool held = !src->hold.load(std::memory_order_acquire);
  // The flag acts on the source itself; the store update after it makes the shown state agree. Its
  // last argument is false, so a hold does not mark the production as unsaved.
  src->hold.store(held, std::memory_order_release);
  Store::get().updateInput(origin, [held](InputState& in) { in.state = held ? "Paused" : "Running"; },
                           false);
}

// A title preset's field texts, in the order of the fields; a member that
// is not a text ends the walk.
void applyTitlePreset(TitleState& gt, int index) {
  if (index < 0 || index >= static_cast<int>(gt.presets.size())) return;
  json preset;
  // A preset that cannot be parsed, or is not an object, leaves the field texts as they are.
  if (!brv::readJson(gt.presets[static_cast<std::size_t>(index)], preset) || !preset.is_object()) return;
  // With fields Name, Score and Team and the preset {"Name":"A","Score":5,"Team":"B"}, Name
  // becomes "A", the number ends the walk, and Team keeps its old text. A field the preset does
  // not mention is passed over instead.
  for (TitleField& field : gt.fields) {
    const auto member = preset.find(field.name);
    if (member == preset.end()) continue;
    if (!member->is_string()) return;
    field.value = member->get<std::string>();
    field.origin = CallOrigin::Local;  // the operator's preset
  }
}

// Value counts title presets on a title input and items on other inputs. Only the second way goes
// through Playback.
void selectIndex(const FunctionServices& services, const CallArgs& args) {
  const InputState& in = services.functions.requireInput(args);
  const int index = itemIndex(args.value);
  if (in.gt) {
    services.functions.updateInput(
        in,
        [index](InputState& input) {
          // The selection is stored even when no preset has this index; applyTitlePreset then
          // leaves the fields alone.
          input.gt->selectedPreset = index;
          applyTitlePreset(*input.gt, index);
        },
        true);
    return;
  }
  // The key is copied and the input looked up again below, because selecting may change the stored
  // state that `in` refers to. Play follows only if the input is running after the selection, so a
  // paused one stays paused.
  const std::string key = in.key;
  services.playback.selectIndex(key, index);
  if (const InputState* now = std::as_const(Store::get()).input(key);
      now && now->state == "Running")
    services.playback.play(key);
}

void listAdd(const FunctionServices& services, const CallArgs& args) {
  const InputState& input = services.functions.requireInput(args);
  // The limit is tested before the update, so a full list is refused without any change to the
  // input.
  if (input.list && input.list->items.size() >= kMaxListItems)
    throw ApiError("Too many list items: a list holds at most " + std::to_string(kMaxListItems));
  const std::string path = args.value;
  services.functions.updateInput(
      input,
      [&path](InputState& in) {
        // An input that has no list yet gets an empty one with its first entry.
        if (!in.list) in.list = ListState();
        in.list->items.push_back(ListItem{path, true, std::nullopt});
      },
      true);
}

void listRemove(const FunctionServices& services, const CallArgs& args) {
  const double n = std::trunc(requireValueNumber(args.value, 1));
  const InputState& in = services.functions.requireInput(args);
  // Unlike itemIndex, a number outside the list removes nothing: with three items "4" is ignored,
  // and "2.9" removes the second. NaN passes both comparisons and so is tested by itself. After
  // this line the conversion and the erase stay within the list.
  if (!in.list || std::isnan(n) || n < 1 || n > static_cast<double>(in.list->items.size())) return;
  const auto index = static_cast<std::size_t>(n) - 1;
  services.functions.updateInput(
      in,
      [index](InputState& input) {
        input.list->items.erase(input.list->items.begin() + static_cast<std::ptrdiff_t>(index));
      },
      true);
}

void listPlayOut(const FunctionServices& services, const CallArgs& args) {
  const std::string key = keyOf(services, args);
  // The item is chosen before the cut, so that the input does not go to the Output with the former
  // item still selected.
  services.playback.selectIndex(key, itemIndex(args.value));
  services.switcher.cut(kMainMix, key);
  services.playback.play(key);
}

void listExport(const FunctionServices& services, const CallArgs& args) {
  const InputState& in = services.functions.requireInput(args);
  if (!in.list) throw ApiError("Not a List input");
  const QString folder = Paths::documents() + "/Brivane";
  // Under the input's own name the export writes a file the call does not
  // name, so the engine keeps no copy of it: this does.
  std::optional<RemoteOverwrite> overwrite;
  if (args.value.empty() && services.functions.origin().remote()) {
    try {
      // The object is declared outside this block so that it lives until exportPlaylist has
      // returned.
      overwrite.emplace(QStringList{folder + "/" + playlistFileName(in.title)});
    } catch (const std::exception& e) {
      // The cause goes to the log alone; the caller is told only which file could not be written.
      qWarning("ListExport: %s", e.what());
      throw ApiError("Unable to write " +
                     (folder + "/" + playlistFileName(in.title)).toStdString());
    }
  }
  exportPlaylist(in, folder, args.value);
}

// An input's new name: as the Input Settings' name field, a name of only
// blanks is no name.
std::string newInputName(const std::string& value) {
  const std::string title = trimBlanksAndTabs(value);
  if (title.empty()) throw ApiError("Value = the input's new name, which cannot be empty");
  return title;
}

void setDynamicInput(std::size_t slot, const FunctionServices& services, const CallArgs& args) {
  // Value wins over the call's Input. A reference that is empty or finds no input empties the slot
  // instead of failing.
  const std::string ref = !args.value.empty() ? args.value : args.call.input();
  const InputState* found = ref.empty() ? nullptr : services.resolve(ref, false);
  std::optional<std::string> key;
  if (found) key = found->key;
  Store::get().update(
      [&](ProductionState& p) {
        // Slots are created on demand: writing slot 2 into an empty list makes three entries, the
        // first two without an input.
        if (p.dynamic.input.size() <= slot) p.dynamic.input.resize(slot + 1);
        p.dynamic.input[slot] = key;
      },
      false);
}

void setDynamicValue(std::size_t slot, const CallArgs& args) {
  const std::string value = args.value;
  Store::get().update(
      [&](ProductionState& p) {
        // Slot 0 is the Dynamic Value 1 from which setLayerDynamic takes its layer number.
        if (p.dynamic.value.size() <= slot) p.dynamic.value.resize(slot + 1);
        p.dynamic.value[slot] = value;
      },
      false);
}

}  // namespace

void registerPlaybackFunctions() {
  // These names must equal those passed to `add` letter for letter; a name that differs simply
  // leaves storeOnly false.
  const std::set<std::string> storeOnlyNames = {
      "MarkReset",        "MarkResetIn",      "MarkResetOut",     "SetInputName",
      "SetDynamicInput1", "SetDynamicInput2", "SetDynamicInput3", "SetDynamicInput4",
      "SetDynamicValue1", "SetDynamicValue2", "SetDynamicValue3", "SetDynamicValue4",
      "AutoPlayOn",       "AutoPlayOff",      "AutoPauseOn",      "AutoPauseOff",
      "AutoRestartOn",    "AutoRestartOff"};
  std::vector<FunctionDef> defs;
  // Appends to `defs`, so `defs.back()` is the function just added. The statements that set paths
  // or a value check must therefore follow their own `add` directly.
  auto add = [&](const std::string& name, std::vector<std::string> parameters,
                 fn::ServicesHandler handler) {
    FunctionDef def;
    def.name = name;
    def.parameters = std::move(parameters);
    def.owner = "playback";
    // Playback drives the sources as well as the store: only the names
    // below act on the store alone.
    def.storeOnly = storeOnlyNames.count(name) != 0;
    def.handler = withServices(std::move(handler));
    defs.push_back(std::move(def));
  };
  using Op = void (Playback::*)(const std::string&);
  // Serves the Playback methods that need nothing but the input's key; the method pointer is
  // captured by value and called when the function runs.
  auto onKey = [&](const std::string& name, Op op) {
    add(name, {"Input"},
        [op](const FunctionServices& s, const CallArgs& a) { (s.playback.*op)(keyOf(s, a)); });
  };
  onKey("Play", &Playback::play);
  onKey("Pause", &Playback::pause);
  onKey("PlayPause", &Playback::playPause);
  onKey("Restart", &Playback::restart);
  onKey("NextItem", &Playback::nextItem);
  onKey("NextPicture", &Playback::nextItem);
  onKey("PreviousItem", &Playback::previousItem);
  onKey("PreviousPicture", &Playback::previousItem);
  add("LivePlayPause", {"Input"}, livePlayPause);
  add("Loop", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    const InputState& in = s.functions.requireInput(a);
    s.playback.setLoop(in.key, !in.loop);
  });
  add("LoopOn", {"Input"},
      [](const FunctionServices& s, const CallArgs& a) { s.playback.setLoop(keyOf(s, a), true); });
  add("LoopOff", {"Input"},
      [](const FunctionServices& s, const CallArgs& a) { s.playback.setLoop(keyOf(s, a), false); });
  add("SetPosition", {"Input", "Value"}, setPosition);
  // "SetRateSlowMotion" is the replay's (its slow-motion speed), not an
  // input's rate: the replay module runs it.
  add("SetRate", {"Input", "Value"}, [](const FunctionServices& s, const CallArgs& a) {
    // The rate has a floor of 0.05, so "0" or a negative number gives very slow play, not a stop
    // or reverse play.
    s.playback.setRate(keyOf(s, a), std::max(requireValueNumber(a.value, 1), 0.05));
  });
  add("MarkIn", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    change(s, a, [](InputState& in) { in.markIn = in.position; });
  });
  add("MarkOut", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    change(s, a, [](InputState& in) { in.markOut = in.position; });
  });
  add("MarkReset", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    // A mark of -1 means that none is set; 0 would be a mark at the start.
    change(s, a, [](InputState& in) { in.markIn = in.markOut = -1; });
  });
  add("MarkResetIn", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    change(s, a, [](InputState& in) { in.markIn = -1; });
  });
  add("MarkResetOut", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    change(s, a, [](InputState& in) { in.markOut = -1; });
  });

  add("SelectIndex", {"Input", "Value"}, selectIndex);
  add("ListAdd", {"Input", "Value"}, listAdd);
  defs.back().paths = {{.parameter = "Value",
                             .access = PathAccess::Read,
                             .kind = "media file",
                             .folders = [](const FunctionCall&) { return remoteMediaFolders(); }}};
  add("ListRemove", {"Input", "Value"}, listRemove);
  add("ListRemoveAll", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    const InputState& in = s.functions.requireInput(a);
    // An input without a list is left alone: no empty list is created and nothing is marked as
    // changed.
    if (in.list)
      s.functions.updateInput(
          in, [](InputState& input) { input.list->items.clear(); }, true);
  });
  add("ListShuffle", {"Input"}, [](const FunctionServices& s, const CallArgs& a) {
    const InputState& in = s.functions.requireInput(a);
    if (in.list)
      s.functions.updateInput(
          in, [](InputState& input) { input.list->shuffle = !input.list->shuffle; }, true);
  });
  add("ListPlayOut", {"Input", "Value"}, listPlayOut);
  add("ListExport", {"Input", "Value"}, listExport);
  // A name or a path below the presets folder, which holds every export.
  defs.back().paths = {
      {.parameter = "Value",
       .access = PathAccess::Write,
       .kind = "playlist",
       .pathsIn = [](const FunctionCall& call) -> std::vector<std::string> {
         const QString value = QString::fromStdString(call.value());
         if (value.isEmpty()) return {};
         // The path is built here as the file's full place, so that the folder rule judges the
         // file itself: "evening" becomes the presets folder plus "/evening", while an absolute
         // path stays as given.
         return {(QDir::isAbsolutePath(value) ? value : remotePresetsFolder() + "/" + value).toStdString()};
       },
       .folders = remoteWriteFoldersFor,
       .refusal = "Unable to write %p",
       // Without a Value it is named after the input, in the presets folder.
       .unnamedFolder = [](const FunctionCall&) { return remotePresetsFolder(); }}};
  struct Flag {
    const char* family;
    bool InputState::*field;
  };
  for (const Flag& flag : {Flag{"AutoPlay", &InputState::autoPlay}, Flag{"AutoPause", &InputState::autoPause},
                           Flag{"AutoRestart", &InputState::autoRestart}})
    for (const bool on : {true, false}) {
      // The member pointer is copied out of the loop's entry and captured by value, because the
      // handler outlives the loop. Three entries with two states each give AutoPlayOn to
      // AutoRestartOff.
      bool InputState::*field = flag.field;
      add(std::string(flag.family) + (on ? "On" : "Off"), {"Input"},
          [field, on](const FunctionServices& s, const CallArgs& a) {
            change(s, a, [field, on](InputState& in) { in.*field = on; });
          });
    }
  add("SetInputName", {"Input", "Value"}, [](const FunctionServices& s, const CallArgs& a) {
    const std::string title = newInputName(a.value);
    change(s, a, [&title](InputState& in) { in.title = title; });
  });
  // Shares the handler's own rule: the returned title is dropped, and the ApiError thrown for a
  // blank name is the refusal.
  defs.back().valueCheck = [](const std::string& value) { newInputName(value); };
  registerFunctions("Input", defs);

  std::vector<FunctionDef> general;
  // `add` writes into `defs` by reference, so the vector is emptied by the swap for the second
  // group. The "Input" group has to be registered before this, or its entries would be left out.
  defs.swap(general);
  // The slot is 0-based in the handlers and 1-based in the names: slot 0 serves SetDynamicInput1
  // and SetDynamicValue1.
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const std::string n = std::to_string(slot + 1);
    add("SetDynamicInput" + n, {"Input", "Value"},
        [slot](const FunctionServices& s, const CallArgs& a) { setDynamicInput(slot, s, a); });
    add("SetDynamicValue" + n, {"Value"},
        [slot](const FunctionServices&, const CallArgs& a) { setDynamicValue(slot, a); });
  }
  registerFunctions("General", defs);
}

}  // namespace brv
