// The documents that keep secrets, told by their first bytes, and which
// kinds of file a remote caller's function may read them as.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/file_kinds.h"
#include "test_support.h"

namespace brv {
namespace {

QByteArray utf16(const QString& text, bool little) {
  QByteArray out = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
  for (const QChar c : text) {
    const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
    out.append(little ? lo : hi);
    out.append(little ? hi : lo);
  }
  return out;
}

TEST(FileKinds, DocumentsAreToldByTheirFirstBytes) {
  const QString config = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- exported -->\r\n<configuration>\r\n"
      "  <userSettings><zAro.My.MySettings/></userSettings></configuration>");
  struct Case {
    const char* name;
    QByteArray head;
    KeptDocument document;
  } cases[] = {
      {"zAro settings", config.toUtf8(), KeptDocument::ZaroSettings},
      {"zAro settings, byte order mark", "\xEF\xBB\xBF" + config.toUtf8(),
       KeptDocument::ZaroSettings},
      {"zAro settings, UTF-16 LE", utf16(config, true), KeptDocument::ZaroSettings},
      {"zAro settings, UTF-16 BE", utf16(config, false), KeptDocument::ZaroSettings},
      {"zAro preset", "\n  <XML>\n  <Version>9</Version>", KeptDocument::ZaroPreset},
      {"zAro preset after a doctype", "<!DOCTYPE x><XML>", KeptDocument::ZaroPreset},
      {"preset", "{\n  \"format\": \"Brivane-preset\",\n  \"state\": {}", KeptDocument::Preset},
      {"credentials", "{\n  \"stream.key\": \"k\"}", KeptDocument::Credentials},
      {"private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn", KeptDocument::PrivateKey},
      {"PEM key", "-----BEGIN PRIVATE KEY-----\nMIIE", KeptDocument::PrivateKey},
      {"certificate", "-----BEGIN CERTIFICATE-----\nMIIE", KeptDocument::None},
      {"script", "# Welcome\nGood evening <XML> and {\"format\": \"Brivane-preset\"}",
       KeptDocument::None},
      {"other XML", "<?xml version=\"1.0\"?><ArrayOfShortcut/>", KeptDocument::None},
      {"other JSON", "{\"name\": \"x\"}", KeptDocument::None},
      {"empty", "", KeptDocument::None},
  };
  for (const Case& c : cases) EXPECT_EQ(keptDocumentOf(c.head), c.document) << c.name;
}

TEST(FileKinds, EachKindReadsOnlyItsOwnDocuments) {
  struct Case {
    KeptDocument document;
    std::vector<std::string> readers;
  } cases[] = {
      {KeptDocument::Preset, {"preset"}},
      {KeptDocument::ZaroPreset, {"preset"}},
      {KeptDocument::ZaroSettings, {"zAro settings file", "zAro shortcuts file"}},
      {KeptDocument::Credentials, {}},
      {KeptDocument::PrivateKey, {}},
  };
  const std::vector<std::string> kinds = {"preset",
                                          "zAro settings file",
                                          "zAro shortcuts file",
                                          "script",
                                          "CSV file",
                                          "picture",
                                          "playlist",
                                          ""};
  for (const Case& c : cases)
    for (const std::string& kind : kinds) {
      const bool reads = std::find(c.readers.begin(), c.readers.end(), kind) != c.readers.end();
      EXPECT_EQ(kindReads(kind, c.document), reads) << kind << " " << int(c.document);
      EXPECT_TRUE(kindReads(kind, KeptDocument::None)) << kind;
    }

  QTemporaryDir dir;
  const QString preset = dir.filePath("show.txt");
  ASSERT_TRUE(test::writeFile(preset, "{\"format\": \"Brivane-preset\"}"));
  EXPECT_EQ(remoteKindRefusal(preset, "script"), "the file is a preset, not a script");
  EXPECT_EQ(remoteKindRefusal(preset, "preset"), "");
  EXPECT_EQ(remoteKindRefusal(dir.filePath("none"), "script"), "") << "the open reports it";
}

}  // namespace
}  // namespace brv
