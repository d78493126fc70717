// Reading one region: which reader runs, how often the recogniser is asked
// and in which language (a mock recogniser counts), and pictures and region
// texts that must not upset the reading.
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "ocr_pictures.h"
#include "show/scoreocr/read_file.h"
#include "show/scoreocr/region_reading.h"
#include "show/scoreocr/text_engine.h"
#include "test_support.h"

using namespace brv::ocr;
using brv::ocr::test::printedText;
using brv::test::ScopedEnv;

namespace {

// Answers the scripted texts in turn (then empty ones) and counts the calls.
struct MockRecogniser {
  std::vector<std::string> answers;
  std::string error;
  std::vector<std::string> languages;

  MockRecogniser() {
    setRecogniser([this](const Bgra&, const TextOptions& o) {
      languages.push_back(o.language);
      TextReading r;
      r.error = error;
      r.confidence = error.empty() ? 0.9 : -1;
      if (error.empty() && languages.size() <= answers.size())
        r.text = answers[languages.size() - 1];
      return r;
    });
  }
  ~MockRecogniser() { setRecogniser(nullptr); }
  std::size_t calls() const { return languages.size(); }
};

OcrRegion whole(const char* kind, const char* language = "Auto") {
  OcrRegion r;
  r.x = r.y = 0;
  r.w = r.h = 1;
  r.kind = kind;
  r.language = language;
  return r;
}

QImage letter(const char* text) { return printedText(text, "DejaVu Sans", 60, true); }

}  // namespace

TEST(OcrRegionReading, NumbersTheFigureLibraryReadsNeedNoRecognition) {
  MockRecogniser mock;
  const RegionReading r = readRegionNow(letter("12"), whole("Number"));
  EXPECT_EQ(r.raw, "12");
  EXPECT_GT(r.confidence, 0.5);
  EXPECT_EQ(mock.calls(), 0u);
  EXPECT_FALSE(r.picture.isNull());
}

TEST(OcrRegionReading, NumberFallbacksAndTheirLanguages) {
  {
    // One letter: strict and lenient figure readings fail; the strip, the
    // main pass and the three-copies pass ask the recogniser.
    MockRecogniser mock;
    mock.answers = {"", "", "A777"};
    const RegionReading r = readRegionNow(letter("W"), whole("Number"));
    EXPECT_EQ(r.raw, "7");
    EXPECT_EQ(mock.calls(), 3u);
    EXPECT_EQ(mock.languages, (std::vector<std::string>(3, "English")));
  }
  {
    MockRecogniser mock;
    mock.answers = {"", "", "A778"};
    EXPECT_EQ(readRegionNow(letter("W"), whole("Number", "Russian")).raw, "");
    EXPECT_EQ(mock.languages, (std::vector<std::string>(3, "Russian")));
  }
  {
    // Two letters: the respaced passes run too; never more than five calls.
    MockRecogniser mock;
    const RegionReading r = readRegionNow(letter("WK"), whole("Number"));
    EXPECT_EQ(r.raw, "");
    EXPECT_EQ(r.error, "");
    EXPECT_GE(mock.calls(), 3u);
    EXPECT_LE(mock.calls(), 5u);
  }
  {
    // The strip's reading of a single figure is taken at once.
    MockRecogniser mock;
    mock.answers = {"A0"};
    EXPECT_EQ(readRegionNow(letter("W"), whole("Number")).raw, "0");
    EXPECT_EQ(mock.calls(), 1u);
  }
}

TEST(OcrRegionReading, TextRegions) {
  {
    MockRecogniser mock;
    mock.answers = {" G\u041EAL\t"};  // a Cyrillic O between Latin G and L
    const RegionReading r = readRegionNow(letter("GOAL"), whole("Text"));
    EXPECT_EQ(r.raw, "GOAL");
    EXPECT_EQ(mock.languages, (std::vector<std::string>{"Auto"}));
    EXPECT_FALSE(r.light);
  }
  {
    // A failing recogniser: its message, and no figure-library fallback.
    MockRecogniser mock;
    mock.error = "Text recognition failed";
    const RegionReading r = readRegionNow(letter("42"), whole("Text"));
    EXPECT_EQ(r.raw, "");
    EXPECT_EQ(r.error, "Text recognition failed");
    EXPECT_EQ(r.confidence, -1);
    EXPECT_EQ(mock.calls(), 1u);
  }
  {
    // Nothing recognised: the lenient figure reading of a text region.
    MockRecogniser mock;
    EXPECT_EQ(readRegionNow(letter("42"), whole("Text")).raw, "42");
  }
  {
    // A blank prepared line costs no call.
    MockRecogniser mock;
    QImage flat(120, 40, QImage::Format_RGB32);
    flat.fill(QColor(50, 60, 70));
    const RegionReading r = readRegionNow(flat, whole("Text"));
    EXPECT_TRUE(r.blank);
    EXPECT_EQ(r.confidence, 1.0);
    EXPECT_FALSE(r.picture.isNull());
    EXPECT_EQ(mock.calls(), 0u);
  }
}

TEST(OcrRegionReading, FiguresOnlySwitch) {
  // The switch is read once per process, at the first reading.
  const ScopedEnv figures("BRV_OCR_FIGS_ONLY", "1");
  resetFiguresOnlyForTests();
  const auto restore = qScopeGuard(&resetFiguresOnlyForTests);
  MockRecogniser mock;
  EXPECT_EQ(readRegionNow(letter("W"), whole("Number")).raw, "");
  EXPECT_EQ(readRegionNow(letter("37"), whole("Number")).raw, "37");
  EXPECT_EQ(mock.calls(), 0u);
  readRegionNow(letter("HOME"), whole("Text"));
  EXPECT_EQ(mock.calls(), 1u);
}

TEST(OcrRegionReading, DigitRegions) {
  const QImage lcd = brv::ocr::test::segmentDisplay("45", brv::ocr::test::Face::Lcd);
  OcrRegion region = whole("Digits");
  region.polarity = "Dark";
  const RegionReading r = readRegionNow(lcd, region);
  EXPECT_EQ(r.raw, "45");
  EXPECT_EQ(r.picture.size(), lcd.size());
  EXPECT_EQ(r.segmentPicture.height(), 96);
  EXPECT_EQ(r.segmentPicture.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(r.cells.size(), 2u);
  EXPECT_DOUBLE_EQ(r.scale, 96.0 / lcd.height());
  EXPECT_GT(r.margin, 0);
  region.polarity = "Light";  // read as light characters: no sure digit
  EXPECT_NE(readRegionNow(lcd, region).raw, "45");
  region.polarity = "Auto";  // the light face at the edge: dark digits
  EXPECT_EQ(readRegionNow(lcd, region).raw, "45");
  QImage off(200, 80, QImage::Format_RGB32);
  off.fill(QColor(10, 10, 10));
  const RegionReading blank = readRegionNow(off, whole("Digits"));
  EXPECT_TRUE(blank.blank);
  EXPECT_EQ(blank.confidence, 1.0);
  EXPECT_EQ(blank.threshold, 255);
  EXPECT_TRUE(publishable(whole("Digits"), blank)) << "a dark display is an empty value";
  // Ink that reads as no character (a lamp beside the digits' place) is a
  // display that could not be read, not an empty one.
  QImage lamp = off;
  QPainter(&lamp).fillRect(QRect(92, 32, 16, 16), QColor(240, 240, 240));
  const RegionReading unread = readRegionNow(lamp, whole("Digits"));
  EXPECT_EQ(unread.raw, "");
  EXPECT_FALSE(unread.blank);
  EXPECT_FALSE(publishable(whole("Digits"), unread));
}

TEST(OcrRegionReading, PicturesTooSmallTooBigOrMissing) {
  const RegionReading thin = readRegion(QImage(1, 40, QImage::Format_RGB32), whole("Digits"));
  EXPECT_EQ(thin.error, "The region is outside the picture");
  EXPECT_EQ(thin.confidence, -1);
  EXPECT_GT(thin.readAt, 0);
  EXPECT_EQ(readRegion(QImage(2, 2, QImage::Format_RGB32), whole("Text")).error, "");
  QImage wide(16385, 3, QImage::Format_RGB32);
  wide.fill(Qt::white);
  EXPECT_TRUE(readRegion(wide, whole("Digits")).blank);
  const RegionReading none = readRegionNow(QImage(), whole("Digits"));
  EXPECT_EQ(none.error, "No picture");
  EXPECT_EQ(none.confidence, -1);
}

TEST(OcrRegionReading, Plausibility) {
  const OcrRegion digits = whole("Digits"), text = whole("Text");
  EXPECT_TRUE(plausibleReading(digits, "12:34"));
  EXPECT_TRUE(plausibleReading(digits, "--"));
  EXPECT_FALSE(plausibleReading(digits, "::"));
  EXPECT_FALSE(plausibleReading(digits, "12a"));
  EXPECT_FALSE(plausibleReading(digits, " \t"));
  EXPECT_TRUE(plausibleReading(text, "«ДИНАМО» (2)"));
  EXPECT_TRUE(plausibleReading(text, "HOME#"));  // one odd character in five
  EXPECT_FALSE(plausibleReading(text, "#@~x"));
}

TEST(OcrRegionReading, StoredRegionsTakeTheirPolarityFromTheOlderFlag) {
  EXPECT_EQ(regionFromJson(nlohmann::json::parse(R"({"invert":true})")).polarity, "Dark");
  EXPECT_EQ(regionFromJson(nlohmann::json::parse(R"({"invert":false})")).polarity, "Auto");
  EXPECT_EQ(regionFromJson(nlohmann::json::parse(R"({"invert":true,"polarity":"Light"})")).polarity,
            "Light");
  const OcrRegion odd =
      regionFromJson(nlohmann::json::parse(R"({"x":"left","digits":2.7,"kind":5})"));
  EXPECT_EQ(odd.x, 0.4);
  EXPECT_EQ(odd.digits, 2);
  EXPECT_EQ(odd.kind, "Digits");
  EXPECT_EQ(kindLabel("digits"), "Text");
  EXPECT_EQ(kindLabel("Number"), "Number (printed figures)");
}

namespace {

std::uint32_t crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char b : bytes) {
    crc ^= static_cast<std::uint8_t>(b);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray be32(std::uint32_t v) {
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (24 - 8 * i));
  return b;
}

// A PNG that claims 20000 x 20000 pixels and carries none.
QByteArray hugePngHeader() {
  QByteArray ihdr =
      QByteArray("IHDR") + be32(20000) + be32(20000) + QByteArray("\x08\x02\x00\x00\x00", 5);
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += be32(13) + ihdr + be32(crc32(ihdr));
  const QByteArray iend("IEND");
  png += be32(0) + iend + be32(crc32(iend));
  return png;
}

}  // namespace

TEST(OcrRegionReading, PictureFilesThatMustNotUpsetTheReading) {
  QTemporaryDir dir;
  const QString tiny = dir.filePath("tiny.png"), huge = dir.filePath("huge.png"),
                truncated = dir.filePath("truncated.png"), clock = dir.filePath("clock.png");
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(Qt::white);
  ASSERT_TRUE(one.save(tiny));
  ASSERT_TRUE(brv::test::writeFile(huge, hugePngHeader()));
  ASSERT_TRUE(brv::ocr::test::segmentDisplay("12:34", brv::ocr::test::Face::Led).save(clock));
  const QByteArray full = brv::test::readFile(clock);
  ASSERT_TRUE(brv::test::writeFile(truncated, full.left(full.size() / 2)));
  const auto read = [](const QString& value) { return readFileDocument(value.toStdString()); };

  const nlohmann::json small = read(tiny);
  EXPECT_EQ(small["error"], "The region is outside the picture");
  EXPECT_EQ(small["accepted"], false);
  const nlohmann::json big = read(huge);
  EXPECT_EQ(big["error"], "No picture");
  EXPECT_EQ(big["confidence"], -1.0);
  const nlohmann::json cut = read(truncated + R"(|{"x":0,"y":0,"w":1,"h":1})");
  EXPECT_TRUE(cut.contains("text") && cut.contains("accepted"));
  EXPECT_EQ(read(dir.filePath("missing.png"))["error"], "No picture");

  const QString wholeClock = clock + R"(|{"x":0,"y":0,"w":1,"h":1})";
  const nlohmann::json good = read(wholeClock);
  EXPECT_EQ(good["text"], "12:34");
  EXPECT_EQ(good["accepted"], true);
  EXPECT_EQ(good["light"], false);
  // A region far off the picture's left and absurdly wide reads the picture.
  EXPECT_EQ(read(clock + R"(|{"x":-5,"w":1e9,"y":0,"h":1})")["text"], "12:34");
  // Region text that is not JSON keeps the default region.
  EXPECT_EQ(read(clock + "|not json{"), read(clock));

  // Output pictures: one for digits, and the spaced copy for text.
  const QString out = dir.filePath("out.png");
  read(wholeClock + "|" + out);
  EXPECT_TRUE(QFile::exists(out));
  EXPECT_FALSE(QFile::exists(out + ".spaced.png"));
  const QString words = dir.filePath("words.png");
  ASSERT_TRUE(letter("HOME").save(words));
  {
    MockRecogniser mock;
    mock.answers = {"HOME"};
    const nlohmann::json doc = read(words + R"(|{"x":0,"y":0,"w":1,"h":1,"kind":"Text"}|)" + out);
    EXPECT_EQ(doc["text"], "HOME");
    EXPECT_EQ(doc["accepted"], true);
  }
  EXPECT_TRUE(QFile::exists(out + ".spaced.png"));
  // A blank region is accepted with its empty text.
  QImage off(200, 80, QImage::Format_RGB32);
  off.fill(Qt::black);
  ASSERT_TRUE(off.save(tiny));
  const nlohmann::json blank = read(tiny);
  EXPECT_EQ(blank["blank"], true);
  EXPECT_EQ(blank["accepted"], true);
}

TEST(OcrRegionReading, DigitsReadWithoutTextRecognitionData) {
  QTemporaryDir empty;
  const ScopedEnv data("TESSDATA_PREFIX", empty.path().toUtf8() + "/");
  resetTextEngineForTests();
  const auto restore = qScopeGuard(&resetTextEngineForTests);
  const QImage clock = brv::ocr::test::segmentDisplay("12:34", brv::ocr::test::Face::LedDots);
  EXPECT_EQ(readRegionNow(clock, whole("Digits")).raw, "12:34");
  const RegionReading text = readRegionNow(letter("HOME"), whole("Text"));
  EXPECT_EQ(text.raw, "");
  EXPECT_FALSE(text.error.empty());
  EXPECT_FALSE(textEngineInfo().available);
}
