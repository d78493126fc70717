// zAro settings files: the pattern reader, round trips that keep every
// byte, the template, the transition slots and the failures.
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>
#include <QRegularExpression>

#include "zaro_fixture.h"
#include "interop/zaro/rules.h"

namespace brv::zaro {
namespace {

using test::differingLines;
using test::fixtureBytes;
using test::put;

// Pins down how values are decoded and looked up. A second decoding pass would turn &lt;as&gt;
// into <as>, and the lone carriage return has to survive as a character of its own.
TEST(ZaroConfigReader, PatternReaderAndUnescaping) {
  const SettingMap map = parseSettings(QString::fromUtf8(fixtureBytes()));
  EXPECT_EQ(settingValue(map, "UnknownBefore"), "kept &lt;as&gt; written");  // one decoding pass
  EXPECT_EQ(settingValue(map, "RecordingFilenameFormat"), "AA&#X41; {0}");
  EXPECT_EQ(settingValue(map, "NotesText"), "first line\nsecond line\rsame line after a lone CR");
  EXPECT_EQ(settingValue(map, "Theme"), "Charcoal8");  // the later of two
  // settingValue() gives an empty text for an empty setting and for an absent one, so only count()
  // tells the two apart.
  EXPECT_TRUE(map.count("EmptyNoSpace") && settingValue(map, "EmptyNoSpace").isEmpty());
  EXPECT_TRUE(map.count("EmptyWithSpace"));
  EXPECT_FALSE(map.count("OddShape"));
  // The empty middle item is kept, which is why the joined text has two line breaks in a row.
  EXPECT_EQ(map.at("BlockedFilters").items, QStringList({"A Filter", "", "B Filter"}));
  EXPECT_EQ(settingValue(map, "BlockedFilters"), "A Filter\n\nB Filter");
  EXPECT_EQ(settingValue(map, "UnknownAfter"), "Über \"quoted\" 'text'");
  EXPECT_EQ(settingValue(map, "Absent"), "");
  // Zero, a surrogate, a number above 0x10FFFF and one too large to hold are not characters, so
  // their references stay as written. The last one is valid and becomes a single character.
  EXPECT_EQ(unescapeXml("&#0;&#xD800;&#x110000;&#99999999999;&#x263A;"),
            "&#0;&#xD800;&#x110000;&#99999999999;\u263A");
}

// Gives each test default settings, default slots and a folder of its own, which QTemporaryDir
// removes with its contents afterwards.
class ZaroConfigFiles : public ::testing::Test {
 protected:
  // The fixture as an export of its own import writes it: the password is
  // never written, and the Windows folder and device, which no rule reads,
  // give way to the settings' own (an empty folder, the default device).
  static QByteArray asExported(QByteArray bytes) {
    // An empty value takes the short form <value />, not an opening and a closing tag. Each of the
    // three replacements changes one line of the fixture, a count the round-trip test checks.
    bytes.replace("<value>fixture-pw</value>", "<value />");
    bytes.replace("<value>D:\\Recordings\\Show</value>", "<value />");
    bytes.replace("<value>Speakers (Realtek High Definition Audio)</value>",
                  "<value>Default Windows Playback Device</value>");
    return bytes;
  }

  QTemporaryDir dir;
  AppSettings settings;
  // Six slots are two more than an export looks at, so tests can change one beyond the fourth.
  std::vector<TransitionSlot> slots = std::vector<TransitionSlot>(6);
};

TEST_F(ZaroConfigFiles, ImportReadsTheRulesAndNotesWhatItLeftOut) {
  Report report;
  // A leftover number that the import has to overwrite: the check for 0 below shows that the
  // caller's report is replaced, not added to.
  report.inputs = 9;
  importConfig(put(dir, "a.config", fixtureBytes()), settings, &report, &slots);
  EXPECT_EQ(settings.display.outputSize, "1280x720");
  EXPECT_EQ(settings.display.frameRate, "NTSC 59.94i");
  EXPECT_EQ(settings.display.previewColour, "#FFA500");
  EXPECT_EQ(settings.web.port, 8090);
  EXPECT_EQ(settings.web.password, "fixture-pw");
  EXPECT_FALSE(settings.web.lanOnly);
  // The Windows device named in the file is not taken over; the default stays and the third note
  // says so.
  EXPECT_EQ(settings.audioOutputs.master.device, "default");
  EXPECT_EQ(settings.audioOutputs.buses.A.channels, "3 + 4");
  EXPECT_EQ(settings.audioOutputs.buses.A.device, "None");
  EXPECT_EQ(settings.options.quickPlayTransition, "Cut");
  EXPECT_EQ(settings.decoders.ffmpegTypes, "*.mov,*.mp4,*.mkv");
  EXPECT_EQ(settings.decoders.blocked, (std::vector<std::string>{"A Filter", "B Filter"}));
  EXPECT_TRUE(settings.alerts.volume);
  EXPECT_DOUBLE_EQ(settings.alerts.volumeDb, -6.02);
  // ASSERT stops the test here if the count is wrong, since the next lines index into the list.
  ASSERT_EQ(settings.shortcuts.size(), 2u);
  EXPECT_EQ(settings.shortcuts[0].modifiers, std::vector<std::string>{"Ctrl"});
  EXPECT_EQ(settings.shortcuts[1].midi->channel, 3);
  EXPECT_EQ(slots[0].effect, "Wipe");
  EXPECT_DOUBLE_EQ(slots[0].duration, 750);
  EXPECT_EQ(slots[1].effect, "Stinger2");
  EXPECT_EQ(slots[2].effect, "Fade");  // no group for the third slot

  EXPECT_EQ(report.inputs, 0);
  ASSERT_EQ(report.notes.size(), 3);
  EXPECT_EQ(report.notes[0].toStdString(),
            "19 of 26 zAro settings have a Brivane equivalent; the others are kept for export");
  EXPECT_EQ(report.notes[1],
            "Storage path D:\\Recordings\\Show is a Windows folder: Brivane keeps its own "
            "recording folder");
  EXPECT_EQ(report.notes[2],
            "AudioRendererMaster \"Speakers (Realtek High Definition Audio)\" is a Windows device: "
            "Brivane keeps its own "
            "device");
  // The same notes also reach the global report, which is how callers that pass no report can read
  // them.
  EXPECT_EQ(lastReport().notes, report.notes);

  // The import keeps the file's text in the settings as the base for later exports. The password
  // is taken out of that copy, although the settings themselves received it.
  const json& kept = settings.ext["zaroConfig"];
  EXPECT_FALSE(kept["bom"].get<bool>());
  EXPECT_EQ(kept["file"], QFileInfo(dir.path() + "/a.config").absoluteFilePath().toStdString());
  EXPECT_EQ(kept["text"].get<std::string>().find("fixture-pw"), std::string::npos);
}

TEST_F(ZaroConfigFiles, UnchangedRoundTripsAreByteIdentical) {
  for (const bool bom : {false, true}) {
    SCOPED_TRACE(bom ? "with byte order mark" : "without");
    AppSettings s;
    // Four slots here, six in the fixture: the import works with either length.
    std::vector<TransitionSlot> t(4);
    const QByteArray original = (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + fixtureBytes();
    importConfig(put(dir, "in.config", original), s, nullptr, &t);
    EXPECT_EQ(s.ext["zaroConfig"]["bom"].get<bool>(), bom);
    const QString out = dir.path() + "/out.config";
    exportConfig(out, s, &t);
    // Every byte but the web password, which is written empty, and the two
    // values no rule can read (a Windows folder and device), which are
    // written as the settings hold them.
    const QByteArray expected = asExported(original);
    // Guards the expectation itself. If the fixture changed and a replacement no longer matched,
    // fewer than three lines would differ and the comparison below would prove less than it says.
    ASSERT_EQ(differingLines(expected, original), 3);
    EXPECT_EQ(brv::test::readFile(out), expected);
    // In Qt's permission flags 0x0070 is the group and 0x0007 the others. The stat() below checks
    // the real mode, which must be exactly 0600 because a settings file is private to its owner.
    EXPECT_EQ(QFileInfo(out).permissions() & 0x0077, 0);  // group and others: nothing
    struct stat st {};
    ASSERT_EQ(::stat(out.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // One change rewrites only its value line.
    s.options.quickPlayDuration = 1234.5678;
    exportConfig(out, s, &t);
    const QByteArray changed = brv::test::readFile(out);
    EXPECT_EQ(differingLines(expected, changed), 1);
    EXPECT_TRUE(changed.contains("<value>1234.568</value>\r\n"));
  }
}

// Covers the choice an export makes for each value: keep the file's text if it reads as the value
// held, otherwise write the value anew.
TEST_F(ZaroConfigFiles, AnExportWritesWhatTheSettingsHoldNotTextTheyCouldNotRead) {
  QByteArray bytes = fixtureBytes();
  bytes.replace("<value> TRUE </value>", "<value>0</value>");
  bytes.replace("<value>750</value>", "<value>1234.5678</value>");
  // Adds a setting with a text that is no number, placed in front of an existing one so that the
  // document stays well-formed.
  bytes.replace("<setting name=\"ShowTBar\"",
                "<setting name=\"FTBDuration\" serializeAs=\"String\">\r\n"
                "                <value>750ms</value>\r\n            </setting>\r\n"
                "            <setting name=\"ShowTBar\"");
  // Set before the import, so that the value surviving it shows the unreadable text was passed
  // over and not read as 750 or 0.
  settings.options.ftbDuration = 1500;
  importConfig(put(dir, "in.config", bytes), settings, nullptr, nullptr);
  ASSERT_FALSE(settings.options.transitionDisplay.tbar);
  ASSERT_DOUBLE_EQ(settings.options.ftbDuration, 1500);  // "750ms" is not read

  struct Case {
    const char* what;
    double ftb;
    QString expected;
  };
  for (const Case& c : {Case{"unchanged", 1500, "1500"}, Case{"changed", 600, "600"}}) {
    SCOPED_TRACE(c.what);
    AppSettings now = settings;
    now.options.ftbDuration = c.ftb;
    const SettingMap out = parseSettings(exportConfigText(now, nullptr));
    EXPECT_EQ(settingValue(out, "FTBDuration"), c.expected);
    // Text the rules read as the value held stays as the file wrote it.
    EXPECT_EQ(settingValue(out, "ShowTBar"), "0");
    // A fresh write would give 1234.568. All four decimals are still there because the kept text
    // reads as the value held.
    EXPECT_EQ(settingValue(out, "QuickPlayDuration"), "1234.5678");
    // Read back, the export gives the settings it was made from.
    for (const Rule& rule : rules()) {
      // The file holds just some of the settings the rules know, and an export adds none, so rules
      // without a value here are skipped.
      if (!out.count(rule.name)) continue;
      // Starting from a copy of the exported settings, each rule reads its own value back.
      // Comparing the exporter's texts avoids comparing fields that differ from rule to rule.
      AppSettings back = now;
      rule.importer(back, settingValue(out, rule.name), out);
      EXPECT_EQ(rule.exporter(back), rule.exporter(now)) << rule.name;
    }
  }
  // Text that once agreed is written anew when the settings move on.
  AppSettings later = settings;
  later.options.transitionDisplay.tbar = true;
  later.options.quickPlayDuration = 25;
  const SettingMap out = parseSettings(exportConfigText(later, nullptr));
  EXPECT_EQ(settingValue(out, "ShowTBar"), "True");
  EXPECT_EQ(settingValue(out, "QuickPlayDuration"), "25");
}

TEST_F(ZaroConfigFiles, TheWebPasswordIsNeverWrittenAndAnEmptyOneKeepsTheSettings) {
  const QString out = dir.path() + "/pw.config";
  const QString later = dir.path() + "/later.config";
  // From the template, from an imported file, and from a stored copy that
  // still holds a password (kept before stored copies were emptied).
  AppSettings fresh;
  fresh.web.password = "sekret-4";
  // The imported settings get a new password after the import, so the export could leak either
  // this one or the file's; the loop looks for both.
  AppSettings imported;
  importConfig(put(dir, "a.config", fixtureBytes()), imported, nullptr, nullptr);
  imported.web.password = "sekret-4";
  AppSettings old = imported;
  // Puts the complete fixture back as the kept text, password included. Clearing it at import time
  // is therefore not enough: the export has to empty the value too.
  old.ext["zaroConfig"]["text"] = fixtureBytes().toStdString();
  for (const AppSettings* s : {&fresh, &imported, &old}) {
    exportConfig(out, *s, nullptr);
    const QByteArray bytes = brv::test::readFile(out);
    EXPECT_FALSE(bytes.contains("sekret-4"));
    EXPECT_FALSE(bytes.contains("fixture-pw"));
    EXPECT_EQ(settingValue(parseSettings(QString::fromUtf8(bytes)), "WebServerPassword"), "");
    // Read back, the empty value leaves the password as it is.
    AppSettings back;
    // An export always has an empty password, so reading an empty value as "no password" would
    // wipe the user's own each time an exported file came back.
    back.web.password = "kept-7";
    importConfig(out, back, nullptr, nullptr);
    EXPECT_EQ(back.web.password, "kept-7");
    // An export of what was read back changes no line.
    exportConfig(later, back, nullptr);
    // Importing the export and exporting again must settle at once, even though the password now
    // held differs from the first one.
    EXPECT_EQ(differingLines(bytes, brv::test::readFile(later)), 0);
  }
  // A file that brings a password sets it.
  AppSettings other;
  importConfig(put(dir, "b.config", fixtureBytes()), other, nullptr, nullptr);
  EXPECT_EQ(other.web.password, "fixture-pw");
}

TEST_F(ZaroConfigFiles, UnchangedShortcutsKeepTheirCharacterReferences) {
  // Files written by zAro itself hold the shortcut list on one line, its
  // line breaks as character references.
  QByteArray original = fixtureBytes();
  const qsizetype from = original.indexOf("<setting name=\"ShortcutsXML\"");
  // The search for the value starts at the setting's name so that it finds this setting's value
  // and not an earlier one; 7 is the length of the opening tag.
  const qsizetype start = original.indexOf("<value>", from) + 7;
  const qsizetype end = original.indexOf("</value>", start);
  // indexOf() gives -1 for no match. A missing value tag would make start 6, which is less than
  // from, so these comparisons catch that as well.
  ASSERT_TRUE(from > 0 && start > from && end > start);
  // A shortcut written without an ID is no change either.
  const QByteArray id = "    &lt;ID&gt;aaaaaaaa-2222-3333-4444-555555555555&lt;/ID&gt;\r\n";
  // Without this check a changed fixture would make the removal below do nothing, and the cases
  // without an ID would pass untested.
  ASSERT_TRUE(original.mid(start, end - start).contains(id));
  struct Case {
    QByteArray lineBreak;
    bool withoutId;
  };
  // The cases spell the same line breaks in hexadecimal, in decimal, as a bare line feed and as
  // raw bytes. Each must come back in its own spelling, so the export has to compare what the
  // shortcuts mean and not how they are written.
  for (const Case& c : {Case{"&#xD;&#xA;", false}, Case{"&#13;&#10;", false}, Case{"&#xA;", false},
                        Case{"\r\n", true}, Case{"&#xD;&#xA;", true}}) {
    SCOPED_TRACE(c.lineBreak.toStdString() + (c.withoutId ? " without an ID" : ""));
    QByteArray value = original.mid(start, end - start);
    // The ID line goes first, because its pattern ends in a raw CRLF and would no longer match
    // once the breaks are replaced.
    if (c.withoutId) value.replace(id, "");
    value.replace("\r\n", c.lineBreak);
    QByteArray bytes = original;
    // The offsets were measured in the untouched fixture and hold here because each case starts
    // from a fresh copy of it.
    bytes.replace(start, end - start, value);
    AppSettings s;
    importConfig(put(dir, "in.config", bytes), s, nullptr, nullptr);
    ASSERT_EQ(s.shortcuts.size(), 2u);
    const QString out = dir.path() + "/out.config";
    exportConfig(out, s, nullptr);
    EXPECT_EQ(brv::test::readFile(out), asExported(bytes));
  }
}

// With nothing imported there is no kept text, so the built-in template is the base document.
TEST_F(ZaroConfigFiles, ExportWithoutImportWritesTheTemplate) {
  const QString out = dir.path() + "/t.config";
  exportConfig(out, settings, nullptr);
  const QByteArray bytes = brv::test::readFile(out);
  QString expected = configTemplate();
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  // Each line feed is counted in both numbers only if a carriage return stands before it, so equal
  // counts mean no bare line feed.
  EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
  // Where the defaults differ from zAro's, only those values are rewritten.
  expected.replace("\n", "\r\n");
  const SettingMap before = parseSettings(expected);
  const SettingMap after = parseSettings(QString::fromUtf8(bytes));
  ASSERT_EQ(after.size(), before.size());
  int rewritten = 0;
  for (const auto& [name, setting] : before) {
    // Settings without a rule must come through unchanged. Those with a rule may be rewritten, and
    // are counted.
    const bool rule =
        std::any_of(rules().begin(), rules().end(), [&](const Rule& r) { return name == r.name; });
    const bool same = after.at(name).value == setting.value;
    if (!rule) {
      EXPECT_TRUE(same) << name.toStdString();
    }
    rewritten += !same;
  }
  // The bounds keep the test honest: some defaults do differ from the template, yet a count of 60
  // or more would mean that values are rewritten without need.
  EXPECT_GT(rewritten, 0);
  for (const Rule& rule : rules()) {
    SCOPED_TRACE(rule.name);
    AppSettings probe;
    // Reads each written value into fresh settings and exports it again; the same text must come
    // out, so no value is lost on the way.
    rule.importer(probe, after.at(rule.name).value, after);
    EXPECT_EQ(rule.exporter(probe), rule.exporter(settings));
  }
  EXPECT_LT(rewritten, 60);
  EXPECT_EQ(settingValue(after, "PreviewSize"), "320x180");
}

TEST_F(ZaroConfigFiles, TemplateStructure) {
  const QString text = configTemplate();
  // The text has no line break at its end, so 1088 breaks make 1089 lines.
  EXPECT_EQ(text.count('\n') + 1, 1089);
  EXPECT_FALSE(text.endsWith('\n'));
  EXPECT_TRUE(text.startsWith(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n    <userSettings>\n"
      "        <zAro.My.MySettings>\n"));
  const SettingMap map = parseSettings(text);
  EXPECT_EQ(map.size(), 235u);
  int lists = 0;
  // A comparison counts as 0 or 1, so this adds up the settings stored as XML rather than as plain
  // text.
  for (const auto& [name, s] : map) lists += s.serializeAs == "Xml";
  EXPECT_EQ(lists, 25);
  ASSERT_EQ(rules().size(), 89u);
  // An export does not add a setting its base lacks, so a rule whose name is not in the template
  // could never be written without an import.
  for (const Rule& rule : rules()) EXPECT_TRUE(map.count(rule.name)) << rule.name;
  EXPECT_TRUE(map.count("EffectSettings"));
  const AppSettings defaults;
  for (const char* name : {"AlertsXML", "ShortcutsXML"}) {
    const Rule& rule = *std::find_if(rules().begin(), rules().end(),
                                     [name](const Rule& r) { return std::string(r.name) == name; });
    // The exporter writes CRLF and the template holds bare line feeds, so the line ends are made
    // equal before comparing. A changed default list has to be changed in the template too.
    EXPECT_EQ(settingValue(map, name), rule.exporter(defaults).replace("\r\n", "\n")) << name;
  }
  EXPECT_EQ(settingValue(map, "FrameRate"), "200000");
  EXPECT_EQ(map.at("FFMpegExtensions").items.size(), 8);
}

TEST_F(ZaroConfigFiles, TransitionSlotsCrossOver) {
  importConfig(put(dir, "a.config", fixtureBytes()), settings, nullptr, &slots);
  const QString out = dir.path() + "/o.config";
  // 750.4 still rounds to 750, the number in the file, so the group stays as it was.
  slots[0].duration += 0.4;  // below half a millisecond: no change
  slots[1].effect = "Stinger3";
  slots[2].effect = "Zoom";  // no group in the file: nothing is added
  slots[4].effect = "Cut";   // beyond the fourth slot
  exportConfig(out, settings, &slots);
  const SettingMap map = parseSettings(QString::fromUtf8(brv::test::readFile(out)));
  // A stinger is written as effect 0 with its number in the Stinger field: Stinger3 gives 0 and 3.
  // A plain effect such as Wipe has its own number, here 2, and Stinger 0.
  EXPECT_EQ(
      settingValue(map, "EffectSettings"),
      "<cmdFade.TransitionEffect>2</cmdFade.TransitionEffect><cmdFade.Duration>750</"
      "cmdFade.Duration>"
      "<cmdFade.Stinger>0</cmdFade.Stinger><cmdFade2.TransitionEffect>0</cmdFade2.TransitionEffect>"
      "<cmdFade2.Duration>1000</cmdFade2.Duration><cmdFade2.Stinger>3</cmdFade2.Stinger>");
  // The second export starts again from the text kept at the import, where this slot was Stinger2.
  // Reading back "Merge" shows that the old stinger number does not win over the new effect.
  slots[1].effect = "Merge";
  slots[1].duration = 1500;
  exportConfig(out, settings, &slots);
  std::vector<TransitionSlot> back(6);
  readTransitions(
      settingValue(parseSettings(QString::fromUtf8(brv::test::readFile(out))), "EffectSettings"),
      back);
  EXPECT_EQ(back[1].effect, "Merge");
  EXPECT_DOUBLE_EQ(back[1].duration, 1500);
}

// These files fail before there is anything to report, so neither the settings nor the last report
// may change.
TEST_F(ZaroConfigFiles, FailuresChangeNothing) {
  const AppSettings before = settings;
  lastReport() = Report();
  // A mark that an import would overwrite; finding 4 after each failure shows that the last report
  // was left alone.
  lastReport().inputs = 4;
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* message;
  } const cases[] = {
      {"none.config", {}, "Unable to open "},
      {"plain.config", "<configuration/>",
       "Not a zAro settings file (no zAro.My.MySettings section)"},
      {"empty.config", "<configuration><zAro.My.MySettings></zAro.My.MySettings></configuration>",
       "No settings found in the zAro settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path =
        c.bytes.isNull() ? dir.path() + "/missing.config" : put(dir, c.name, c.bytes);
    try {
      importConfig(path, settings, nullptr, &slots);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      // Compares the beginning only, since the message for a file that cannot be opened goes on
      // after these words.
      EXPECT_TRUE(QString(e.what()).startsWith(c.message)) << e.what();
    }
    EXPECT_EQ(settings, before);
    EXPECT_EQ(lastReport().inputs, 4);
  }
}

// Unlike the failures above, a file that holds settings but is not acceptable XML does leave a
// report, with one note.
TEST_F(ZaroConfigFiles, HostileFilesLeaveOneNote) {
  const QByteArray head = "<?xml version=\"1.0\"?>\r\n";
  // Starts with a readable OutputSize. If values were applied before the whole document had been
  // checked, the comparison with the earlier settings would fail.
  const QByteArray body =
      "<configuration><userSettings><zAro.My.MySettings>"
      "<setting name=\"OutputSize\" serializeAs=\"String\"><value>640x360</value></setting>";
  QByteArray deep;
  // Ten thousand nested elements, correctly closed: the depth is what has to be refused, not a
  // syntax error.
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  for (int i = 0; i < 10000; ++i) deep += "</a>";
  const QByteArray cases[] = {
      head + "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;\">]>" +
          body +
          "<setting name=\"Theme\" serializeAs=\"String\"><value>&lol2;</value></setting>"
          "</zAro.My.MySettings></userSettings></configuration>",
      head + body + deep + "</zAro.My.MySettings></userSettings></configuration>",
      head + body,  // cut off
  };
  const AppSettings before = settings;
  for (const QByteArray& bytes : cases) {
    EXPECT_THROW(importConfig(put(dir, "bad.config", bytes), settings, nullptr, &slots),
                 std::runtime_error);
    EXPECT_EQ(settings, before);
    // The count stays at 1 over three failures, so each import replaces the notes of the one
    // before.
    EXPECT_EQ(lastReport().notes.size(), 1);
  }
  // Nested documents that do not parse leave their setting and say so.
  const QByteArray nested =
      head + body +
      "<setting name=\"ShortcutsXML\" serializeAs=\"String\"><value>&lt;!DOCTYPE a&gt;&lt;a/&gt;"
      "</value></setting></zAro.My.MySettings></userSettings></configuration>";
  // A default shortcut that the file does not contain. Its survival shows that a failed nested
  // document leaves the list alone instead of clearing it.
  settings.shortcuts.push_back(Shortcut{});
  importConfig(put(dir, "nested.config", nested), settings, nullptr, nullptr);
  EXPECT_EQ(settings.shortcuts.size(), 1u);
  // The outer document is well-formed, as the nested one is escaped inside it, so the other
  // settings are still imported.
  EXPECT_EQ(settings.display.outputSize, "640x360");
  EXPECT_TRUE(lastReport().notes.contains("ShortcutsXML is not well-formed XML: kept as it was"));
  // An export writes the shortcuts the settings hold, not the text.
  const QString exported = exportConfigText(settings, nullptr);
  EXPECT_FALSE(exported.contains("DOCTYPE"));
  EXPECT_TRUE(exported.contains("ArrayOfShortcut"));
}

TEST_F(ZaroConfigFiles, LargeAndSpecialFilesAreRefusedBeforeReading) {
  const QString fifo = dir.path() + "/fifo.config";
  // Opening a pipe for reading normally waits for a writer. None ever comes here, so an import
  // that did not look at the file type first would hang the test.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QDir().mkpath(dir.path() + "/folder.config");
  QByteArray big = fixtureBytes();
  // Blanks after the root element are legal XML, so the size is the one thing that sets this file
  // apart from the fixture that imports well.
  big += QByteArray(17 * 1024 * 1024, ' ');
  for (const QString& path : {fifo, dir.path() + "/folder.config", put(dir, "big.config", big)})
    EXPECT_THROW(importConfig(path, settings, nullptr, nullptr), std::runtime_error)
        << path.toStdString();
}

TEST_F(ZaroConfigFiles, FailedExportLeavesTheTarget) {
  const QString folder = dir.path() + "/ro";
  QDir().mkpath(folder);
  const QString target = put(dir, "ro/keep.config", "old bytes");
  // The target is written first, since nothing can be created in the folder once it is 0500. The
  // mode goes back to 0700 at the end so that the temporary folder can be emptied.
  ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0500), 0);
  // Root may write whatever the mode says, so the export would succeed and the test would mean
  // nothing.
  if (::access(folder.toLocal8Bit().constData(), W_OK) == 0) GTEST_SKIP() << "running as root";
  try {
    exportConfig(target, settings, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to save " + target.toStdString());
  }
  ::chmod(folder.toLocal8Bit().constData(), 0700);
  EXPECT_EQ(brv::test::readFile(target), "old bytes");
}

TEST_F(ZaroConfigFiles, ExportWhereNoFileCanBeMadeFails) {
  // Nobody, root included, can create a file in /proc, so this failure is also tested where the
  // previous test is skipped.
  EXPECT_THROW(exportConfig("/proc/zaro-export.config", settings, nullptr), std::runtime_error);
  EXPECT_FALSE(QFileInfo::exists("/proc/zaro-export.config"));
}

}  // namespace
}  // namespace brv::zaro

namespace brv::zaro {
namespace {

TEST(ZaroConfigWriter, EmptyValuesDuplicatesAndMissingSettings) {
  QTemporaryDir dir;
  AppSettings s;
  importConfig(test::put(dir, "a.config", test::fixtureBytes()), s, nullptr, nullptr);
  // Clears one plain value and one list, which are written differently: an empty value becomes
  // <value />, an empty list keeps its wrapper with one empty string inside.
  s.display.outputSize.clear();
  s.decoders.blocked.clear();
  s.display.theme = "Dark";
  const QString text = exportConfigText(s, nullptr);
  EXPECT_TRUE(text.contains(
      "<setting name=\"OutputSize\" serializeAs=\"String\">\r\n                <value />\r\n"));
  EXPECT_TRUE(text.contains(
      "<setting name=\"BlockedFilters\" serializeAs=\"Xml\">\r\n                <value>\r\n"
      "                    <ArrayOfString xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
      "                        <string />\r\n                    </ArrayOfString>\r\n"
      "                </value>\r\n"));
  // Of two settings of one name only the later one is read and rewritten.
  EXPECT_TRUE(text.contains("<value>Light</value>"));
  // The fixture has Theme twice, first Light and then Charcoal8. The reader takes the later one,
  // so Dark replaces that and Light stays.
  EXPECT_TRUE(text.contains("<value>Dark</value>"));
  EXPECT_FALSE(text.contains("<value>Charcoal8</value>"));
  // A setting the base document lacks is not added.
  EXPECT_FALSE(text.contains("MasterAudioMeter"));
}

TEST(ZaroConfigWriter, PortsOutsideTheRangeAreNoted) {
  QTemporaryDir dir;
  AppSettings s;
  QByteArray bytes = test::fixtureBytes();
  // 70000 is above 65535, the highest port, so the value is refused and not cut down to fit; 8088
  // is what the fresh settings already held.
  bytes.replace("<value>8090</value>", "<value>70000</value>");
  importConfig(test::put(dir, "a.config", bytes), s, nullptr, nullptr);
  EXPECT_EQ(s.web.port, 8088);
  EXPECT_TRUE(lastReport().notes.contains(
      "WebServerPort 70000 is not a port number: Brivane keeps its own port"));
}

}  // namespace
}  // namespace brv::zaro

namespace brv::zaro {
namespace {

// The reader finds exactly what the settings pattern finds.
TEST(ZaroConfigReader, AgreesWithTheSettingPattern) {
  // Group 3 spans the whole value element with its tags, the same stretch that valueStart and
  // valueEnd mark. The lazy match runs on past a closing value tag when no closing setting tag
  // follows it.
  const QRegularExpression pattern(
      R"re(<setting name="([^"]+)" serializeAs="(\w+)">\s*(<value\s*/>|<value>([\s\S]*?)</value>)\s*</setting>)re");
  // In the second text the value thus reaches to the later </value>. The others hold a setting
  // that is cut off, an empty name, a blank in the type, stray text after the value, a name
  // running into the next setting, and a misspelt closing tag.
  const QString texts[] = {
      QString::fromUtf8(test::fixtureBytes()),
      "<setting name=\"A\" serializeAs=\"String\"><value>x</value> y</value>\n</setting>",
      "<setting name=\"A\" serializeAs=\"String\"><value  />\t</setting><setting name=\"B\" "
      "serializeAs=\"S\"><value/>",
      "<setting name=\"\" serializeAs=\"String\"><value>x</value></setting>",
      "<setting name=\"A\" serializeAs=\"Str ing\"><value>x</value></setting>",
      "<setting name=\"A\" serializeAs=\"String\"><value/>x</setting><setting name=\"C\" "
      "serializeAs=\"X\">"
      "<value>1</value></setting>",
      "<setting name=\"A<setting name=\"B\" serializeAs=\"String\"><value>2</value></setting>",
      "<setting name=\"A\" "
      "serializeAs=\"String\"><value>a</value></settin><value>b</value></setting>",
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(80).toStdString());
    std::map<QString, std::pair<qint64, qint64>> expected;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      // Assigning by name lets a later duplicate replace an earlier one, as the reader does.
      expected[m.captured(1)] = {m.capturedStart(3), m.capturedEnd(3)};
    }
    std::map<QString, std::pair<qint64, qint64>> found;
    for (const auto& [name, s] : parseSettings(text)) found[name] = {s.valueStart, s.valueEnd};
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace brv::zaro

namespace brv::zaro {
namespace {

TEST(ZaroConfigWriter, LargeFilesAreNotKeptInTheSettings) {
  QTemporaryDir dir;
  AppSettings s;
  // An older kept text must not survive, or the next export would be built on a file other than
  // the one just imported.
  s.ext["zaroConfig"] = {{"text", "old"}};
  QByteArray bytes = test::fixtureBytes();
  // The filler alone is as long as the limit, so with the rest of the file the text is certain to
  // exceed it. The values are still imported; just the copy is dropped.
  bytes.replace("<value>first line", "<value>" + QByteArray(kMaxKeptConfigChars, 'x'));
  importConfig(test::put(dir, "big.config", bytes), s, nullptr, nullptr);
  EXPECT_EQ(s.display.outputSize, "1280x720");
  EXPECT_FALSE(s.ext.contains("zaroConfig"));
  EXPECT_TRUE(lastReport().notes.last().startsWith("The file is too large to keep"));
}

}  // namespace
}  // namespace brv::zaro
