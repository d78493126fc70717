// GUI-thread time of one MTS Link participant poll at 500 participants with
// 30 screen shares: merging the conference and screen-share lists into the
// participant list, comparing it with the last one, and choosing the pinned
// cameras and the wanted screens from 500 wishes; against copying the two
// parsed lists, the least a poll has to do. Prints both and their ratio.
#include <cstdio>

#include "bench_main.h"
#include "meetings/mtslink/peer_list.h"

namespace brv::mtslink {
namespace {

struct Lists {
  nlohmann::json conferences = nlohmann::json::array();
  nlohmann::json screens = nlohmann::json::array();
  std::map<std::string, int> wishes;
};

Lists makeLists() {
  Lists l;
  for (int i = 0; i < 500; ++i) {
    const std::string id = std::to_string(1000 + i);
    l.conferences.push_back({{"userId", 1000 + i},
                             {"user", {{"nickname", "Participant " + id}}},
                             {"publicKey", "cam-" + id},
                             {"typeMedia", "conference"},
                             {"hasStream", true},
                             {"hasVideo", i % 3 != 0},
                             {"hasAudio", true}});
    l.wishes[id] = 720;
    if (i % 17 == 0 && l.screens.size() < 30) {
      l.screens.push_back({{"userId", id}, {"publicKey", "share-" + id}, {"typeMedia", "screensharing"}});
      l.wishes[id + "#share"] = 1080;
    }
  }
  return l;
}

void BM_PollMergeAndPins(benchmark::State& state) {
  const Lists l = makeLists();
  PeerList last = mergePeers(l.conferences, l.screens, "self", "cam-1001");
  double merge = 0, copy = 0;
  std::size_t pins = 0, screens = 0;
  for (auto _ : state) {
    merge = bench::medianMs(200, [&](int) {
      PeerList now = mergePeers(l.conferences, l.screens, "self", "cam-1001");
      const bool same = samePeers(now, last.peers, last.streams);
      const Wanted w = wantedStreams(l.wishes, now.peers);
      pins = w.cameras.size();
      screens = w.screens.size();
      benchmark::DoNotOptimize(same);
    });
    copy = bench::medianMs(200, [&](int) {
      nlohmann::json a = l.conferences, b = l.screens;
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    });
  }
  std::printf("MTS Link poll, 500 participants / 30 shares: merge+compare+pins %.4f ms, copying the lists %.4f ms, "
              "ratio %.2f (%zu pins, %zu screens)\n",
              merge, copy, copy > 0 ? merge / copy : 0.0, pins, screens);
  state.counters["merge_ms"] = merge;
  state.counters["copy_ms"] = copy;
}
BENCHMARK(BM_PollMergeAndPins)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brv::mtslink

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
