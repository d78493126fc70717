// The OSC codec and feedback against liblo in the same run.
//  - decode: 100,000 mixed packets (messages of i, f, s, h, d, T and b
//    arguments, and bundles of them) decoded by our codec and by liblo's
//    lo_message_deserialise on the same bytes (liblo reads single
//    messages only, so bundles are handed to it element by element).
//    "ratio_to_liblo": target at most 1.
//  - feedback: one feedback tick of a production of 200 inputs in which one
//    volume changed (the snapshot of 4N+20 messages built, encoded and
//    compared, one datagram sent) against building and serialising the
//    same messages with lo_message_new / lo_message_add.
//    "ratio_to_liblo": target at most 1.5.
//  - fan-out: one 65 KB datagram of "/brv/input/*/solo" messages against a
//    production of 28 inputs (73,000 calls if all ran): the longest time
//    the GUI thread spends in one pass over it (the receive, then each
//    later pass), against a TCP client's time slice.
//    "ratio_to_tcp_slice": target at most 1.
// Run by hand: ./build/bench/control_osc_bench
#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cstring>
#include <random>

#include "app/module_ext.h"
#include "app/store.h"
#include "bench_main.h"
#include "control/osc/osc_codec.h"
#include "control/osc/osc_server.h"
#include "engine/engine.h"
#include "net/limits.h"

namespace {

using brv::osc::Arg;
using brv::osc::Message;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::vector<std::string> mixedPackets(std::size_t count, std::vector<std::string>& singles) {
  std::mt19937 rng(1);
  auto message = [&] {
    Message m{"/brv/input/" + std::to_string(rng() % 200) + "/volume", {}};
    const int n = 1 + rng() % 4;
    for (int k = 0; k < n; ++k) {
      switch (rng() % 7) {
        case 0: m.args.push_back(Arg::integer(static_cast<int>(rng()))); break;
        case 1: m.args.push_back(Arg::real(0.5f)); break;
        case 2: m.args.push_back(Arg::string("Camera " + std::to_string(rng() % 100))); break;
        case 3: m.args.push_back(Arg::int64(3000000000)); break;
        case 4: m.args.push_back({'d', 0, 0.25, {}}); break;
        case 5: m.args.push_back(Arg::flag(true)); break;
        default: m.args.push_back({'b', 0, 0, std::string(12, 'x')}); break;
      }
    }
    return brv::osc::encode(m);
  };
  std::vector<std::string> packets;
  for (std::size_t k = 0; k < count; ++k) {
    if (k % 10 == 9) {
      std::vector<std::string> elements = {message(), message(), message()};
      for (const auto& e : elements) singles.push_back(e);
      packets.push_back(brv::osc::encodeBundle(1, elements));
    } else {
      packets.push_back(message());
      singles.push_back(packets.back());
    }
  }
  return packets;
}

void BM_Decode(benchmark::State& state) {
  std::vector<std::string> singles;
  const std::vector<std::string> packets = mixedPackets(100000, singles);
  std::vector<double> ours, theirs;
  std::vector<brv::osc::Timed> out;
  out.reserve(8);
  for (auto _ : state) {
    auto start = Clock::now();
    for (const std::string& p : packets) {
      out.clear();
      benchmark::DoNotOptimize(brv::osc::decode(p.data(), p.size(), out));
    }
    ours.push_back(since(start));
    start = Clock::now();
    for (const std::string& s : singles) {
      int result = 0;
      lo_message m = lo_message_deserialise(const_cast<char*>(s.data()), s.size(), &result);
      benchmark::DoNotOptimize(m);
      lo_message_free(m);
    }
    theirs.push_back(since(start));
  }
  state.counters["ours_ms"] = brv::bench::median(ours) / 1000;
  state.counters["liblo_ms"] = brv::bench::median(theirs) / 1000;
  state.counters["ratio_to_liblo"] = brv::bench::median(ours) / brv::bench::median(theirs);
}
BENCHMARK(BM_Decode)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_FeedbackTick(benchmark::State& state) {
  brv::Store& store = brv::Store::get();
  store.production = brv::ProductionState();
  for (int k = 0; k < 200; ++k) {
    brv::InputState in;
    in.key = "k" + std::to_string(k);
    in.title = "Camera " + std::to_string(k);
    in.type = "Colour";
    in.audio.volume = 80;
    store.production.inputs.push_back(in);
  }
  store.renumber();
  QUdpSocket sink;
  sink.bind(QHostAddress::LocalHost, 0);
  brv::setSettingsExt("osc", {{"enabled", false},
                              {"targets", {"127.0.0.1:" + std::to_string(sink.localPort())}}});
  brv::Engine engine;
  brv::OscServer server(engine, store);
  server.init();
  server.feedbackTick();  // the first tick sends everything
  std::vector<double> ours, theirs;
  int flip = 0;
  for (auto _ : state) {
    constexpr int kTicks = 50;
    auto start = Clock::now();
    for (int t = 0; t < kTicks; ++t) {
      store.updateInput("k7", [&](brv::InputState& in) { in.audio.volume = 50 + (++flip % 2); }, false);
      server.feedbackTick();
    }
    ours.push_back(since(start) / kTicks);
    server.log.clear();
    const std::vector<Message> list = server.snapshot();
    start = Clock::now();
    for (int t = 0; t < kTicks; ++t) {
      for (const Message& m : list) {
        lo_message lm = lo_message_new();
        for (const Arg& a : m.args) {
          if (a.tag == 'i') lo_message_add_int32(lm, static_cast<int32_t>(a.i));
          else if (a.tag == 'f') lo_message_add_float(lm, static_cast<float>(a.d));
          else lo_message_add_string(lm, a.s.c_str());
        }
        std::size_t size = 0;
        void* bytes = lo_message_serialise(lm, m.address.c_str(), nullptr, &size);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
        lo_message_free(lm);
      }
    }
    theirs.push_back(since(start) / kTicks);
  }
  state.counters["tick_us"] = brv::bench::median(ours);
  state.counters["liblo_us"] = brv::bench::median(theirs);
  state.counters["ratio_to_liblo"] = brv::bench::median(ours) / brv::bench::median(theirs);
}
BENCHMARK(BM_FeedbackTick)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_FanOutDatagram(benchmark::State& state) {
  brv::Store& store = brv::Store::get();
  store.production = brv::ProductionState();
  for (int k = 0; k < 28; ++k) {
    brv::InputState in;
    in.key = "k" + std::to_string(k);
    in.title = "Camera " + std::to_string(k);
    in.type = "Colour";
    store.production.inputs.push_back(in);
  }
  store.renumber();
  brv::setSettingsExt("osc", {{"enabled", false}});
  brv::Engine engine;
  brv::OscServer server(engine, store);
  server.init();
  std::vector<std::string> elements;
  std::size_t bytes = 16;
  const std::string one = brv::osc::encode({"/brv/input/*/solo", {Arg::integer(1)}});
  while (bytes + one.size() + 4 < 65000) {
    elements.push_back(one);
    bytes += one.size() + 4;
  }
  const QByteArray datagram = QByteArray::fromStdString(brv::osc::encodeBundle(1, elements));
  std::vector<double> longest, total, firstPass;
  for (auto _ : state) {
    double worst = 0;
    QElapsedTimer all;
    all.start();
    auto start = Clock::now();
    server.receive(datagram, QHostAddress("192.168.1.40"), 9);
    worst = since(start);
    firstPass.push_back(worst / 1000.0);
    // Each later pass runs from the event loop; the server keeps the
    // longest it took.
    while (server.waitingCalls() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    longest.push_back(std::max(worst, static_cast<double>(server.longestPassUs)) / 1000.0);
    server.longestPassUs = 0;
    benchmark::DoNotOptimize(worst);
    total.push_back(static_cast<double>(all.elapsed()));
    server.log.clear();
    QThread::msleep(1100);  // the sender's budget of a second comes back
  }
  state.counters["datagram_calls"] = static_cast<double>(elements.size() * 28);
  state.counters["longest_pass_ms"] = brv::bench::median(longest);
  state.counters["receive_ms"] = brv::bench::median(firstPass);
  state.counters["drained_ms"] = brv::bench::median(total);
  state.counters["ratio_to_tcp_slice"] = brv::bench::median(longest) / brv::net::kSliceMs;
}
BENCHMARK(BM_FanOutDatagram)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return brv::bench::runBenchmarks(argc, argv); }
