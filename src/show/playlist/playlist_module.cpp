/*
 * Offers the play list to the rest of the program as named functions that act on the one shared
 * PlayListRunner. The store's outputStatus.playList flag, set and cleared by the runner, decides
 * whether a function steps, stops or starts. Where there is nothing to do, the handlers report it
 * through the function engine instead of failing; an unknown list name is an ApiError. A note
 * registered beside them tells what replacing the show would do to a running list. init hands the
 * runner its engine before the functions are added, and shutdown takes it away again.
 */
#include "show/playlist/playlist_module.h"

#include <algorithm>
#include <utility>

#include "app/registries/show_replace_notes.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "show/playlist/playlist_runner.h"
#include "state/api_error.h"

namespace brv::playlist {

namespace {

// Folds A to Z and leaves other bytes alone, so UTF-8 text stays intact but accented letters still
// differ by case: "MORNING" matches "morning", "É" does not match "é".
std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Of several lists with the same name the first wins. A running play list is not stopped: the
// runner looks up the selection at each step, so with entry 2 on air the next step plays entry 3
// of the newly selected list.
void selectPlayList(Engine&, const CallArgs& args) {
  Store& store = Store::get();
  const std::string wanted = asciiLower(args.value);
  const auto& lists = store.production.playLists;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (asciiLower(lists[i].name) == wanted) {
      store.update([i](ProductionState& p) { p.selectedPlayList = static_cast<int>(i); }, true);
      return;
    }
  throw ApiError("PlayList not found: " + args.value);
}

bool playing() { return std::as_const(Store::get()).production.outputStatus.playList; }

// The play list a show plays, as the runner picks it; null without one.
const PlayList* selectedList(const ProductionState& p) {
  if (p.playLists.empty()) return nullptr;
  // The stored selection may lie outside the list: with three lists, 5 gives the last and -1 the
  // first. The runner clamps in the same way, and the note below depends on both agreeing.
  const int at = std::clamp(p.selectedPlayList, 0, static_cast<int>(p.playLists.size()) - 1);
  return &p.playLists[static_cast<std::size_t>(at)];
}

// A show put in place of this one leaves the running play list running: its
// next step reads that show's play list, which it goes on with, or stops
// at when the list has no entries.
QString playListReplaceNote(const ProductionState* incoming, const QString& whose) {
  // An empty string means there is nothing to tell: no list is playing, or the incoming show's
  // list equals the current one.
  if (!playing()) return {};
  // A show not read yet: its list is not known.
  if (!incoming)
    return QStringLiteral(
               "The running play list goes on at its next step with %1 play list, and stops "
               "there if it has none.")
        .arg(whose);
  const PlayList* now = selectedList(std::as_const(Store::get()).production);
  const PlayList* then = selectedList(*incoming);
  if (now && then && *now == *then) return {};
  if (!then || then->items.empty())
    return QStringLiteral(
               "The running play list stops at its next step: %1 play list has no "
               "entries.")
        .arg(whose);
  const std::size_t n = then->items.size();
  // The count is filled into its own text first, then all three values go in at once, so a percent
  // marker in a list name is not replaced.
  return QStringLiteral("The running play list goes on at its next step with %1 play list %2 (%3).")
      .arg(whose, QString::fromStdString(then->name),
           n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n));
}

void notPlaying(Engine& engine) {
  engine.functions().setNothingMatched("Nothing changed: no play list is playing");
}

// Starts the selected play list, or says why there is nothing to start.
void start(Engine& engine) {
  PlayListRunner& runner = PlayListRunner::get();
  // runner.start() returns without a word in these same cases, so the reason has to be fetched
  // beforehand.
  if (const std::string why = runner.nothingToStart(); !why.empty())
    return engine.functions().setNothingMatched("Nothing changed: " + why);
  runner.start();
}

FunctionDef def(const char* name, FunctionHandler handler, const char* help = "",
                std::vector<std::string> parameters = {}) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "playlist";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// Next and Previous pass the neighbouring index unchecked, because go() handles both ends. From
// the first entry, Previous asks for -1 and gets the last entry of a looping list, or the first
// one again.
std::vector<FunctionDef> playListFunctions() {
  const auto runner = [] { return &PlayListRunner::get(); };
  return {
      def("StartPlayList", [](Engine& engine, const CallArgs&) { start(engine); }),
      def("StopPlayList",
          [runner](Engine& engine, const CallArgs&) {
            if (!playing()) return notPlaying(engine);
            runner()->stop();
          }),
      def(
          "StartStopPlayList",
          [runner](Engine& engine, const CallArgs&) {
            if (playing())
              runner()->stop();
            else
              start(engine);
          },
          "Start the selected PlayList, or stop it while it plays."),
      def("NextPlayListEntry",
          [runner](Engine& engine, const CallArgs&) {
            if (!playing()) return notPlaying(engine);
            runner()->go(runner()->currentIndex + 1);
          }),
      def("PreviousPlayListEntry",
          [runner](Engine& engine, const CallArgs&) {
            if (!playing()) return notPlaying(engine);
            runner()->go(runner()->currentIndex - 1);
          }),
      def("SelectPlayList", &selectPlayList, "", {"Value"}),
  };
}

void init(ModuleContext& context) {
  PlayListRunner::get().setEngine(&context.engine);
  context.addFunctions("PlayList", playListFunctions());
  ShowReplaceNotes::add("playlist", &playListReplaceNote);
}

// Stops the timer before the engine is taken away; a step that still fired would find no engine
// and treat its entry as missing.
void shutdown() {
  ShowReplaceNotes::remove("playlist");
  PlayListRunner& runner = PlayListRunner::get();
  runner.timer().stop();
  runner.setEngine(nullptr);
}

}  // namespace brv::playlist
