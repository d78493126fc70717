// What writing a take's editing timelines costs: a 2-hour take with 8
// cameras, Master and Bus A recordings and 2,000 program switches, built
// and written as both documents, beside writing the very same elements,
// attributes and texts with the XML stream writer alone and saving them.
// Target: at most twice the plain writing.
// Run by hand: ./build/bench/timeline_export_bench
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>
#include <vector>

#include "app/atomic_file.h"
#include "bench_main.h"
#include "ui/outputs/timeline/take.h"
#include "ui/outputs/timeline/timeline.h"

using namespace brv;
using namespace brv::nle;

namespace {

// A document as the stream of what the writer emitted.
struct Token {
  enum Kind { Start, Attribute, Text, End } kind;
  QString name, value;
};

std::vector<Token> tokensOf(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  QXmlStreamReader reader(&f);
  std::vector<Token> out;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      out.push_back({Token::Start, reader.name().toString(), {}});
      for (const auto& a : reader.attributes()) out.push_back({Token::Attribute, a.name().toString(), a.value().toString()});
    } else if (reader.isCharacters() && !reader.isWhitespace()) {
      out.push_back({Token::Text, {}, reader.text().toString()});
    } else if (reader.isEndElement()) {
      out.push_back({Token::End, {}, {}});
    }
  }
  return out;
}

void writePlain(const std::vector<Token>& tokens, const QString& doctype, const QString& path) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeDTD(doctype);
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::Start: xml.writeStartElement(t.name); break;
      case Token::Attribute: xml.writeAttribute(t.name, t.value); break;
      case Token::Text: xml.writeCharacters(t.value); break;
      case Token::End: xml.writeEndElement(); break;
    }
  }
  xml.writeEndDocument();
  writeFileAtomically(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  Take take;
  take.fps = 29.97;
  take.endMs = 2 * 3600 * 1000.0;
  take.folder = dir.path();
  take.name = "Bench Take";
  for (int c = 1; c <= 8; ++c) {
    const std::string n = std::to_string(c);
    take.files.push_back({"Camera " + n, dir.filePath(QString("Camera %1.mp4").arg(c)).toStdString(), "k" + n, "",
                          false, true, true, 2});
  }
  take.files.push_back({"Master", dir.filePath("Master.wav").toStdString(), "", "Master", false, false, true, 2});
  take.files.push_back({"Bus A", dir.filePath("Bus A.wav").toStdString(), "", "BusA", false, false, true, 2});
  for (int s = 0; s < 2000; ++s) take.switches.push_back({s * 3600.0, "k" + std::to_string(s % 8 + 1)});

  // The recordings do not exist: each is measured (and fails) as in a real
  // export, and takes the take's length.
  QString error;
  const QStringList written = writeTimelines(take, &error);
  if (written.size() != 2) {
    std::fprintf(stderr, "timelines not written: %s\n", qPrintable(error));
    return 1;
  }
  const auto fcpTokens = tokensOf(written[0]);
  const auto premiereTokens = tokensOf(written[1]);
  const int rounds = 15;
  const double exportMs = bench::medianMs(rounds, [&](int) { writeTimelines(take, &error); });
  const double plainMs = bench::medianMs(rounds, [&](int) {
    writePlain(fcpTokens, "<!DOCTYPE fcpxml>", dir.filePath("plain.fcpxml"));
    writePlain(premiereTokens, "<!DOCTYPE xmeml>", dir.filePath("plain.xml"));
  });
  std::printf("timelines of a 2 h take, 8 cameras, 2000 switches: %.2f ms (%zu + %zu XML tokens)\n", exportMs,
              fcpTokens.size(), premiereTokens.size());
  std::printf("the same elements with the XML stream writer alone: %.2f ms; ratio %.2fx (target <= 2x)\n",
              plainMs, exportMs / plainMs);
  return 0;
}
