#include "show/playlist/playlist_module.h"

#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "show/playlist/playlist_runner.h"
#include "state/api_error.h"

namespace brv::playlist {

namespace {

std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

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

std::vector<FunctionDef> playListFunctions() {
  const auto runner = [] { return &PlayListRunner::get(); };
  return {
      def("StartPlayList", [runner](Engine&, const CallArgs&) { runner()->start(); }),
      def("StopPlayList", [runner](Engine&, const CallArgs&) { runner()->stop(); }),
      def(
          "StartStopPlayList",
          [runner](Engine&, const CallArgs&) {
            if (Store::get().production.outputStatus.playList)
              runner()->stop();
            else
              runner()->start();
          },
          "Start the selected PlayList, or stop it while it plays."),
      def("NextPlayListEntry",
          [runner](Engine&, const CallArgs&) {
            if (Store::get().production.outputStatus.playList) runner()->go(runner()->currentIndex + 1);
          }),
      def("PreviousPlayListEntry",
          [runner](Engine&, const CallArgs&) {
            if (Store::get().production.outputStatus.playList) runner()->go(runner()->currentIndex - 1);
          }),
      def("SelectPlayList", &selectPlayList, "", {"Value"}),
  };
}

void init(ModuleContext& context) {
  PlayListRunner::get().setEngine(&context.engine);
  context.addFunctions("PlayList", playListFunctions());
}

void shutdown() {
  PlayListRunner& runner = PlayListRunner::get();
  runner.timer().stop();
  runner.setEngine(nullptr);
}

}  // namespace brv::playlist
