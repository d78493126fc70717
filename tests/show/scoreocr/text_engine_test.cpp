// Text recognition through tesseract: the engine's description, language
// choice, reading order and recognition of painted text.
#include <gtest/gtest.h>

#include <dirent.h>

#include <random>
#include <thread>

#include <QScopeGuard>
#include <QTemporaryDir>

#include "ocr_pictures.h"
#include "show/scoreocr/text_engine.h"
#include "show/scoreocr/text_pictures.h"
#include "test_support.h"

using namespace brv::ocr;
using brv::test::ScopedEnv;

namespace {

// Checks that `less` is a strict weak order on the items.
template <typename Less>
void expectStrictWeakOrder(std::size_t n, Less less, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> pick(0, n - 1);
  for (int i = 0; i < 20000; ++i) {
    const std::size_t a = pick(random), b = pick(random), c = pick(random);
    ASSERT_FALSE(less(a, a));
    ASSERT_FALSE(less(a, b) && less(b, a));
    if (less(a, b) && less(b, c)) {
      ASSERT_TRUE(less(a, c));
    }
    const bool abEqual = !less(a, b) && !less(b, a), bcEqual = !less(b, c) && !less(c, b);
    if (abEqual && bcEqual) {
      ASSERT_TRUE(!less(a, c) && !less(c, a));
    }
  }
}

}  // namespace

TEST(OcrTextEngine, DescriptionsOfInstalledData) {
  const TextEngineInfo both = describeEngine({"eng", "osd", "rus"});
  EXPECT_TRUE(both.available);
  EXPECT_TRUE(both.russian);
  EXPECT_EQ(both.note, "");
  EXPECT_EQ(both.engine, "Tesseract");
  const TextEngineInfo latin = describeEngine({"eng", "osd"});
  EXPECT_TRUE(latin.available);
  EXPECT_FALSE(latin.russian);
  EXPECT_EQ(
      latin.note,
      "Russian text needs the tesseract-ocr-rus package: Latin text is read, Cyrillic is not.");
  for (const std::vector<std::string>& none :
       {std::vector<std::string>{}, std::vector<std::string>{"osd"}}) {
    const TextEngineInfo info = describeEngine(none);
    EXPECT_FALSE(info.available);
    EXPECT_EQ(
        info.note,
        "No text recognition data is installed (tesseract-ocr-eng): text regions cannot be read; "
        "digit regions work.");
  }
  // The install script adds English and Russian.
  const std::vector<std::string>& installed = textEngineInfo().languages;
  for (const char* language : {"eng", "rus"})
    EXPECT_NE(std::find(installed.begin(), installed.end(), language), installed.end()) << language;
  EXPECT_TRUE(textEngineInfo().russian);
}

TEST(OcrTextEngine, LanguagesAskedFor) {
  const std::vector<std::string> both{"eng", "rus"}, english{"eng"};
  EXPECT_EQ(tesseractLanguages("Auto", both), "rus+eng");
  EXPECT_EQ(tesseractLanguages("Russian", both), "rus");
  EXPECT_EQ(tesseractLanguages("English", both), "eng");
  EXPECT_EQ(tesseractLanguages("Russian", english), "eng");
  EXPECT_EQ(tesseractLanguages("Auto", {}), "eng");
}

TEST(OcrTextEngine, ReadingOrder) {
  // Two lines, the lower one given first; two words on one line.
  const std::vector<TextBox> lines{{10, 60, 50, 20}, {10, 10, 50, 20}, {80, 14, 40, 20}};
  EXPECT_EQ(readingOrder(lines), (std::vector<std::size_t>{1, 2, 0}));
  // Centres within half the smaller height: one line, whatever the heights.
  EXPECT_EQ(readingOrder({{100, 0, 10, 40}, {0, 15, 10, 10}}), (std::vector<std::size_t>{1, 0}));

  // Ten thousand random boxes: the ranks form a strict weak order and a
  // sort by them is a valid sort.
  std::mt19937 random(99);
  std::uniform_real_distribution<double> pos(0, 1000), size(2, 60);
  std::vector<TextBox> boxes(10000);
  for (TextBox& b : boxes) b = {pos(random), pos(random), size(random), size(random)};
  const std::vector<std::size_t> order = readingOrder(boxes);
  ASSERT_EQ(order.size(), boxes.size());
  std::vector<std::size_t> rank(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  const auto less = [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; };
  expectStrictWeakOrder(boxes.size(), less, random);
  std::vector<std::size_t> sorted(boxes.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  std::sort(sorted.begin(), sorted.end(), less);
  EXPECT_EQ(sorted, order);

  // The pairwise rule "higher first unless within half the smaller height,
  // then left first" is not transitive: A < B, B < C and C < A.
  const TextBox a{50, 0, 10, 40}, b{60, -10, 10, 40}, c{0, 17, 10, 4};
  const auto pairwise = [](const TextBox& p, const TextBox& q) {
    const double yp = p.y + p.height / 2, yq = q.y + q.height / 2;
    if (std::fabs(yp - yq) > std::min(p.height, q.height) / 2) return yp < yq;
    return p.x < q.x;
  };
  EXPECT_TRUE(pairwise(a, b) && pairwise(b, c) && pairwise(c, a));
  // Grouped into lines first, the same three have one order: B alone on
  // the upper line, then C and A, whose centres lie within half of C's height.
  EXPECT_EQ(readingOrder({a, b, c}), (std::vector<std::size_t>{1, 2, 0}));
}

TEST(OcrTextEngine, RecognisesPaintedText) {
  const TextReading empty = recogniseText(Bgra{}, {"Auto"});
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.confidence, -1);
  EXPECT_EQ(empty.error, "");

  QImage white(200, 80, QImage::Format_ARGB32_Premultiplied);
  white.fill(Qt::white);
  const TextReading nothing = recogniseText(toBgra(white), {"English"});
  EXPECT_EQ(nothing.text, "");
  EXPECT_EQ(nothing.confidence, 0);
  EXPECT_EQ(nothing.error, "");

  const QImage home = brv::ocr::test::printedText("HOME 3", "DejaVu Sans", 48, true);
  const TextReading read = recogniseText(toBgra(home), {"English"});
  EXPECT_EQ(read.text, "HOME 3");
  EXPECT_GT(read.confidence, 0.5);
  EXPECT_LE(read.confidence, 1.0);

  const QImage two = [] {
    QImage image(260, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(20, 60, "HOME");
    p.drawText(20, 130, "AWAY");
    return image;
  }();
  EXPECT_EQ(recogniseText(toBgra(two), {"English"}).text, "HOME AWAY");
  EXPECT_EQ(recogniseText(toBgra(brv::ocr::test::printedText(QString::fromUtf8("ДИНАМО"),
                                                             "DejaVu Sans", 48, true)),
                          {"Russian"})
                .text,
            "ДИНАМО");
}

namespace {

int processThreads() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++n;
    closedir(tasks);
  }
  return n;
}

}  // namespace

// Tesseract's parallel teams, left to themselves, start threads that spin
// while they wait and keep running after the reading: beside a show's busy
// cores a reading then takes minutes. A reader thread's recognition keeps to
// that thread, so none are left behind, on a new thread as on this one.
TEST(OcrTextEngine, RecognitionStartsNoThreads) {
  const Bgra home = toBgra(brv::ocr::test::printedText("HOME 3", "DejaVu Sans", 48, true));
  ASSERT_TRUE(textEngineInfo().available);
  const int before = processThreads();
  std::string onWorker;
  std::thread worker([&] { onWorker = recogniseText(home, {"English"}).text; });
  worker.join();
  EXPECT_EQ(onWorker, "HOME 3");
  EXPECT_EQ(processThreads(), before);
  EXPECT_EQ(recogniseText(home, {"English"}).text, "HOME 3");
  EXPECT_EQ(processThreads(), before);
}

TEST(OcrTextEngine, EmptyDataFolder) {
  // The engine is probed once per process: it probes this folder after the reset.
  QTemporaryDir empty;
  const ScopedEnv data("TESSDATA_PREFIX", empty.path().toUtf8() + "/");
  resetTextEngineForTests();
  const auto restore = qScopeGuard(&resetTextEngineForTests);
  const TextEngineInfo& info = textEngineInfo();
  EXPECT_FALSE(info.available);
  EXPECT_TRUE(info.languages.empty());
  EXPECT_EQ(info.note.rfind("No text recognition data is installed", 0), 0u);
  const TextReading r = recogniseText(
      toBgra(brv::ocr::test::printedText("HOME", "DejaVu Sans", 48, true)), {"English"});
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.confidence, -1);
  EXPECT_FALSE(r.error.empty());
}
