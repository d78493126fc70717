// What the Jitsi client's signalling spends per stanza: reading a received
// stanza of the size a conference focus sends (session-initiate, presence),
// turning the offer into SDP, building the session-accept, and the refusal
// of a 10,000-deep stanza (it must stop early, not walk all of it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include "meetings/jitsi/jingle.h"
#include "meetings/jitsi/xml.h"

namespace brv::jitsi {
namespace {

QByteArray offerStanza() {
  // The tests' offer, beside a build folder inside the checkout.
  QFile f(QCoreApplication::applicationDirPath() +
          QStringLiteral("/../../tests/meetings/jitsi/offer.xml"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return "<iq xmlns='jabber:client' type='set' id='j1' from='room@conference.m.org/focus'>" +
         f.readAll().trimmed() + "</iq>";
}

void BM_ParseOfferStanza(benchmark::State& state) {
  const QByteArray text = offerStanza();
  for (auto _ : state) {
    Xml x;
    benchmark::DoNotOptimize(Xml::parse(text, x));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseOfferStanza);

void BM_PresenceStanza(benchmark::State& state) {
  const QByteArray text =
      "<presence xmlns='jabber:client' from='room@conference.m.org/abcd1234'><x "
      "xmlns='http://jabber.org/protocol/muc'/>"
      "<nick "
      "xmlns='http://jabber.org/protocol/nick'>Anna</"
      "nick><SourceInfo>{\"abcd1234-a0\":{\"muted\":false},"
      "\"abcd1234-v0\":{\"muted\":true}}</SourceInfo></presence>";
  for (auto _ : state) {
    Xml x;
    benchmark::DoNotOptimize(Xml::parse(text, x));
  }
}
BENCHMARK(BM_PresenceStanza);

void BM_OfferToSdp(benchmark::State& state) {
  Xml iq;
  Xml::parse(offerStanza(), iq);
  const Xml& jingle = iq.children.front();
  for (auto _ : state) {
    auto contents = parseOffer(jingle);
    benchmark::DoNotOptimize(offerSdp(*contents));
  }
}
BENCHMARK(BM_OfferToSdp);

void BM_SessionAccept(benchmark::State& state) {
  Xml iq;
  Xml::parse(offerStanza(), iq);
  const auto contents = parseOffer(iq.children.front());
  const AcceptParams p{"room@conference.m.org/focus", "me@m.org/r1", "s1", "0a1b2c3d", 1111, 2222};
  const AnswerCredentials a{"uf", "pw", "AA:BB"};
  for (auto _ : state) benchmark::DoNotOptimize(acceptStanza(*contents, p, a).str());
}
BENCHMARK(BM_SessionAccept);

void BM_RefuseDeepStanza(benchmark::State& state) {
  QByteArray deep;
  for (int i = 0; i < 10000; ++i) deep += "<d>";
  for (int i = 0; i < 10000; ++i) deep += "</d>";
  for (auto _ : state) {
    Xml x;
    benchmark::DoNotOptimize(Xml::parseMessage(deep, x));
  }
}
BENCHMARK(BM_RefuseDeepStanza);

}  // namespace
}  // namespace brv::jitsi

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
