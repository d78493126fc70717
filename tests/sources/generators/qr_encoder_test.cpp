// The QR Code encoder: symbols of every version and level read back by an
// independent decoder (zbarimg), the capacity edges, the mode, version and
// level choices and the failure message.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <set>

#include "sources/generators/qr_encoder.h"

namespace brv {
namespace {

using qr::Ecc;

// Paints each module as a scale by scale block and leaves four light modules on every side as the
// quiet zone: version 1 at scale 3 gives (21 + 8) * 3 = 87 pixels a side.
QImage symbolImage(const qr::Code& code, int scale) {
  const int side = (code.size + 8) * scale;
  QImage image(side, side, QImage::Format_Grayscale8);
  image.fill(255);
  for (int y = 0; y < code.size; ++y)
    for (int x = 0; x < code.size; ++x)
      if (code.dark(y, x))
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            image.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, qRgb(0, 0, 0));
  return image;
}

// A text of the given version's Byte capacity at that level, tagged with
// the version and level so that every decoded line says where it came from.
std::string fullText(int version, Ecc ecc) {
  // Byte mode's length field grows from 8 to 16 bits at version 10.
  const int countBits = version <= 9 ? 8 : 16;
  // The 4 bits are the mode indicator. Version 1 at L has 19 data codewords: (152 - 4 - 8) / 8 =
  // 17 bytes.
  const int bytes = (qr::dataCodewords(version, ecc) * 8 - 4 - countBits) / 8;
  // Indexing the letters needs Ecc to number L, M, Q, H from 0 to 3. The lower-case v also rules
  // out Alphanumeric mode, so the Byte capacity applies.
  std::string text = "v" + std::to_string(version) + "LMQH"[int(ecc)] + "-";
  while (int(text.size()) < bytes) text += char('a' + text.size() % 26);
  return text.substr(0, std::size_t(bytes));
}

TEST(QrEncoder, EveryVersionAndLevelDecodes) {
  const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
  if (zbarimg.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  QTemporaryDir dir;
  QStringList files;
  std::set<std::string> expected;
  for (int v = 1; v <= 40; ++v)
    for (Ecc ecc : {Ecc::L, Ecc::M, Ecc::Q, Ecc::H}) {
      qr::Options options;
      options.ecc = ecc;
      options.boostEcc = false;
      const std::string text = fullText(v, ecc);
      const qr::Code code = qr::encode(text, options, nullptr);
      // The text fills version v to its last byte, so a smaller version cannot hold it and a
      // larger one would mean capacity was lost.
      ASSERT_EQ(code.version, v) << text.substr(0, 8);
      ASSERT_EQ(code.ecc, ecc);
      const QString file = dir.filePath(QString("v%1-%2.png").arg(v).arg(int(ecc)));
      ASSERT_TRUE(symbolImage(code, v > 20 ? 2 : 3).save(file));
      files << file;
      expected.insert(text);
    }
  QProcess zbar;
  // The order matters: every symbology is switched off first, then QR alone is switched on again.
  // Raw output leaves out the type prefix, so a line equals the encoded text.
  zbar.start(zbarimg, QStringList{"--raw", "-q", "-Sdisable", "-Sqrcode.enable"} + files);
  ASSERT_TRUE(zbar.waitForFinished(300000));
  std::set<std::string> decoded;
  // No text contains a newline, so one line is one symbol. Comparing as sets makes the output
  // order irrelevant.
  for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) decoded.insert(line.toStdString());
  for (const std::string& text : expected)
    EXPECT_TRUE(decoded.count(text)) << "not decoded: " << text.substr(0, 8);
}

TEST(QrEncoder, ModesVersionsAndLevels) {
  struct Case {
    std::string text;
    Ecc ecc;
    const char* mode;
    int version;
    // The level after boosting, which may be higher than the one asked for.
    Ecc final;
  };
  // Version 1 at H holds 72 bits. 17 digits need 4 + 10 + 57 = 71 and reach H; 18 need 74 and stop
  // at Q. HELLO WORLD takes 4 + 9 + 61 = 74, so it stops at Q too.
  const Case cases[] = {
      {"", Ecc::L, "Byte", 1, Ecc::H},
      {"12345", Ecc::L, "Numeric", 1, Ecc::H},
      {std::string(17, '7'), Ecc::L, "Numeric", 1, Ecc::H},
      {std::string(18, '7'), Ecc::L, "Numeric", 1, Ecc::Q},
      {"HELLO WORLD", Ecc::M, "Alphanumeric", 1, Ecc::Q},
      {"hello", Ecc::M, "Byte", 1, Ecc::H},
      {"\xC3\xBC", Ecc::M, "Byte (UTF-8 ECI)", 1, Ecc::H},
  };
  for (const Case& c : cases) {
    qr::Options options;
    options.ecc = c.ecc;
    const qr::Code code = qr::encode(c.text, options, nullptr);
    EXPECT_EQ(code.mode, c.mode) << c.text;
    EXPECT_EQ(code.version, c.version) << c.text;
    EXPECT_EQ(code.ecc, c.final) << c.text;
    EXPECT_EQ(code.size, 4 * code.version + 17);
  }
  qr::Options plain;
  plain.boostEcc = false;
  EXPECT_EQ(qr::encode("HELLO WORLD", plain, nullptr).ecc, Ecc::M);
  plain.utf8Eci = false;
  EXPECT_EQ(qr::encode("\xC3\xBC", plain, nullptr).mode, "Byte");
  // A forced mode that cannot hold the text falls back to Byte, and so does a name in the wrong
  // case, even for plain digits.
  qr::Options forced;
  forced.mode = "Numeric";
  EXPECT_EQ(qr::encode("12A", forced, nullptr).mode, "Byte");
  forced.mode = "numeric";
  EXPECT_EQ(qr::encode("123", forced, nullptr).mode, "Byte");
  qr::Options range;
  range.minVersion = 5;
  EXPECT_EQ(qr::encode("A", range, nullptr).version, 5);
  // Limits outside 1 to 40 are no error; the smallest fitting version is still found.
  range.minVersion = 0;
  range.maxVersion = 99;
  EXPECT_EQ(qr::encode("A", range, nullptr).version, 1);
  qr::Options masked;
  masked.mask = 3;
  EXPECT_EQ(qr::encode("mask", masked, nullptr).mask, 3);
  // Masks run from 0 to 7. For 8 the encoder picks one itself, so only the range is checked.
  masked.mask = 8;
  const int chosen = qr::encode("mask", masked, nullptr).mask;
  EXPECT_GE(chosen, 0);
  EXPECT_LE(chosen, 7);
}

TEST(QrEncoder, CapacityEdgesAndTheFailureMessage) {
  qr::Options l;
  l.ecc = Ecc::L;
  struct Edge {
    std::string fits;
    std::string fails;
  };
  // Version 40 at L has 23648 data bits. Byte mode spends 20 on its header, leaving 2953 whole
  // bytes. The non-ASCII byte in the last pair adds a 12-bit ECI header, leaving 2952.
  const Edge edges[] = {
      {std::string(7089, '1'), std::string(7090, '1')},
      {std::string(4296, 'A'), std::string(4297, 'A')},
      {std::string(2953, 'a'), std::string(2954, 'a')},
      {"\xC3" + std::string(2951, 'a'), "\xC3" + std::string(2952, 'a')},
  };
  for (const Edge& e : edges) {
    const qr::Code code = qr::encode(e.fits, l, nullptr);
    EXPECT_EQ(code.version, 40) << e.fits.size();
    EXPECT_EQ(code.ecc, Ecc::L);
    std::string error;
    const qr::Code none = qr::encode(e.fails, l, &error);
    // A failed encode is recognised by size 0; the message counts bytes, not characters.
    EXPECT_EQ(none.size, 0);
    EXPECT_EQ(none.mask, -1);
    EXPECT_EQ(error, "Text is too long for a QR code (" + std::to_string(e.fails.size()) + " bytes)");
  }
  for (const auto& [ecc, bytes] : {std::pair{Ecc::L, 17}, {Ecc::M, 14}, {Ecc::Q, 11}, {Ecc::H, 7}}) {
    qr::Options one;
    one.ecc = ecc;
    // With the version capped, one byte more cannot move up to version 2 and must fail.
    one.maxVersion = 1;
    EXPECT_EQ(qr::encode(std::string(std::size_t(bytes), 'a'), one, nullptr).version, 1);
    EXPECT_EQ(qr::encode(std::string(std::size_t(bytes) + 1, 'a'), one, nullptr).size, 0);
  }
  // With the minimum above the maximum no version qualifies, so even one byte is reported as too
  // long.
  qr::Options empty;
  empty.minVersion = 10;
  empty.maxVersion = 5;
  std::string error = "kept";
  EXPECT_EQ(qr::encode("A", empty, &error).size, 0);
  EXPECT_EQ(error, "Text is too long for a QR code (1 bytes)");
  // Success leaves the caller's error string untouched, so an old message can survive a good
  // encode.
  error = "kept";
  qr::encode("A", qr::Options{}, &error);
  EXPECT_EQ(error, "kept");
}

}  // namespace
}  // namespace brv
