// Shortcut files and the Shortcut Templates window: files read as
// templates (the program's own JSON, a registered format, bad and hostile
// files), the file written by Export and read back, and the window's
// selection, drawing, Apply with its question, Import and Export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/registries/settings_formats.h"
#include "app/store.h"
#include "control/editors/shortcut_files.h"
#include "control/editors/shortcut_templates.h"
#include "control/editors/ui/shortcut_templates_window.h"
#include "editors_fixture.h"
#include "state/json_map.h"

namespace brv::test {
namespace {

class ShortcutFilesTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    importedTemplates().clear();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    importedTemplates().clear();
    ShortcutFormatRegistry::list().clear();
    EditorsTest::TearDown();
  }
  QString file(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeFile(path, text));
    return path;
  }
  static const ShortcutTemplate& imported(const QString& name) {
    for (const ShortcutTemplate& t : importedTemplates())
      if (t.name == name) return t;
    throw std::runtime_error("no imported template " + name.toStdString());
  }
  static std::string importError(const QString& path) {
    try {
      importShortcutFile(path);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(imported)";
  }
  QTemporaryDir dir;
};

Shortcut filed(const std::string& key, const std::string& fn) {
  Shortcut s;
  s.id = "from-file";
  s.key = key;
  s.fn = fn;
  return s;
}

TEST_F(ShortcutFilesTest, OwnFilesNamesKindsAndFreshIds) {
  EXPECT_EQ(importShortcutFile(file("my keys.json", R"([{"id": "x", "key": "F1", "fn": "Cut"}])")),
            "my keys");
  const ShortcutTemplate& bare = imported("my keys");
  EXPECT_EQ(bare.display, "Keyboard");
  const std::vector<Shortcut> rows = bare.build();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fn, "Cut");
  EXPECT_NE(rows[0].id, "x");
  EXPECT_NE(bare.build()[0].id, rows[0].id);

  const QString deck = file("d.json", R"({"name": "Deck", "display": "Stream Deck 15",
      "shortcuts": [{"key": "F13"}, {"key": "F14"}, 5]})");
  EXPECT_EQ(importShortcutFile(deck), "Deck");
  EXPECT_EQ(imported("Deck").display, "Stream Deck 15");
  const std::vector<Shortcut> deckRows = imported("Deck").build();
  ASSERT_EQ(deckRows.size(), 3u);
  EXPECT_EQ(deckRows[2].key, "None");  // not an object: the starting record
  EXPECT_EQ(importShortcutFile(deck), "Deck (2)");

  EXPECT_EQ(importShortcutFile(file("x.json", R"({"name": "Current", "display": "stream deck 15",
      "shortcuts": [{}]})")),
            "Current (2)");
  EXPECT_EQ(imported("Current (2)").display, "Keyboard");
  EXPECT_EQ(importShortcutFile(file("a.b.json", R"({"shortcuts": [{"key": "A"}]})")), "a.b");
  const QString nul =
      importShortcutFile(file("n.json", R"({"name": "De\u0000sk", "shortcuts": [{}]})"));
  EXPECT_EQ(nul.size(), 5);
  EXPECT_EQ(importedTemplates().size(), 6u);
}

// A shortcut whose Value its function would refuse is left out of the
// import, named with the function's words; the others are kept, and a file
// of only such shortcuts is refused.
TEST_F(ShortcutFilesTest, AShortcutWhoseValueItsFunctionRefusesIsLeftOutAndNamed) {
  QStringList refused;
  EXPECT_EQ(importShortcutFile(file("mixed.json", R"([
      {"key": "F1", "fn": "SetCountdown", "value": "abc"},
      {"key": "F2", "fn": "SetCountdown", "value": "1:30"},
      {"key": "F3", "fn": "SetTransitionEffect1", "value": "NoSuchEffect"},
      {"key": "F4", "fn": "Cut", "value": "anything"}])"),
                               &refused),
            "mixed");
  const std::vector<Shortcut> rows = imported("mixed").build();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, "F2");
  EXPECT_EQ(rows[0].value, "1:30");
  EXPECT_EQ(rows[1].key, "F4");
  ASSERT_EQ(refused.size(), 2);
  EXPECT_EQ(refused[0],
            "Shortcut 1 (F1): SetCountdown: Value is not a time (hh:mm:ss, mm:ss or seconds): abc");
  EXPECT_TRUE(refused[1].startsWith(
      "Shortcut 3 (F3): SetTransitionEffect1: Not a transition effect: NoSuchEffect"))
      << refused[1].toStdString();

  ShortcutFormatRegistry::add(
      {{"deck"}, "Deck (*.deck)", [](const QString&, QString*) {
         return std::vector<Shortcut>{filed("F5", "SetInputName"), filed("F6", "Cut")};
       }});
  refused.clear();
  EXPECT_EQ(importShortcutFile(file("keys.deck", "x"), &refused), "keys");
  ASSERT_EQ(imported("keys").build().size(), 1u);
  EXPECT_EQ(imported("keys").build()[0].key, "F6");
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused[0],
            "Shortcut 1 (F5): SetInputName: Value = the input's new name, which cannot be empty");

  EXPECT_EQ(
      importError(file("none.json", R"([{"key": "F1", "fn": "SetCountdown", "value": "abc"}])")),
      "No shortcuts found in file");
}

TEST_F(ShortcutFilesTest, BadFilesAreRefusedAndImportNothing) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.json")).constData(), 0600), 0);
  QByteArray big(50 * 1024 * 1024, ' ');
  big.prepend("[");
  big.append("]");
  struct Case {
    QString path;
    std::string error;  // empty: any message
  };
  const std::vector<Case> cases = {
      {file("empty-object.json", "{}"), "No shortcuts found in file"},
      {file("empty-list.json", R"({"shortcuts": []})"), "No shortcuts found in file"},
      {file("number.json", R"({"shortcuts": 5})"), "No shortcuts found in file"},
      {file("bare-empty.json", "[]"), "No shortcuts found in file"},
      {file("string.json", R"("text")"), ""},
      {file("broken.json", "[{"), ""},
      {file("comment.json", "// c\n[{}]"), ""},
      {file("big.json", big), "too large"},
      {dir.filePath("pipe.json"), ""},
      {dir.filePath("missing.json"), ""},
      {dir.filePath("nu") + QChar(0) + "l.json", ""}};
  for (const Case& c : cases) {
    const std::string error = importError(c.path);
    EXPECT_NE(error, "(imported)") << c.path.toStdString();
    if (!c.error.empty()) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  EXPECT_TRUE(importedTemplates().empty());
}

TEST_F(ShortcutFilesTest, RegisteredFormatsNameTheirKind) {
  std::vector<Shortcut> rows;
  QString setName;
  ShortcutFormatRegistry::add({{"fake"}, "Fake (*.fake)", [&](const QString& path, QString* name) {
                                 if (path.contains("throws"))
                                   throw std::runtime_error("No fake shortcuts here");
                                 if (!setName.isEmpty()) *name = setName;
                                 return rows;
                               }});
  const QString path = file("Desk.FAKE", "");
  EXPECT_EQ(importError(path), "No shortcuts found in file");
  EXPECT_EQ(importError(file("throws.fake", "")), "No fake shortcuts here");

  Shortcut cc = filed("MIDIControlChange", "SetVolume"), note = filed("MIDINoteOn", "Cut");
  cc.midi = ShortcutMidi{1, 7, "ControlChange"};
  note.midi = ShortcutMidi{1, 3, "Note"};
  struct Case {
    QString setName;
    std::vector<Shortcut> rows;
    QString name, kind;
  };
  const std::vector<Case> cases = {
      {"", {filed("F1", "Cut")}, "Desk", "Keyboard"},
      {"", {note, cc}, "Desk (2)", "MIDI ControlChange"},
      {"", {note}, "Desk (3)", "X-keys / MIDI Note"},
      {"My launchcontrol set", {note, cc}, "My launchcontrol set", "LaunchControlXL"},
      {"XKE-64 v3 keys", {note}, "XKE-64 v3 keys", "X-keys XKE-64 Replay v3"},
      {"Big xbox pad", {filed("A", "Cut")}, "Big xbox pad", "Joystick / XBOX Controller"}};
  for (const Case& c : cases) {
    setName = c.setName;
    rows = c.rows;
    EXPECT_EQ(importShortcutFile(path), c.name);
    EXPECT_EQ(imported(c.name).display, c.kind) << c.name.toStdString();
    const std::vector<Shortcut> built = imported(c.name).build();
    ASSERT_EQ(built.size(), c.rows.size());
    EXPECT_NE(built[0].id, "from-file");
  }
  EXPECT_EQ(shortcutFileFilter("Brivane Shortcuts (*.json *.brvpshortcuts)"),
            "All Shortcut Files (*.json *.fake);;Brivane Shortcuts (*.json *.brvpshortcuts);;Fake "
            "(*.fake);;"
            "All Files (*)");
}

TEST_F(ShortcutFilesTest, ExportedTextReadsBackWithNewIds) {
  std::vector<Shortcut> rows = {filed("F1", "Cut"), filed("MIDIControlChange", "SetVolume")};
  rows[1].midi = ShortcutMidi{2, 21, "ControlChange"};
  rows[0].title = "Schnitt ä";
  const QByteArray text = shortcutFileText("Exported Shortcuts", "MIDI ControlChange", rows);
  EXPECT_TRUE(text.startsWith(
      "{\n  \"display\": \"MIDI ControlChange\",\n  \"format\": \"Brivane-shortcuts\",\n"
      "  \"name\": \"Exported Shortcuts\",\n  \"shortcuts\": ["))
      << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("Schnitt ä"));
  EXPECT_FALSE(text.endsWith('\n'));
  EXPECT_EQ(importShortcutFile(file("out.json", text)), "Exported Shortcuts");
  const ShortcutTemplate& back = imported("Exported Shortcuts");
  EXPECT_EQ(back.display, "MIDI ControlChange");
  std::vector<Shortcut> read = back.build();
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_NE(read[i].id, rows[i].id);
    read[i].id = rows[i].id;
    EXPECT_EQ(read[i], rows[i]) << i;
  }

  // A hundred thousand rows read and build.
  json many = json::array();
  for (int i = 0; i < 100000; ++i) many.push_back({{"key", "A"}, {"fn", "Cut"}});
  EXPECT_EQ(importShortcutFile(file("many.json", QByteArray::fromStdString(dumpJson(many, -1)))),
            "many");
  EXPECT_EQ(imported("many").build().size(), 100000u);
}

// The window: the list, "Display as", the count and Apply.
struct TemplatesWindowParts {
  QListWidget* list;
  QComboBox* displayAs;
  QLabel* count;
  QPushButton* apply;
  explicit TemplatesWindowParts(QWidget& w)
      : list(child<QListWidget>(w, "templateList")),
        displayAs(child<QComboBox>(w, "displayAs")),
        count(child<QLabel>(w, "templateCount")),
        apply(static_cast<QPushButton*>(buttonText(w, "Apply"))) {}
  void select(const QString& name) {
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->setCurrentItem(found[0]);
  }
};

TEST_F(ShortcutFilesTest, WindowShowsAppliesAndRedrawsCurrent) {
  QStringList seen;
  std::size_t afterAppend = 0, afterReplace = 0;
  QSet<std::string> ids;
  ModalAnswers answers({
      [&](QWidget& w) {
        TemplatesWindowParts parts(w);
        processPending();
        seen << parts.list->currentItem()->text() << QString::number(parts.apply->isEnabled())
             << parts.displayAs->currentText() << parts.count->text();
        EXPECT_FALSE(child<QLabel>(w, "templatePicture")->pixmap().isNull());
        parts.select("Stream Deck 15");
        seen << parts.displayAs->currentText() << parts.count->text()
             << QString::number(parts.apply->isEnabled());
        parts.displayAs->setCurrentText("X-keys / MIDI Note");  // drawn as another kind
        parts.apply->click();                                   // no shortcuts yet: no question
        EXPECT_EQ(Store::get().settings.shortcuts.size(), 15u);
        parts.apply->click();  // Append
        afterAppend = Store::get().settings.shortcuts.size();
        for (const Shortcut& s : Store::get().settings.shortcuts) ids.insert(s.id);
        parts.apply->click();  // Cancel
        parts.select("X-Keys 24");
        parts.apply->click();  // Replace
        afterReplace = Store::get().settings.shortcuts.size();
        auto* picture = child<QLabel>(w, "templatePicture");
        const qint64 drawn = picture->pixmap().cacheKey();
        Store::get().updateSettings([](AppSettings& s) { s.shortcuts.pop_back(); });
        EXPECT_EQ(picture->pixmap().cacheKey(), drawn);  // not "Current": not drawn again
        parts.select("Current");
        seen << parts.count->text();
        Store::get().updateSettings([](AppSettings& s) { s.shortcuts.pop_back(); });
        seen << parts.count->text();
        buttonText(w, "Close")->click();
      },
      [&](QWidget& box) {
        seen << static_cast<QMessageBox&>(box).text();
        clickModalButton(box, "Append");
      },
      press("Cancel"),
      press("Replace"),
  });
  openShortcutTemplates();
  EXPECT_EQ(seen, (QStringList{"Current", "0", "Keyboard", "0 shortcuts", "Stream Deck 15",
                               "15 shortcuts", "1",
                               "Apply the \"Stream Deck 15\" template (15 shortcuts)?",
                               "23 shortcuts", "22 shortcuts"}));
  EXPECT_EQ(afterAppend, 30u);
  EXPECT_EQ(ids.size(), 30);
  EXPECT_EQ(afterReplace, 24u);
  EXPECT_EQ(Store::get().settings.shortcuts.size(), 22u);
}

// A template the settings file could not hold beside the settings is
// refused with the reason and applies nothing.
TEST_F(ShortcutFilesTest, ATemplatePastTheSettingsSizeIsNotApplied) {
  Store::get().settings.ext = json{{"bulk", std::string(12 << 20, 'b')}};
  const QString big = file(
      "Big.json",
      QByteArray::fromStdString(json{
          {"name", "Big"},
          {"shortcuts", {{{"key", "F1"}, {"fn", "Cut"}, {"value", std::string(5 << 20, 'v')}}}}}
                                    .dump()));
  QString error;
  ModalAnswers answers({
      [&](QWidget& w) {
        TemplatesWindowParts parts(w);
        buttonText(w, "Import")->click();
        EXPECT_EQ(parts.list->currentItem()->text(), "Big");
        parts.apply->click();
        buttonText(w, "Close")->click();
      },
      fileAnswer(big),
      [&](QWidget& box) {
        error = static_cast<QMessageBox&>(box).text();
        box.close();
      },
  });
  openShortcutTemplates();
  EXPECT_TRUE(error.startsWith("Unable to apply the template: The settings would take ") &&
              error.endsWith("more than the 16 MiB a settings file may hold"))
      << error.toStdString();
  EXPECT_TRUE(Store::get().settings.shortcuts.empty());
}

TEST_F(ShortcutFilesTest, WindowImportsAppliesRiskyRowsDisabledAndExports) {
  const QString risky = file("Risky.json", R"({"name": "Risky", "shortcuts": [
      {"key": "F1", "fn": "SendKeys", "value": "rm -rf ~{ENTER}"}, {"key": "F2", "fn": "ScriptStart"},
      {"key": "F3", "fn": "Cut"}]})");
  const QString empty = file("Empty.json", "[]");
  const QString exported = dir.filePath("out.json");
  const QString nowhere = dir.filePath("missing/folder/out.json");
  QString question, errorText;
  ModalAnswers answers({
      [&](QWidget& w) {
        TemplatesWindowParts parts(w);
        buttonText(w, "Import")->click();  // a file without shortcuts
        buttonText(w, "Import")->click();  // Risky
        EXPECT_EQ(parts.list->currentItem()->text(), "Risky");
        EXPECT_EQ(parts.count->text(), "3 shortcuts");
        EXPECT_TRUE(Store::get().settings.shortcuts.empty());  // nothing until applied
        parts.apply->click();
        buttonText(w, "Export")->click();
        buttonText(w, "Export")->click();
        buttonText(w, "Close")->click();
      },
      fileAnswer(empty),
      [&](QWidget& box) {
        errorText = box.windowTitle() + ": " + static_cast<QMessageBox&>(box).text();
        box.close();
      },
      fileAnswer(risky),
      [&](QWidget& box) {
        question = static_cast<QMessageBox&>(box).informativeText();
        clickModalButton(box, "Append");
      },
      fileAnswer(nowhere),
      [&](QWidget& box) {
        EXPECT_TRUE(
            static_cast<QMessageBox&>(box).text().startsWith("Unable to export shortcuts: "));
        box.close();
      },
      fileAnswer(exported),
  });
  openShortcutTemplates();
  EXPECT_EQ(errorText, "Import: Unable to import shortcuts: No shortcuts found in file");
  EXPECT_TRUE(question.contains("2 of them run scripts or send keys: they are added disabled."))
      << question.toStdString();
  const auto& list = Store::get().settings.shortcuts;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].disabled);
  EXPECT_TRUE(list[1].disabled);
  EXPECT_FALSE(list[2].disabled);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  json doc;
  ASSERT_TRUE(parseJson(readFile(exported).toStdString(), doc));
  EXPECT_EQ(doc["name"], "Risky");
  EXPECT_EQ(doc["format"], "Brivane-shortcuts");
  EXPECT_EQ(doc["shortcuts"].size(), 3u);
  EXPECT_EQ(answers.count(), 8);
}

}  // namespace
}  // namespace brv::test
