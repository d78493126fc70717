// The presentation source on decks written by the tests, in virtual time:
// a PDF deck's pages, navigation, wrapping and the fade between slides; the
// error card of a PDF that does not open; slide information read from a
// PowerPoint package; converters driven through a fake LibreOffice.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include "app/paths.h"
#include "app/store.h"
#include "deck_fixture.h"
#include "engine/engine_test_support.h"
#include "path_flipper.h"
#include "sources/base/frame_pixels.h"
#include "sources/presentation/deck_files.h"
#include "sources/presentation/pptx/pptx_render.h"
#include "sources/presentation/presentation_source.h"
#include "sources/presentation/slide_info.h"
#include "sources/presentation/slide_loader.h"
#include "sources/presentation/tool_runner.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::presentation {
namespace {

InputState deckInput(const QString& path, nlohmann::json params = nlohmann::json::object()) {
  InputState in;
  in.key = "deck";
  in.type = "PDF";
  in.source.path = path.toStdString();
  in.source.params = std::move(params);
  return in;
}

std::array<int, 4> centre(Source& source) {
  const auto frame = source.feed->current();
  if (!frame) return {-1, -1, -1, -1};
  return samplePixel(*frame, frame->width / 2, frame->height / 2).value_or(std::array<int, 4>{-1, -1, -1, -1});
}

// Updates at t until the source has loaded (or 30 s pass).
void waitLoaded(PresentationSource& source, const InputState& in, double t = 1000) {
  test::waitFor([&] {
    source.update(t, in);
    return source.itemCount() > 0;
  }, 30000);
}

TEST(PresentationSource, PdfPagesNavigationWrapAndFade) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("deck.pdf");
  ASSERT_TRUE(test::writePdf(pdf, {Qt::red, Qt::green, Qt::blue}));
  const InputState in = deckInput(pdf, {{"slideEffect", "Fade"}, {"slideEffectMs", 1000}});
  PresentationSource source(in);
  std::vector<SourceInfo> infos;
  source.onInfo = [&](const SourceInfo& i) { infos.push_back(i); };
  source.start();
  EXPECT_NE(centre(source)[0], -1);  // the loading card
  waitLoaded(source, in);
  ASSERT_EQ(source.itemCount(), 3);
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back().width, 1920);
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_EQ(source.slides().document, pdf);
  const auto red = centre(source);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 50);

  // Fade from red to green: halfway both mix; at the end green.
  source.selectIndex(1);
  source.update(2000, in);
  source.update(2500, in);
  const auto mid = centre(source);
  EXPECT_NEAR(mid[0], 128, 30);
  EXPECT_NEAR(mid[1], 128, 30);
  source.update(3100, in);
  EXPECT_GT(centre(source)[1], 200);

  // An index below zero wraps to the last slide.
  const InputState cut = deckInput(pdf, {{"slideEffect", "Cut"}});
  source.selectIndex(-1);
  source.update(4000, cut);
  EXPECT_GT(centre(source)[2], 200);
  EXPECT_EQ(PresentationSource::wrapIndex(-4, 3), 2);
  EXPECT_EQ(PresentationSource::wrapIndex(7, 3), 1);
}

TEST(PresentationSource, AutoAdvanceAndABrokenPdfShowsAnErrorCard) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("deck.pdf");
  ASSERT_TRUE(test::writePdf(pdf, {Qt::red, Qt::green}));
  const InputState in = deckInput(pdf, {{"slideSeconds", 2}, {"slideEffect", "Cut"}});
  PresentationSource source(in);
  std::vector<int> indexes;
  source.onIndex = [&](int i) { indexes.push_back(i); };
  source.start();
  waitLoaded(source, in, 1000);
  source.update(2500, in);
  EXPECT_TRUE(indexes.empty());
  source.update(3000, in);
  EXPECT_EQ(indexes, std::vector<int>{1});
  source.pause();
  source.update(9000, in);
  EXPECT_EQ(indexes.size(), 1u);

  const QString broken = dir.filePath("broken.pdf");
  test::writeFile(broken, "%PDF-1.4 nothing here");
  const InputState bad = deckInput(broken);
  PresentationSource failing(bad);
  std::optional<std::string> error;
  failing.onInfo = [&](const SourceInfo& i) {
    if (i.error) error = i.error;
  };
  failing.start();
  ASSERT_TRUE(test::waitFor([&] {
    failing.update(1000, bad);
    return error.has_value();
  }, 30000));
  EXPECT_EQ(*error, "The PDF cannot be opened");
  EXPECT_EQ(failing.itemCount(), 0);
}

// Gives the file a modification time of its own, so that a rewrite within
// the same instant still reads as a change.
void stampFile(const QString& path, qint64 secs) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

// Frames every 100 ms of virtual time from `t` until the centre shows what
// `shows` wants; every picture on the way must pass `meanwhile`.
bool updateUntil(PresentationSource& source, const InputState& in, double& t,
                 const std::function<bool(const std::array<int, 4>&)>& shows,
                 const std::function<void(const std::array<int, 4>&)>& meanwhile) {
  return test::waitFor(
      [&] {
        t += 100;
        source.update(t, in);
        const auto now = centre(source);
        if (shows(now)) return true;
        meanwhile(now);
        return false;
      },
      30000);
}

TEST(PresentationSource, ADeckSavedAgainComesOnAirOnTheSameSlide) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("deck.pdf");
  ASSERT_TRUE(test::writePdf(pdf, {Qt::blue, Qt::green}));
  stampFile(pdf, 1700000000);
  InputState in = deckInput(pdf, {{"slideEffect", "Fade"}, {"slideEffectMs", 1000}});
  in.selectedIndex = 1;
  PresentationSource source(in);
  std::vector<SourceInfo> infos;
  source.onInfo = [&](const SourceInfo& i) { infos.push_back(i); };
  source.start();
  waitLoaded(source, in);
  double t = 1000;
  source.update(t, in);
  ASSERT_GT(centre(source)[1], 200);
  ASSERT_LT(centre(source)[0], 50);

  // Saved again with other pages: the second page of the new deck comes
  // straight on air (a cut, not the slide effect), and until it does the
  // old page stays, never the loading card.
  ASSERT_TRUE(test::writePdf(pdf, {Qt::red, Qt::yellow}));
  stampFile(pdf, 1700000100);
  const auto isYellow = [](const std::array<int, 4>& p) {
    return p[0] > 200 && p[1] > 200 && p[2] < 50;
  };
  ASSERT_TRUE(updateUntil(source, in, t, isYellow, [](const std::array<int, 4>& p) {
    EXPECT_TRUE(p[0] < 50 && p[1] > 200)
        << "neither the old page nor the new one: " << p[0] << "," << p[1] << "," << p[2];
  })) << "the deck saved again never came on air";
  EXPECT_EQ(source.itemCount(), 2);
  EXPECT_EQ(source.currentSlide(), 1);
  EXPECT_TRUE(infos.back().clearError);

  // A save that leaves a broken file keeps the deck on air.
  test::WarningCapture warnings;
  test::writeFile(pdf, "%PDF-1.4 nothing here");
  stampFile(pdf, 1700000200);
  ASSERT_TRUE(test::waitFor(
      [&] {
        source.update(t += 100, in);
        return warnings.warnings().join("\n").contains("changed on disk");
      },
      30000));
  EXPECT_TRUE(warnings.warnings().join("\n").contains("The PDF cannot be opened"));
  source.update(t += 100, in);
  EXPECT_TRUE(isYellow(centre(source)));
  EXPECT_EQ(source.itemCount(), 2);
  EXPECT_FALSE(infos.back().error);
}

TEST(PresentationSource, ADeckThatWasMissingComesOnAirWhenItIsWritten) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("later.pdf");
  const InputState in = deckInput(pdf);
  PresentationSource source(in);
  std::optional<std::string> error;
  bool cleared = false;
  source.onInfo = [&](const SourceInfo& i) {
    if (i.error) error = i.error;
    cleared = cleared || i.clearError;
  };
  source.start();
  double t = 1000;
  ASSERT_TRUE(test::waitFor(
      [&] {
        source.update(t += 100, in);
        return error.has_value();
      },
      30000));
  EXPECT_EQ(*error, "File not found");

  ASSERT_TRUE(test::writePdf(pdf, {Qt::red}));
  ASSERT_TRUE(updateUntil(
      source, in, t, [](const std::array<int, 4>& p) { return p[0] > 200 && p[1] < 50; },
      [](const std::array<int, 4>&) {}));
  EXPECT_EQ(source.itemCount(), 1);
  EXPECT_TRUE(cleared);
}

// A deck changed on disk is converted into a folder of its own: the folder
// of the version before goes as soon as the new one is on air, while the
// input still shows the deck, not when the show is loaded again.
TEST(PresentationSource, AChangedDecksOldCacheFolderGoesOnceTheNewOneIsOnAir) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("talk.pptx");
  const auto write = [&](const char* colour, qint64 secs) {
    test::DeckRecipe recipe;
    recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, colour))};
    ASSERT_TRUE(test::writeDeck(deck, recipe));
    stampFile(deck, secs);
  };
  write("FF0000", 1700000000);
  const QString first = cacheFolderFor(deck, cacheRoot());
  const InputState in = deckInput(deck, {{"slideEffect", "Cut"}});
  PresentationSource source(in);
  source.start();
  waitLoaded(source, in);
  double t = 1000;
  source.update(t, in);
  ASSERT_GT(centre(source)[0], 200);
  ASSERT_TRUE(QFileInfo(first).isDir());

  write("00FF00", 1700000100);
  const QString second = cacheFolderFor(deck, cacheRoot());
  ASSERT_NE(first, second);
  ASSERT_TRUE(updateUntil(
      source, in, t, [](const std::array<int, 4>& p) { return p[1] > 200 && p[0] < 50; },
      [](const std::array<int, 4>&) {}))
      << "the deck saved again never came on air";
  EXPECT_TRUE(QFileInfo(second).isDir());
  EXPECT_FALSE(QFileInfo::exists(first)) << "the version before stays in the cache";
}

TEST(SlideInfo, NotesHiddenSlidesAndVideos) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("deck.pptx");
  test::writeFile(dir.filePath("clip.mp4"), "not really a video");
  const std::string notes =
      std::string("<p:notes xmlns:p=\"") + test::kPml + "\" xmlns:a=\"" + test::kDml +
      "\"><p:cSld><p:spTree>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"sldNum\"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>7</a:t></a:r></a:p></p:txBody></p:sp>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:txBody>"
      "<a:p><a:r><a:t>First</a:t></a:r><a:br/><a:r><a:t>line</a:t></a:r></a:p><a:p/><a:p><a:r><a:t>Third</a:t></a:r></a:p>"
      "<a:p><a:r><a:t>  </a:t></a:r></a:p><a:p/></p:txBody></p:sp></p:spTree></p:cSld></p:notes>";
  const auto video = [](int id, const char* rel) {
    return std::string("<p:pic><p:nvPicPr><p:cNvPr id=\"") + std::to_string(id) +
           "\" name=\"v\"/><p:cNvPicPr/><p:nvPr><a:videoFile r:link=\"" + rel +
           "\"/></p:nvPr></p:nvPicPr><p:spPr><a:xfrm><a:off x=\"1219200\" y=\"685800\"/>"
           "<a:ext cx=\"6096000\" cy=\"3429000\"/></a:xfrm></p:spPr></p:pic>";
  };
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(video(4, "rId2") + video(5, "rId3") + video(6, "rId4") + video(7, "rId5"), "",
                                "<p:timing><p:tnLst><p:par><p:cTn><p:childTnLst><p:video><p:cMediaNode><p:cTn repeatCount=\"indefinite\"/>"
                                "<p:tgtEl><p:spTgt spid=\"4\"/></p:tgtEl></p:cMediaNode></p:video></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>"),
                 test::slideXml("", "show=\"0\"")};
  recipe.slideRels[0] = test::rels({{"rId1", "notesSlide", "../notesSlides/notesSlide1.xml"},
                                  {"rId2", "video", "clip.mp4", "External"},
                                  {"rId3", "video", "http://example.org/v.mp4", "External"},
                                  {"rId4", "video", "/etc/passwd", "External"},
                                  {"rId5", "video", "../../x.mp4", "External"}});
  recipe.extra["ppt/notesSlides/notesSlide1.xml"] = notes;
  ASSERT_TRUE(test::writeDeck(deck, recipe));

  const PptxSlideInfo info = readPptxSlideInfo(deck, dir.filePath("media"));
  ASSERT_EQ(info.notes.size(), 2u);
  EXPECT_EQ(info.notes[0], "First\nline\n\nThird");  // blank trailing notes dropped
  EXPECT_EQ(info.hidden, (std::vector<bool>{false, true}));
  ASSERT_EQ(info.videos[0].size(), 1u);  // the web, outside and parent-folder links are left out
  EXPECT_TRUE(info.hasVideos);
  const SlideVideo& v = info.videos[0][0];
  EXPECT_EQ(v.path, QFileInfo(dir.filePath("clip.mp4")).canonicalFilePath());
  EXPECT_NEAR(v.x, 0.1, 1e-9);
  EXPECT_NEAR(v.h, 0.5, 1e-9);
  EXPECT_TRUE(v.loop);

  test::DeckRecipe noSize = recipe;
  noSize.size = "";
  ASSERT_TRUE(test::writeDeck(dir.filePath("nosize.pptx"), noSize));
  EXPECT_TRUE(readPptxSlideInfo(dir.filePath("nosize.pptx"), dir.filePath("m")).notes.empty());
}

QString fakeSoffice(const QString& dir, const QString& body) {
  const QString path = dir + "/soffice";
  test::writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
  ::chmod(path.toLocal8Bit().constData(), 0755);
  return path;
}

// The built-in renderer draws a deck it can draw whole, LibreOffice present
// or not: its colours follow the PowerPoint rules. A deck with a chart goes
// to LibreOffice.
TEST(SlideConversion, TheBuiltInRendererDrawsWhatItCanDrawAndLibreOfficeTheRest) {
  QTemporaryDir dir;
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, "FF0000"))};
  ConvertOptions options;
  options.soffice = fakeSoffice(
      dir.path(),
      "touch " + dir.filePath("ran") +
          "\nwhile [ \"$1\" != --outdir ]; do shift; done\nprintf '%%PDF-1.4' > \"$2/deck.pdf\"");
  const QString root = dir.filePath("cache");
  const QString deck = dir.filePath("deck.pptx");
  ASSERT_TRUE(test::writeDeck(deck, recipe));
  const QString cache = cacheFolderFor(deck, root);
  // A PDF LibreOffice left in the cache before is not what the operator sees.
  QDir().mkpath(cache);
  test::writeFile(cache + "/deck.pdf", "%PDF-1.4");
  SlideSet set = convertPresentation(deck, cache, options);
  EXPECT_EQ(set.error, "");
  EXPECT_EQ(set.origin, "built-in");
  EXPECT_EQ(set.slideDir, cache + "/builtin1");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("ran"))) << "LibreOffice did not run";

  test::DeckRecipe charted = recipe;
  charted.extra["ppt/charts/chart1.xml"] = "<c:chartSpace/>";
  const QString chartDeck = dir.filePath("deck2.pptx");
  ASSERT_TRUE(test::writeDeck(chartDeck, charted));
  options.soffice = fakeSoffice(
      dir.path(),
      "touch " + dir.filePath("ran") +
          "\nwhile [ \"$1\" != --outdir ]; do shift; done\nprintf '%%PDF-1.4' > \"$2/deck2.pdf\"");
  set = convertPresentation(chartDeck, cacheFolderFor(chartDeck, root), options);
  EXPECT_EQ(set.origin, "LibreOffice");
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("ran")));
}

TEST(SlideConversion, LibreOfficeRunsPrivatelyAHungOneIsKilledAndTheRendererFollows) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("talk.pptx");
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, "FF0000"))};
  // A chart: the built-in renderer leaves it out, so LibreOffice draws the deck.
  recipe.extra["ppt/charts/chart1.xml"] = "<c:chartSpace/>";
  ASSERT_TRUE(test::writeDeck(deck, recipe));
  const QString root = dir.filePath("cache");

  // The fake writes its arguments and a PDF into the folder after --outdir.
  ConvertOptions options;
  options.soffice = fakeSoffice(
      dir.path(), "printf '%s\\n' \"$@\" > " + dir.filePath("args.txt") +
                      "\nwhile [ \"$1\" != --outdir ]; do shift; done\nprintf '%%PDF-1.4' > \"$2/talk.pdf\"");
  const QString cache = cacheFolderFor(deck, root);
  SlideSet set = convertPresentation(deck, cache, options);
  EXPECT_EQ(set.error, "");
  EXPECT_EQ(set.origin, "LibreOffice");
  EXPECT_EQ(set.pdfPath, cache + "/talk.pdf");
  const QStringList args = QString::fromUtf8(test::readFile(dir.filePath("args.txt"))).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(args.size(), 8);
  EXPECT_TRUE(args[0].startsWith("-env:UserInstallation=file://"));
  EXPECT_EQ(args.mid(1, 5), (QStringList{"--headless", "--norestore", "--convert-to", "pdf", "--outdir"}));
  EXPECT_FALSE(args[6].startsWith(cache + "/"));  // a private folder, not the cache
  EXPECT_EQ(args[7], QFileInfo(deck).absoluteFilePath());
  // The finished conversion is found again.
  EXPECT_EQ(convertPresentation(deck, cache, options).origin, "cache");

  // A hung converter is killed with its children, nothing is cached, and the
  // built-in renderer draws the deck.
  const QString other = dir.filePath("other.pptx");
  ASSERT_TRUE(test::writeDeck(other, recipe));
  options.soffice = fakeSoffice(dir.path(), "sleep 600 & echo $! > " + dir.filePath("child.pid") + "\nwait");
  options.timeoutMs = 1500;
  const QString otherCache = cacheFolderFor(other, root);
  set = convertPresentation(other, otherCache, options);
  EXPECT_EQ(set.origin, "built-in");
  EXPECT_EQ(set.slideDir, otherCache + "/builtin1");
  EXPECT_FALSE(QFileInfo::exists(otherCache + "/other.pdf"));
  const QString child = QString::fromUtf8(test::readFile(dir.filePath("child.pid"))).trimmed();
  ASSERT_FALSE(child.isEmpty());
  EXPECT_TRUE(test::waitFor([&] { return !QFileInfo::exists("/proc/" + child + "/cmdline") ||
                                         test::readFile("/proc/" + child + "/stat").contains(" Z "); }, 10000));
  EXPECT_TRUE(QDir(root).entryList({"*soffice*"}, QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

  // Without converters, other decks name what they need.
  options.soffice.clear();
  test::writeFile(dir.filePath("old.ppt"), "x");
  EXPECT_TRUE(convertPresentation(dir.filePath("old.ppt"), dir.filePath("c3"), options).error.contains(".ppt file"));
  EXPECT_EQ(convertPresentation(dir.filePath("gone.pptx"), dir.filePath("c4"), options).error, "File not found");

  // A package that would inflate past the caps reaches no converter.
  test::DeckRecipe bomb = recipe;
  bomb.extra["ppt/media/zeros.bin"] = std::string(3 << 20, '\0');
  ASSERT_TRUE(test::writeDeck(dir.filePath("bomb.pptx"), bomb));
  options.soffice = fakeSoffice(dir.path(), "touch " + dir.filePath("ran"));
  options.limits = {1 << 20, 2 << 20};
  set = convertPresentation(dir.filePath("bomb.pptx"), dir.filePath("c5"), options);
  EXPECT_EQ(set.error, kTooLarge);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("ran")));
}

TEST(SlideConversion, NotesFileRecords) {
  QTemporaryDir dir;
  test::writeFile(dir.filePath("notes.txt"), QByteArray("one\x1etwo\x1e\n"));
  EXPECT_EQ(readNotesFile(dir.filePath("notes.txt")), (QList<QString>{"one", "two", ""}));
  EXPECT_TRUE(readNotesFile(dir.filePath("none.txt")).isEmpty());
}

}  // namespace
}  // namespace brv::presentation

namespace brv::presentation {
namespace {

// One blank slide and a chart, which sends the deck to LibreOffice.
bool writeChartedDeck(const QString& path) {
  test::DeckRecipe recipe;
  recipe.slides = {test::slideXml("")};
  recipe.extra["ppt/charts/chart1.xml"] = "<c:chartSpace/>";
  return test::writeDeck(path, recipe);
}

TEST(SlideConversion, QuitKillsARunningConverterAndJoinsItsLoader) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("talk.pptx");
  ASSERT_TRUE(writeChartedDeck(deck));
  ConvertOptions options;
  options.soffice = fakeSoffice(dir.path(), "echo $$ > " + dir.filePath("pid") + "\nsleep 600");
  auto job = std::make_shared<LoadJob>();
  startLoader([job, deck, root = dir.filePath("cache"), options] { loadPresentation(job, deck, root, options); });
  // The file exists before the shell has written its number into it.
  QString pid;
  ASSERT_TRUE(test::waitFor([&] {
    bool number = false;
    pid = QString::fromUtf8(test::readFile(dir.filePath("pid"))).trimmed();
    return pid.toLongLong(&number) > 0 && number;
  }, 30000));
  joinLoaders();  // what the module's shutdown does
  std::lock_guard<std::mutex> lock(job->mutex);
  EXPECT_TRUE(job->done);
  EXPECT_FALSE(job->result.error.isEmpty());  // cancelled, nothing rendered after the converter
  EXPECT_TRUE(test::waitFor([&] { return !QFileInfo::exists("/proc/" + pid + "/cmdline") ||
                                         test::readFile("/proc/" + pid + "/stat").contains(" Z "); }, 10000));
  EXPECT_TRUE(slideFiles(cacheFolderFor(deck, dir.filePath("cache")) + "/builtin1").isEmpty());
  resetToolsCancel();  // later tests of this process convert again
  pptxQuitting = false;
}

// Two loaders of one deck at once (two inputs reloading it) convert it once:
// the second waits for the first and takes its PDF from the cache.
TEST(SlideConversion, TwoLoadsOfOneDeckAtOnceConvertItOnce) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("talk.pptx");
  ASSERT_TRUE(writeChartedDeck(deck));
  ConvertOptions options;
  options.soffice =
      fakeSoffice(dir.path(), "echo run >> " + dir.filePath("runs") +
                                  "\nsleep 2\nwhile [ \"$1\" != --outdir ]; do shift; done\n"
                                  "printf '%%PDF-1.4' > \"$2/talk.pdf\"");
  const QString root = dir.filePath("cache");
  std::vector<std::shared_ptr<LoadJob>> jobs = {std::make_shared<LoadJob>(),
                                                std::make_shared<LoadJob>()};
  for (const auto& job : jobs)
    startLoader([job, deck, root, options] { loadPresentation(job, deck, root, options); });
  for (const auto& job : jobs)
    ASSERT_TRUE(test::waitFor(
        [&] {
          std::lock_guard<std::mutex> lock(job->mutex);
          return job->done;
        },
        60000));
  EXPECT_EQ(test::readFile(dir.filePath("runs")), "run\n");
  QStringList origins;
  for (const auto& job : jobs) {
    std::lock_guard<std::mutex> lock(job->mutex);
    EXPECT_EQ(job->result.error, "");
    EXPECT_EQ(job->result.pdfPath, cacheFolderFor(deck, root) + "/talk.pdf");
    origins << job->result.origin;
  }
  origins.sort();
  EXPECT_EQ(origins, (QStringList{"LibreOffice", "cache"}));
  EXPECT_TRUE(slideFiles(cacheFolderFor(deck, root) + "/builtin1").isEmpty());
}

// A remote caller's deck is the file read: while a local program swaps its
// name (or its folder) between a red deck and a link to a blue one outside
// the remote callers' folders, each load shows red or nothing, whether the
// PDF is drawn itself, a package is drawn by the built-in renderer or
// another deck goes to LibreOffice (here a stand-in that hands back the
// file it was given as the PDF).
TEST(PresentationSource, ARemoteCallersDeckSwappedForALinkNeverShowsWhatTheLinkLeadsTo) {
  QTemporaryDir dir, outside;
  Paths::setDataDirOverride(dir.filePath("data"));
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const QByteArray soffice = qgetenv("BRV_SOFFICE");
  const auto restore = qScopeGuard([&] {
    web = kept;
    qputenv("BRV_SOFFICE", soffice);
    forgetSofficePath();
  });
  const QString decks = dir.filePath("decks");
  QDir().mkpath(decks);
  web.remoteFolders = {decks.toStdString()};
  web.remoteMediaFolders.clear();
  const QString tool = dir.filePath("tool");
  QDir().mkpath(tool);
  qputenv("BRV_SOFFICE", fakeSoffice(tool,
                                     "while [ \"$1\" != --outdir ]; do shift; done\n"
                                     "name=$(basename \"$3\")\ncp \"$3\" \"$2/${name%.*}.pdf\"")
                             .toLocal8Bit());
  forgetSofficePath();

  const auto pdfOf = [&](const QColor& colour) {
    const QString made = dir.filePath("made.pdf");
    EXPECT_TRUE(test::writePdf(made, {colour}));
    return test::readFile(made);
  };
  const auto pptxOf = [&](const char* colour) {
    test::DeckRecipe recipe;
    recipe.slides = {test::slideXml(test::rectShape(2, 0, 0, 12192000, 6858000, colour))};
    const QString made = dir.filePath("made.pptx");
    EXPECT_TRUE(test::writeDeck(made, recipe));
    return test::readFile(made);
  };
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    const char* name;  // the deck's file name
    QByteArray red, blue;
  } cases[] = {
      {"a PDF", Kind::File, "deck.pdf", pdfOf(Qt::red), pdfOf(Qt::blue)},
      {"a PDF's folder", Kind::Folder, "deck.pdf", pdfOf(Qt::red), pdfOf(Qt::blue)},
      {"a package", Kind::File, "deck.pptx", pptxOf("FF0000"), pptxOf("0000FF")},
      {"a deck for LibreOffice", Kind::File, "deck.ppt", pdfOf(Qt::red), pdfOf(Qt::blue)},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString elsewhere = outside.filePath(QString::number(++number));
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(test::writeFile(elsewhere + "/" + c.name, c.blue));
    const QString folder = decks + "/" + QString::number(number);
    QDir().mkpath(folder);
    const QString named = folder + "/" + (c.kind == Kind::File ? c.name : "deck");
    const QString opened = c.kind == Kind::File ? named : named + "/" + c.name;
    InputState in = deckInput(opened);
    setInputOrigin(in.source, CallOrigin::Tcp);
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, named, c.red,
                             c.kind == Kind::File ? elsewhere + "/" + c.name : elsewhere, c.name);
      // Each load reads and draws a deck of its own (the swap makes the
      // file anew, so nothing comes from the cache). One load at a time,
      // with the test polling beside it, would take most of the time limit
      // on a loaded machine: the loads go eight at a time, each with a
      // loader of its own, each judged as it ends, and the test sleeps
      // between looks.
      constexpr int kAtOnce = 8;
      struct Load {
        std::unique_ptr<PresentationSource> source;
        bool failed = false, ended = false;
      };
      for (int i = 0; flip.more(i, 100, 50, inside > 0); i += kAtOnce) {
        std::vector<Load> loads(kAtOnce);
        for (Load& load : loads) {
          load.source = std::make_unique<PresentationSource>(in);
          load.source->onInfo = [&load](const SourceInfo& info) {
            load.failed = load.failed || info.error.has_value();
          };
          load.source->start();
        }
        const auto allEnded = [&] {
          bool all = true;
          for (Load& load : loads) {
            if (load.ended) continue;
            load.source->update(1000, in);
            load.ended = load.failed || load.source->itemCount() > 0;
            if (load.ended && !load.failed) {
              const auto seen = centre(*load.source);
              inside += seen[0] > 200 && seen[2] < 60;
              leaked += seen[2] > 200 && seen[0] < 60;
            }
            all = all && load.ended;
          }
          return all;
        };
        const QDeadlineTimer deadline(30000);
        while (!allEnded()) {
          ASSERT_FALSE(deadline.hasExpired()) << "a load did not end";
          QCoreApplication::processEvents();
          QThread::msleep(1);
        }
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " loads of the deck inside";
    EXPECT_GT(inside, 0);
  }
}

// What reads a remote caller's PDF deck's pages beside the source (the
// slide list's thumbnails) reads the file judged, not what its name leads
// to by then.
TEST(PresentationSource, ARemoteCallersPdfSlidesAreReadFromTheFileJudged) {
  QTemporaryDir dir, outside;
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const auto restore = qScopeGuard([&] { web = kept; });
  web.remoteFolders = {dir.path().toStdString()};
  web.remoteMediaFolders.clear();
  const QString deck = dir.filePath("deck.pdf");
  ASSERT_TRUE(test::writePdf(deck, {Qt::red}));
  ASSERT_TRUE(test::writePdf(outside.filePath("deck.pdf"), {Qt::blue}));
  InputState in = deckInput(deck);
  setInputOrigin(in.source, CallOrigin::Tcp);
  PresentationSource source(in);
  source.start();
  waitLoaded(source, in);
  ASSERT_TRUE(QFile::remove(deck));
  ASSERT_TRUE(QFile::link(outside.filePath("deck.pdf"), deck));
  const brv::SlideSet slides = source.slides();
  EXPECT_EQ(slides.document, deck);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(slides.documentToRead()), QPdfDocument::Error::None);
  const QColor middle = pdf.render(0, QSize(32, 18)).pixelColor(16, 9);
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.blue(), 60);
}

}  // namespace
}  // namespace brv::presentation
