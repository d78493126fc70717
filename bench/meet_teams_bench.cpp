// What the Teams client spends on its media path and its SDP dialect: the
// demultiplexer of a leg with 8 video slots on one second of traffic at
// 3,000 packets/s beside a plain loop that reads each packet's header and
// finds its slot, and the reading of a 20-section NGC offer beside plain
// SDP parsing of its standard form. Prints the figures and their ratios
// (the targets: at most 2x each), then the single benchmarks.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>

#include "bench_main.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"
#include "meetings/teams/teams.h"
#include "meetings/rtc/message.h"

namespace brv::teams {

// The benchmark's way to give the client its slots.
struct TeamsProbe {
  // Appends n slots numbered the way traffic() addresses them: slot i gets mid i + 1, SSRC 1000 +
  // 2i and the next odd number for retransmissions, so 8 slots cover 1000 to 1015 without a gap.
  // Changing this numbering means changing traffic() and both ssrcs lists too, or packets stop
  // matching a slot.
  static void slots(Teams& t, int n) {
    for (int i = 0; i < n; ++i) {
      Teams::VideoSlot s;
      s.mid = std::to_string(i + 1);
      s.ssrc = 1000 + 2 * std::uint32_t(i);
      s.rtxSsrc = s.ssrc + 1;
      t.videoSlots_.push_back(s);
    }
  }
};

namespace {

constexpr int kSlots = 8;
constexpr int kPackets = 3000;

std::vector<std::vector<std::byte>> traffic() {
  std::vector<std::vector<std::byte>> out;
  for (int i = 0; i < kPackets; ++i) {
    std::vector<std::byte> p(1200, std::byte{0});
    // RTP version 2 with no padding, extension or CSRC entries, which puts the SSRC at bytes 8 to
    // 11, where headerSecond() reads it.
    p[0] = std::byte{0x80};
    p[1] = std::byte{102};
    // Packets go round the slots in turn, and one in 17 carries the slot's retransmission SSRC
    // instead. Packet 17, for example, falls to slot 1 (17 % 8) and gets 1002 + 1 = 1003.
    const std::uint32_t ssrc = 1000 + 2 * std::uint32_t(i % kSlots) + (i % 17 == 0 ? 1 : 0);
    // Network byte order, highest byte first: 1003 is written as 00 00 03 EB.
    for (int b = 0; b < 4; ++b) p[8 + b] = std::byte(ssrc >> (24 - 8 * b));
    out.push_back(std::move(p));
  }
  return out;
}

// Both arms build their batch here inside the timed pass, so the cost of making messages weighs on
// each alike.
rtc::message_vector batchOf(const std::vector<std::byte>& p) {
  return {rtc::make_message(p.data(), p.size(), rtc::Message::Binary)};
}

// One second of packets through the demux, one message per batch as the
// peer connection hands them over (the slots have no receivers, so what is
// measured is the demux itself).
double demuxSecond(Teams::Demux& demux, const std::vector<std::vector<std::byte>>& packets,
                   std::int64_t& now) {
  double sum = 0;
  for (const auto& p : packets) {
    rtc::message_vector batch = batchOf(p);
    // The clock moves 333 per packet, 999,000 over the 3,000 packets: one second, counted in
    // microseconds. The caller owns it, so it keeps rising from one pass to the next instead of
    // starting again.
    demux.incomingAt(batch, now += 333);
    sum += double(batch.size());
  }
  return sum;
}

// The baseline: reads the SSRC and searches the slots linearly, taking either a slot's own SSRC or
// the one after it. The sum of slot indexes gives the loop a result to hand back; with traffic()
// and 8 slots it is 375 * 28 = 10,500.
double headerSecond(const std::vector<std::vector<std::byte>>& packets,
                    const std::vector<std::uint32_t>& ssrcs) {
  double found = 0;
  for (const auto& p : packets) {
    rtc::message_vector batch = batchOf(p);
    const auto* d = reinterpret_cast<const std::uint8_t*>(batch[0]->data());
    const std::uint32_t ssrc =
        std::uint32_t(d[8]) << 24 | std::uint32_t(d[9]) << 16 | std::uint32_t(d[10]) << 8 | d[11];
    for (size_t i = 0; i < ssrcs.size(); ++i)
      if (ssrcs[i] == ssrc || ssrcs[i] + 1 == ssrc) {
        found += double(i);
        break;
      }
  }
  return found;
}

// Builds one audio section (mid 0), sections - 2 video sections and one closing data section, so
// 20 gives video mids 1 to 18 and data mid 19. Needs at least 2: the audio and data sections are
// written regardless, and with 1 both would claim mid 0.
std::string ngcOffer(int sections) {
  std::string t = "v=0\r\no=- 0 0 IN IP4 52.1.1.1\r\ns=session\r\nc=IN IP4 52.1.1.1\r\nt=0 0\r\n";
  t +=
      "m=audio 3480 RTP/SAVP 111 0\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:0 PCMU/8000\r\n"
      "a=fmtp:111 useinbandfec=1\r\na=rtcp-fb:111 transport-cc\r\na=x-ssrc-range:5000-5000\r\n"
      "a=ice-ufrag:SU\r\na=ice-pwd:SPSPSPSPSPSPSPSPSPSPSPSP\r\na=fingerprint:sha-256 "
      "11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:"
      "FF:00\r\n"
      "a=setup:passive\r\na=mid:0\r\na=candidate:1 1 UDP 54 52.1.1.1 3480 typ host generation 0\r\n"
      "a=candidate:2 1 TCP 54 52.1.1.1 443 typ host\r\na=label:main-audio\r\n";
  for (int i = 1; i < sections - 1; ++i) {
    const std::string mid = std::to_string(i);
    // Each video section gets its own hundred SSRCs: 1100-1199 for the first, 2800-2899 for the
    // 18th. They stay clear of the audio's 5000 up to 39 video sections. The doubled backslashes
    // are C++ escapes, so the extmap URIs in the text hold backslashes where standard ones have
    // slashes.
    t += "m=video 3480 RTP/SAVP 96 97 102 103\r\nb=AS:2500\r\na=x-ssrc-range:" +
         std::to_string(1000 + 100 * i) + "-" + std::to_string(1099 + 100 * i) +
         "\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
         "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1;profile-level-id=42e01f\r\n"
         "a=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\na=rtcp-fb:* nack\r\na=rtcp-fb:* nack "
         "pli\r\n"
         "a=rtcp-fb:* x-message app send:src\r\n"
         "a=extmap:1 http:\\\\www.webrtc.org\\experiments\\rtp-hdrext\\abs-send-time\r\n"
         "a=extmap:3 "
         "http:\\\\www.ietf.org\\id\\draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
         "a=mid:" +
         mid + "\r\na=sendonly\r\na=x-source-streamid:" + std::to_string(100 + i) +
         "\r\na=label:main-video\r\n";
  }
  t += "m=x-data 3480 RTP/SAVP 127\r\na=rtpmap:127 x-data/90000\r\na=mid:" +
       std::to_string(sections - 1) + "\r\na=x-source-streamid:9\r\na=label:data\r\n";
  return t;
}

void BM_DemuxSecond(benchmark::State& state) {
  Teams teams({});
  TeamsProbe::slots(teams, kSlots);
  // The demux is given the address of teams, which is declared first and so destroyed after it.
  auto demux = std::make_shared<Teams::Demux>(&teams);
  const auto packets = traffic();
  std::int64_t now = 0;
  for (auto _ : state) benchmark::DoNotOptimize(demuxSecond(*demux, packets, now));
  state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_DemuxSecond)->Unit(benchmark::kMillisecond);

void BM_HeaderLoopSecond(benchmark::State& state) {
  const auto packets = traffic();
  std::vector<std::uint32_t> ssrcs;
  for (int i = 0; i < kSlots; ++i) ssrcs.push_back(1000 + 2 * std::uint32_t(i));
  for (auto _ : state) benchmark::DoNotOptimize(headerSecond(packets, ssrcs));
  state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_HeaderLoopSecond)->Unit(benchmark::kMillisecond);

void BM_FromNgc20(benchmark::State& state) {
  const std::string offer = ngcOffer(20);
  for (auto _ : state) benchmark::DoNotOptimize(fromNgc(offer));
}
BENCHMARK(BM_FromNgc20);

void BM_ParseSdp20(benchmark::State& state) {
  // Converted before the timing, so only the parse is measured, on the same 20 sections that
  // BM_FromNgc20 reads.
  const std::string sdp = fromNgc(ngcOffer(20));
  for (auto _ : state) benchmark::DoNotOptimize(parseSdpMedia(sdp));
}
BENCHMARK(BM_ParseSdp20);

void figures() {
  Teams teams({});
  TeamsProbe::slots(teams, kSlots);
  auto demux = std::make_shared<Teams::Demux>(&teams);
  const auto packets = traffic();
  std::vector<std::uint32_t> ssrcs;
  for (int i = 0; i < kSlots; ++i) ssrcs.push_back(1000 + 2 * std::uint32_t(i));
  std::int64_t now = 0;
  // Collects a result from every timed call and is printed at the end, so the compiler cannot drop
  // the work as unused.
  double sink = 0;
  const double demuxMs =
      bench::medianMs(31, [&](int) { sink += demuxSecond(*demux, packets, now); });
  const double headerMs = bench::medianMs(31, [&](int) { sink += headerSecond(packets, ssrcs); });
  const std::string offer = ngcOffer(20);
  const std::string sdp = fromNgc(offer);
  const double ngcMs = bench::medianMs(101, [&](int) { sink += double(fromNgc(offer).size()); });
  const double sdpMs =
      bench::medianMs(101, [&](int) { sink += double(parseSdpMedia(sdp).size()); });
  std::printf(
      "demux, 8 slots, 3000 packets: %.3f ms; header loop: %.3f ms; ratio %.2f (target <= 2)\n",
      demuxMs, headerMs, demuxMs / headerMs);
  std::printf("fromNgc, 20 sections: %.4f ms; plain SDP parse: %.4f ms; ratio %.2f (target <= 2)\n",
              ngcMs, sdpMs, ngcMs / sdpMs);
  std::printf("(checksum %.0f)\n", sink);
}

}  // namespace
}  // namespace brv::teams

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Runs before the benchmark flags are read: a filter does not affect these figures, and they are
  // printed even when an unknown argument then ends the program with 1.
  brv::teams::figures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
