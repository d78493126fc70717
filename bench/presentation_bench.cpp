// What the presentation inputs cost: the built-in renderer drawing a
// five-slide deck (shapes, text, a table) against LibreOffice converting the
// same deck in the same run (target: the built-in renderer at least 3x
// faster); then the per-frame update of a presentation input showing a still
// slide against a plain publishImage of the same picture (target: at most
// 1.2x).
// Run by hand: ./build/bench/presentation_bench
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <string>

#include "app/bundle/zip_archive.h"
#include "bench_main.h"
#include "sources/presentation/pptx/pptx_render.h"
#include "sources/presentation/presentation_source.h"
#include "sources/presentation/tool_runner.h"
#include "state/input_state.h"

namespace {

const std::string kNs =
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string shape(int id, int x, int y, const char* geometry, const char* colour, const char* text) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\"/><a:ext cx=\"3000000\" cy=\"1800000\"/></a:xfrm><a:prstGeom prst=\"" + geometry +
         "\"/><a:solidFill><a:srgbClr val=\"" + colour +
         "\"><a:lumMod val=\"90000\"/></a:srgbClr></a:solidFill><a:ln w=\"25400\"><a:solidFill>"
         "<a:srgbClr val=\"202020\"/></a:solidFill></a:ln></p:spPr><p:txBody><a:bodyPr anchor=\"ctr\"/>"
         "<a:p><a:pPr algn=\"ctr\"><a:buAutoNum type=\"arabicPeriod\"/></a:pPr><a:r><a:rPr sz=\"2400\" b=\"1\"/>"
         "<a:t>" + text + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

std::string table() {
  std::string rows;
  for (int r = 0; r < 4; ++r) {
    rows += "<a:tr h=\"500000\">";
    for (int c = 0; c < 3; ++c)
      rows += "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>Cell " + std::to_string(r * 3 + c) +
              "</a:t></a:r></a:p></a:txBody><a:tcPr><a:solidFill><a:srgbClr val=\"" +
              std::string(r % 2 ? "DDE3F0" : "B0C4DE") + "\"/></a:solidFill></a:tcPr></a:tc>";
    rows += "</a:tr>";
  }
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"9\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm><a:off x=\"6500000\" y=\"3800000\"/><a:ext cx=\"5000000\" cy=\"2000000\"/>"
         "</p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol w=\"1666000\"/><a:gridCol w=\"1666000\"/>"
         "<a:gridCol w=\"1666000\"/></a:tblGrid>" + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

bool writeDeck(const QString& path, int slides) {
  brv::bundle::ZipWriter zip;
  if (!zip.create(path)) return false;
  std::string list, rels;
  for (int i = 1; i <= slides; ++i) {
    list += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
    rels += "<Relationship Id=\"rId" + std::to_string(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" "
            "Target=\"slides/slide" + std::to_string(i) + ".xml\"/>";
    const std::string tree = shape(2, 500000, 500000, "roundRect", "2E8BC0", "Roadmap") +
                             shape(3, 4500000, 500000, "ellipse", "C62828", "Budget") +
                             shape(4, 8500000, 500000, "parallelogram", "2E8B2E", "Team") + table();
    zip.addDeflated("ppt/slides/slide" + std::to_string(i) + ".xml",
                    "<p:sld " + kNs + "><p:cSld><p:spTree>" + tree + "</p:spTree></p:cSld></p:sld>", 6);
  }
  zip.addDeflated("[Content_Types].xml",
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
                  "</Types>", 6);
  zip.addDeflated("_rels/.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"ppt/presentation.xml\"/></Relationships>", 6);
  zip.addDeflated("ppt/presentation.xml", "<p:presentation " + kNs + "><p:sldIdLst>" + list +
                                              "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/></p:presentation>", 6);
  zip.addDeflated("ppt/_rels/presentation.xml.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                      rels + "</Relationships>", 6);
  return zip.commit();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  const QString deck = dir.filePath("deck.pptx");
  if (!writeDeck(deck, 5)) {
    std::printf("cannot write the deck\n");
    return 1;
  }
  QString error;
  const double builtin = brv::bench::medianMs(5, [&](int i) {
    if (!brv::presentation::renderPptxSlides(deck, dir.filePath(QString("b%1").arg(i)), &error))
      std::printf("render failed: %s\n", qPrintable(error));
  });
  QImage slide(dir.filePath("b0/Slide1.png"));
  const double png = brv::bench::medianMs(5, [&](int i) {
    slide.save(dir.filePath(QString("p%1.png").arg(i)), "PNG", 20);
  });
  std::printf("5 slides, built-in renderer: %.0f ms (median of 5), of which writing one PNG %.0f ms\n",
              builtin, png);
  const QString soffice = brv::presentation::sofficePath();
  if (soffice.isEmpty()) {
    std::printf("LibreOffice: not installed, no comparison\n");
  } else {
    const QString profile = "-env:UserInstallation=file://" + dir.filePath("profile");
    // The first run makes the profile; it is not counted.
    brv::presentation::runTool(soffice, {profile, "--headless", "--convert-to", "pdf", "--outdir",
                                         dir.filePath("warm"), deck}, 180000);
    const double office = brv::bench::medianMs(3, [&](int i) {
      brv::presentation::runTool(soffice, {profile, "--headless", "--convert-to", "pdf", "--outdir",
                                           dir.filePath(QString("lo%1").arg(i)), deck}, 180000);
    });
    const bool made = QFileInfo::exists(dir.filePath("lo0/deck.pdf"));
    std::printf("LibreOffice to PDF: %.0f ms (median of 3%s); built-in %.1fx faster (target >= 3x)\n",
                office, made ? "" : ", no PDF made", office / builtin);
  }

  // A presentation input on a still slide, against publishing its picture.
  const QString pdf = dir.filePath("still.pdf");
  {
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QSizeF(320, 180), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter p(&writer);
    p.fillRect(QRect(0, 0, 320, 180), QColor("#1C4E80"));
  }
  brv::InputState in;
  in.key = "deck";
  in.type = "PDF";
  in.source.path = pdf.toStdString();
  brv::presentation::PresentationSource source(in);
  source.start();
  for (int i = 0; i < 3000 && source.itemCount() == 0; ++i) {
    source.update(1000, in);
    QThread::msleep(10);
  }
  source.update(1001, in);
  const int frames = 2000;
  double t = 2000;
  const double still = brv::bench::medianMs(5, [&](int) {
    for (int f = 0; f < frames; ++f) source.update(t += 16.7, in);
  });
  QImage picture(1920, 1080, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(QColor("#1C4E80"));
  brv::presentation::PresentationSource plain(in);
  const double publish = brv::bench::medianMs(5, [&](int) {
    for (int f = 0; f < frames; ++f) plain.publishImage(picture);
  });
  std::printf("per frame, still slide: update %.4f ms, plain publishImage %.4f ms (%.2fx; target <= 1.2x)\n",
              still / frames, publish / frames, still / publish);
  return 0;
}
