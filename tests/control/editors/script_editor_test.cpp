// The script editor: the code box's keys and gutter, and the dialog's new
// names, save rules, close question, language choice, status, check,
// import and export.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextBlock>

#include "app/store.h"
#include "control/editors/script/ui/code_edit.h"
#include "control/editors/script/ui/script_editor.h"
#include "control/scripts/script_source.h"
#include "control/scripts/scripting.h"
#include "engine/engine_test_support.h"
#include "test_support.h"
#include "ui/ui_kit_support.h"

namespace brv::test {
namespace {

// Drives the code box with key events and the script editor through its own methods, reading the
// results from the text, the labels and the stored scripts. Scripts live in the process-wide Store
// and the output in Scripting, so the fixture resets both before each test. Message boxes and file
// dialogs are answered by ModalAnswers in the order they open, so the calls in a test must match
// its list of answers. The language shown is worked out from the text and follows each edit.
void keyPress(CodeEdit& edit, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&edit, &event);
}

// The editor holding `text` with the cursor at the "|" in it.
void loadAt(CodeEdit& edit, QString text) {
  // The marker's index becomes the cursor position once it has been cut out: "ab|c" gives the text
  // "abc" with the cursor at 2.
  const int at = text.indexOf('|');
  text.remove(at, 1);
  edit.setPlainText(text);
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(at);
  edit.setTextCursor(cursor);
}

TEST(CodeEdit, EnterKeepsAndOpensIndentation) {
  CodeEdit edit;
  // The new line copies the indentation of the old one and adds four spaces after a line that
  // opens a block, so two become six after Then. An End line adds none, although it contains If or
  // Function. Keywords match in any case, as "for" shows. Text to the right of the cursor moves
  // down behind the copied indentation.
  const std::vector<std::pair<QString, QString>> cases = {
      {"  If a = 1 Then|", "  If a = 1 Then\n      "},
      {"  End If|", "  End If\n  "},
      {"function f() {|", "function f() {\n    "},
      {"  End Function|", "  End Function\n  "},
      {"    Sleep|(100)", "    Sleep\n    (100)"},
      {"  for i = 1 To 3|", "  for i = 1 To 3\n      "},
  };
  for (const auto& [before, after] : cases) {
    loadAt(edit, before);
    keyPress(edit, Qt::Key_Return);
    EXPECT_EQ(edit.toPlainText(), after) << before.toStdString();
  }
  loadAt(edit, "  x|");
  keyPress(edit, Qt::Key_Return, Qt::ControlModifier);  // the box's own handling
  EXPECT_FALSE(edit.toPlainText().startsWith("  x\n  "));
}

TEST(CodeEdit, TabIndentsAndShiftTabOutdentsInOneUndoStep) {
  CodeEdit edit;
  loadAt(edit, "ab|c");
  keyPress(edit, Qt::Key_Tab);
  // Tab inserts four spaces wherever the cursor is and does not fill up to a tab stop, which would
  // add just two here.
  EXPECT_EQ(edit.toPlainText(), "ab    c");
  // One outdent takes either leading spaces or one tab, not both: the first removes two spaces and
  // stops at the tab, the second removes the tab. The key may arrive as Backtab or as Tab with
  // Shift, and both forms must work.
  loadAt(edit, "  \tx|");
  keyPress(edit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(edit.toPlainText(), "\tx");
  keyPress(edit, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(edit.toPlainText(), "x");

  edit.setPlainText("one\ntwo\nthree\nfour\nfive");
  QTextCursor cursor = edit.textCursor();
  // Position 5 lies after the "t" of "two", since "one" and its line break take up 0 to 3. The
  // line is indented from its start even though the selection begins inside it, while "five" stays
  // as it is because the selection ends right at its beginning.
  cursor.setPosition(5);  // middle of "two"
  cursor.setPosition(edit.document()->findBlockByNumber(4).position(),
                     QTextCursor::KeepAnchor);  // start of "five"
  edit.setTextCursor(cursor);
  keyPress(edit, Qt::Key_Tab);
  EXPECT_EQ(edit.toPlainText(), "one\n    two\n    three\n    four\nfive");
  // A single undo must take back the indentation of three lines, so the edit has to be grouped
  // into one step.
  edit.undo();
  EXPECT_EQ(edit.toPlainText(), "one\ntwo\nthree\nfour\nfive");
  EXPECT_FALSE(edit.toPlainText().contains('\t'));
}

TEST(CodeEdit, GutterGrowsAtAThousandLines) {
  CodeEdit edit;
  const int digit = QFontMetrics(edit.font()).horizontalAdvance(QLatin1Char('9'));
  // The gutter has room for at least three digits plus 12 pixels, so its width stays the same from
  // 1 to 999 lines and the text doesn't shift.
  EXPECT_EQ(edit.gutterWidth(), 3 * digit + 12);
  // The text after the last line break counts as a line of its own, even when empty, so 998 breaks
  // make 999 lines. The appended line is the thousandth and needs a fourth digit.
  edit.setPlainText(QString("x\n").repeated(998));  // 999 lines
  EXPECT_EQ(edit.blockCount(), 999);
  EXPECT_EQ(edit.gutterWidth(), 3 * digit + 12);
  edit.appendPlainText("y");
  EXPECT_EQ(edit.gutterWidth(), 4 * digit + 12);
  EXPECT_EQ(edit.font().styleHint(), QFont::Monospace);
  EXPECT_TRUE(QFontInfo(edit.font()).fixedPitch());
}

// Starts each test with a reset store, cleared script output and a temporary folder that is
// deleted along with the test object.
class ScriptEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProduction();
    Scripting::get().clearOutput();
    ASSERT_TRUE(dir.isValid());
  }
  static Script stored(const std::string& id, const std::string& name,
                       const std::string& code = {}) {
    Script s;
    s.id = id;
    s.name = name;
    s.code = code;
    return s;
  }
  QLabel* label(ScriptEditor& e, const char* name) { return e.findChild<QLabel*>(name); }
  QTemporaryDir dir;
};

TEST_F(ScriptEditorTest, NewNamesSavingAndTheCloseQuestion) {
  // A new script takes the first free number, and names are compared without regard to case:
  // SCRIPT2 occupies 2, so the new one is Script3.
  Store::get().settings.scripts = {stored("a", "Script1"), stored("b", "SCRIPT2"),
                                   stored("c", "Intro")};
  {
    ScriptEditor fresh("", nullptr);
    EXPECT_EQ(fresh.nameField()->text(), "Script3");
    EXPECT_FALSE(fresh.changed());
    // With no answers prepared, the count of 0 shows that cancelling opened no box.
    ModalAnswers none({});
    fresh.cancel();  // unchanged: no question
    EXPECT_EQ(none.count(), 0);
  }
  Store::get().settings.scripts.clear();
  EXPECT_EQ(ScriptEditor("", nullptr).nameField()->text(), "Script1");
  Store::get().settings.scripts = {stored("a", "intro"), stored("c", "Intro2")};

  ScriptEditor editor("a", nullptr);
  // The answers are used up in order: the first two close the error boxes of the refused saves,
  // and the third says Yes to the question on cancelling.
  ModalAnswers errors({closeIt(), closeIt(), press("Yes")});
  editor.nameField()->setText("  ");
  EXPECT_FALSE(editor.saveScript());
  // This differs from the stored Intro2 only in case, which still counts as a duplicate.
  editor.nameField()->setText("intro2");
  EXPECT_FALSE(editor.saveScript());
  ASSERT_EQ(errors.count(), 2);
  EXPECT_TRUE(errors.seen[0].contains("Please enter a Name for the script."))
      << errors.seen[0].toStdString();
  EXPECT_TRUE(errors.seen[1].contains("A script named \"intro2\" already exists."))
      << errors.seen[1].toStdString();
  editor.nameField()->setText("  Intro ");  // its own name in other letters
  editor.cancel();                          // asks, Yes saves
  EXPECT_EQ(errors.count(), 3);
  // The question quotes the name as typed, blanks included, while the stored name below has been
  // trimmed.
  EXPECT_TRUE(errors.seen[2].contains("Save changes to \"  Intro \"?"));
  // Saving replaces the script in its place, so there are still two and the first one carries the
  // new name.
  ASSERT_EQ(Store::get().settings.scripts.size(), 2u);
  EXPECT_EQ(Store::get().settings.scripts[0].name, "Intro");
  EXPECT_EQ(Store::get().settings.scripts[1].name, "Intro2");
}

TEST_F(ScriptEditorTest, LanguageChoiceStatusAndCheck) {
  ScriptEditor editor("", nullptr);
  auto* language = editor.findChild<QComboBox*>("scriptLanguage");
  EXPECT_EQ(language->currentText(), "VB.NET");
  EXPECT_EQ(label(editor, "scriptLanguageLabel")->text(), "VB.NET (subset)");
  editor.code()->setPlainText("API.Function(\"Cut\")");
  // This code has no word that tells the languages apart, so choosing JavaScript has to add the
  // marker line, and choosing VB.NET takes it out again.
  editor.switchLanguage("JavaScript");
  EXPECT_EQ(editor.code()->toPlainText(), "// js\nAPI.Function(\"Cut\")");
  EXPECT_EQ(language->currentText(), "JavaScript");
  editor.switchLanguage("VB.NET");
  EXPECT_EQ(editor.code()->toPlainText(), "API.Function(\"Cut\")");

  // Marker and words: the first pick removes the marker, the second is
  // refused.
  editor.code()->setPlainText("// js\nconst a = 1;\nconst b = 2;\nconst = 3;");
  ModalAnswers refusal({closeIt()});
  // Removing the marker isn't enough, because const still marks the code as JavaScript. The first
  // call therefore changes the text but not the language, and opens no box. The second finds no
  // marker to remove and has to explain its refusal.
  editor.switchLanguage("VB.NET");
  EXPECT_EQ(refusal.count(), 0);
  EXPECT_EQ(language->currentText(), "JavaScript");
  editor.switchLanguage("VB.NET");
  ASSERT_EQ(refusal.count(), 1);
  EXPECT_TRUE(refusal.seen[0].contains("This code uses JavaScript syntax"));
  EXPECT_EQ(language->currentText(), "JavaScript");

  auto* output = editor.findChild<QPlainTextEdit*>("scriptOutput");
  EXPECT_EQ(output->toPlainText(), "No output");
  editor.test();
  processPending();
  EXPECT_TRUE(output->toPlainText().endsWith("(line 3)")) << output->toPlainText().toStdString();
  // The plain text carries no colour, so the error colour is looked for in the html property.
  EXPECT_TRUE(output->property("html").toString().contains("#FF6B6B"));
  editor.code()->setPlainText("let x = 1");
  EXPECT_EQ(language->currentText(), "JavaScript");
  editor.test();
  processPending();
  EXPECT_TRUE(output->toPlainText().endsWith("(JavaScript): no errors found."));
  // var alone is no sign of JavaScript here, though a run takes it as such.
  editor.code()->setPlainText("var x = 1");
  EXPECT_EQ(language->currentText(), "VB.NET");
  EXPECT_EQ(label(editor, "scriptLanguageLabel")->text(), "VB.NET (subset)");
  editor.code()->setPlainText("let x = 1");
  // The green result of the last check is still there: editing the code doesn't clear the output.
  EXPECT_TRUE(output->property("html").toString().contains("#7CD67C"));
  EXPECT_EQ(label(editor, "scriptLines")->text(), "1 lines");
  EXPECT_EQ(label(editor, "scriptRunState")->text(), "Stopped");

  // "Modified" follows a trailing blank of the name.
  EXPECT_TRUE(label(editor, "scriptModified")->isVisibleTo(&editor));  // the code changed
  // A new editor starts with empty code, so emptying the box restores the starting state and
  // "Modified" must disappear.
  editor.code()->setPlainText("");
  EXPECT_FALSE(label(editor, "scriptModified")->isVisibleTo(&editor));
  editor.nameField()->setText(editor.nameField()->text() + " ");
  // setText doesn't emit textEdited, which Qt keeps for typing by the user, so the test sends the
  // signal itself.
  Q_EMIT editor.nameField()->textEdited(editor.nameField()->text());
  EXPECT_TRUE(label(editor, "scriptModified")->isVisibleTo(&editor));
}

TEST_F(ScriptEditorTest, LanguageFollowsEveryEdit) {
  ScriptEditor editor("", nullptr);
  auto* language = editor.findChild<QComboBox*>("scriptLanguage");
  auto shown = [&] { return language->currentText() == "JavaScript"; };
  // The texts cover the marker in other letters, after blank lines and on a later line, broken
  // markers, words from both languages, a no-break space around "let", and no text at all.
  const char* const texts[] = {"// JS\nDim x",       "  \n\n//js\nx",     "x\n// js",
                               "//\n\n  js x",       "// \n x js",        "const x = 1",
                               "const x = 1\nDim y", "var x = 1",         "If a Then\nEnd If",
                               "Function=Cut",       "a\u00a0let\u00a0b", ""};
  for (const char* text : texts) {
    editor.code()->setPlainText(QString::fromUtf8(text));
    // The rule is given the text as the box returns it, not the literal, because Qt turns no-break
    // spaces into ordinary ones in toPlainText().
    EXPECT_EQ(shown(), scripts::showsAsJavaScript(editor.code()->toPlainText())) << text;
  }
  // The editor's rule and a run's part only on var.
  EXPECT_FALSE(scripts::showsAsJavaScript("var x = 1"));
  EXPECT_TRUE(scripts::isJavaScript("var x = 1"));
  EXPECT_TRUE(scripts::showsAsJavaScript("var x = 1\nconst y = 2"));
  EXPECT_FALSE(scripts::showsAsJavaScript("const x = 1\nDim y"));
  // Edits in the middle, and their undo, count like the whole text.
  editor.code()->setPlainText(QString("x = 1\n").repeated(50) + "let y = 2\n" +
                              QString("z\n").repeated(50));
  EXPECT_TRUE(shown());
  // The insertion is 30 lines above the "let", which sits in block 50 counted from 0. Dim
  // outweighs let, so the language must change although the line with "let" was not touched.
  QTextCursor cursor(editor.code()->document()->findBlockByNumber(20));
  cursor.insertText("Dim q ");
  EXPECT_FALSE(shown());
  editor.code()->undo();
  EXPECT_TRUE(shown());
  cursor = QTextCursor(editor.code()->document()->findBlockByNumber(50));
  // The selection ends before the line break, so the line remains as an empty one when its text
  // goes.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();  // the only "let" goes
  EXPECT_FALSE(shown());
  EXPECT_FALSE(editor.code()->toPlainText().contains("let"));
}

TEST_F(ScriptEditorTest, ImportAndExportFiles) {
  // The extension counts in any case: macro.JS holds no JavaScript words, so the import has to add
  // the marker. The .vb file starts with the marker, and its text is taken over unchanged.
  const QString macro = dir.filePath("macro.JS"), vb = dir.filePath("x.vb"),
                bad = dir.filePath("bad.txt");
  ASSERT_TRUE(writeFile(macro, "API.Function(\"Cut\")"));
  ASSERT_TRUE(writeFile(vb, "// js\nconst a = 1"));
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one.
  // The two bytes are not valid UTF-8, and each must show up as a replacement character instead of
  // failing the import.
  ASSERT_TRUE(writeFile(bad, QByteArray("A\xff\xfe"
                                        "B")));
  const QString out = dir.filePath("Intro.js"), nowhere = dir.filePath("missing/Intro.js");
  QStringList texts;
  ScriptEditor editor("", nullptr);
  // Six answers in the order of use: three files to import, a path that can't be written, the
  // error box it causes, and a path that works.
  ModalAnswers answers({
      fileAnswer(macro),
      fileAnswer(vb),
      fileAnswer(bad),
      fileAnswer(nowhere),
      [&](QWidget& box) {
        texts << static_cast<QMessageBox&>(box).text();
        box.close();
      },
      fileAnswer(out),
  });
  editor.importScript();
  EXPECT_EQ(editor.code()->toPlainText(), "// js\nAPI.Function(\"Cut\")");
  editor.importScript();
  EXPECT_EQ(editor.code()->toPlainText(), "// js\nconst a = 1");
  editor.importScript();
  EXPECT_EQ(editor.code()->toPlainText(), QString("A") + QChar(0xFFFD) + QChar(0xFFFD) + "B");
  editor.nameField()->setText("Intro");
  editor.code()->setPlainText("// js\nconst é = 1");
  editor.exportScript();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith("Unable to export the script: "));
  // A failed export must not create the missing folder or leave a file behind.
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  editor.exportScript();
  // The file holds the plain UTF-8 bytes of the text, with no byte order mark in front and no line
  // break added at the end.
  EXPECT_EQ(readFile(out), QByteArray("// js\nconst é = 1"));
  EXPECT_EQ(answers.count(), 6);
}

}  // namespace
}  // namespace brv::test
