// The QR Code input: its picture's geometry, the encode cache's bound, the
// default titles, the functions with their refusals, and logo files that
// must not be read.
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "generators_test_support.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/qr_draw.h"
#include "sources/generators/qr_pages.h"
#include "state/api_error.h"

namespace brv {
namespace {

TEST(QrPicture, VersionOneAtTheDefaultsIsA580PixelBlockInTheMiddle) {
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    std::string error;
    gen::paintQr(painter, 1920, 1080, {{"text", "HELLO"}}, &error);
    EXPECT_EQ(error, "");
  }
  // 21 modules and 4 of quiet zone each side: 29 x 20 px = 580 px.
  const int X = (1920 - 580) / 2;
  const int Y = (1080 - 580) / 2;
  EXPECT_EQ(image.pixelColor(X - 1, Y + 10).alpha(), 0);
  EXPECT_EQ(image.pixelColor(X, Y), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(X + 579, Y + 579), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(X + 580, Y + 579).alpha(), 0);
  EXPECT_EQ(image.pixelColor(X + 80, Y + 80), QColor(Qt::black));    // finder corner
  EXPECT_EQ(image.pixelColor(X + 100, Y + 100), QColor(Qt::white));  // its light ring
  // A text too long for any symbol draws the error box and says why.
  image.fill(Qt::transparent);
  std::string error;
  QPainter painter(&image);
  gen::paintQr(painter, 1920, 1080, {{"text", std::string(8000, 'a')}}, &error);
  EXPECT_EQ(error, "Text is too long for a QR code (8000 bytes)");
}

TEST(QrPicture, TheEncodeCacheIsEmptiedBeforeIts66thKey) {
  std::string error;
  std::size_t largest = 0;
  bool emptied = false;
  for (int i = 0; i < 140; ++i) {
    const std::size_t before = gen::encodeCacheSize();
    gen::encodeCached("key " + std::to_string(i), qr::Ecc::L, error);
    largest = std::max(largest, gen::encodeCacheSize());
    if (before == 65) {
      emptied = true;
      EXPECT_EQ(gen::encodeCacheSize(), 1u);
    }
  }
  EXPECT_TRUE(emptied);
  EXPECT_EQ(largest, 65u);
}

TEST(QrPages, TitlesAndValidation) {
  const std::pair<std::string, std::string> titles[] = {
      {"https://" + std::string(30, 'a'), "QR " + std::string(26, 'a') + ".."},
      {"https://" + std::string(20, 'a'), "QR " + std::string(20, 'a')},
      {std::string(28, 'b'), "QR " + std::string(28, 'b')},
      {"hello", "QR hello"},
      {"https://", "QR Code"},
      // The 26th and 27th bytes are one character: the cut goes before it.
      {std::string(25, 'c') + "\xC3\xBC" + "ddd", "QR " + std::string(25, 'c') + ".."},
  };
  for (const auto& [text, title] : titles) EXPECT_EQ(gen::qrTitle({{"text", text}}), title);
  QString error;
  EXPECT_FALSE(gen::validateQr(json::object(), error));
  EXPECT_EQ(error, "Please enter the text or URL to encode.");
  EXPECT_FALSE(gen::validateQr({{"text", std::string(3000, 'a')}, {"logo", "/x.png"}}, error));
  EXPECT_EQ(error, "Text is too long for a QR code (3000 bytes)");
  EXPECT_TRUE(gen::validateQr({{"text", "x"}}, error));
}

class QrFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::freshProduction();
    modules.start({{"generators", &gen::init, &gen::shutdown}}, context);
    test::addGenInput("q", "QRCode", {{"text", "old"}});
  }
  void TearDown() override { modules.stop(); }
  std::string error(const std::string& function, const std::string& value) {
    try {
      engine.functions().execute(makeCall(function, "q", value));
    } catch (const ApiError& e) {
      return e.what();
    }
    return {};
  }
  json params() { return *Store::get().input("q")->source.params; }
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

TEST_F(QrFunctions, RefusalsLeaveTheTextAlone) {
  EXPECT_EQ(error("QRCodeSetText", std::string(8000, 'a')),
            "Text is too long for a QR code (8000 bytes)");
  EXPECT_EQ(error("QRCodeSetText", "bad \xC3\x28 bytes"), "The text is not valid UTF-8");
  EXPECT_EQ(params()["text"], "old");
  EXPECT_EQ(error("QRCodeSetText", "https://example.org/?q=1&n=\xC3\xBC"), "");
  EXPECT_EQ(params()["text"], "https://example.org/?q=1&n=\xC3\xBC");
  EXPECT_EQ(error("QRCodeSetLevel", " q "), "");
  EXPECT_EQ(params()["ecc"], "Q (25%)");
  EXPECT_EQ(error("QRCodeSetLevel", "high"), "");
  EXPECT_EQ(params()["ecc"], "H (30%)");
  EXPECT_EQ(error("QRCodeSetLevel", "x"), "Unknown level: x (L, M, Q or H)");
  EXPECT_EQ(error("QRCodeSetLevel", ""), "Unknown level:  (L, M, Q or H)");
  test::addGenInput("c", "Colour", json::object());
  try {
    engine.functions().execute(makeCall("QRCodeSetCaption", "c", "x"));
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "Input is not a QR Code");
  }
  // The harness's render function exists only while the harness runs.
  EXPECT_THROW(engine.functions().execute(makeCall("__QRRender", "q", "/tmp/x.png")),
               std::exception);
}

TEST(QrLogo, DevicesFifosAndHugeFilesAreRefusedWithOneLogLine) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
  QFile big(dir.filePath("big.png"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(qint64(1) << 30));  // sparse: takes no disk space
  big.close();
  // The device by a name of this run's own: the logos' cache is the
  // process's, and an earlier run in it may have said /dev/zero already (or
  // had it pushed out by other pictures since).
  const QString device = dir.filePath("zero");
  ASSERT_TRUE(QFile::link("/dev/zero", device));
  for (const QString& path : {device, fifo, big.fileName()}) {
    test::WarningCapture warnings;
    EXPECT_TRUE(gen::loadLogo(path.toStdString()).isNull()) << path.toStdString();
    EXPECT_TRUE(gen::loadLogo(path.toStdString()).isNull());
    EXPECT_EQ(warnings.warnings().size(), 1u) << path.toStdString();
  }
  // The picture is drawn without the logo.
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  std::string error;
  gen::paintQr(painter, 1920, 1080, {{"text", "HELLO"}, {"logo", "/dev/zero"}}, &error);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace brv
