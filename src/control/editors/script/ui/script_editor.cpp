/*
 * Edits a copy of one script and writes it to the settings only in saveScript(). Edits and runner
 * changes lead to refreshStatus(), which derives the status bar, the language choice, the buttons
 * and the output pane from the current text and the runner. The language is not stored by the
 * dialog: it is read from the text, so choosing another one means changing the text. saved_ and
 * savedCode_ are the baseline that "Modified" and the question on Cancel compare against, and they
 * move when a save succeeds.
 */
#include "control/editors/script/ui/script_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/atomic_file.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "control/editors/ui/editor_parent.h"
#include "control/editors/script/ui/code_edit.h"
#include "control/scripts/script_check.h"
#include "control/scripts/script_source.h"
#include "control/scripts/scripting.h"
#include "state/defaults.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

constexpr int kToastMs = 2500;
// The largest script file that is imported.
constexpr qint64 kMaxScriptFileBytes = 16ll * 1024 * 1024;
const char* const kTitle = "Edit Script";

// Shown only while the editor is empty; it is not part of the document, so a check, a run or a
// save does not see it.
const char* const kPlaceholder =
    "' VB.NET example (zAro compatible):\n"
    "API.Function(\"Fade\", Input:=\"1\", Duration:=1000)\n"
    "Sleep(2000)\n"
    "API.Function(\"Cut\")\n"
    "\n"
    "// or JavaScript (start with // js):\n"
    "// API.Function(\"Cut\", { Input: \"2\" })";

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Returns a copy, so edits stay out of the settings until saveScript(). A new record is not in the
// settings either; its name takes the first free number, ignoring case: with "Script1" and
// "SCRIPT2" present it becomes "Script3".
Script openRecord(const std::string& id) {
  const std::vector<Script>& scripts = Store::get().settings.scripts;
  for (const Script& s : scripts)
    if (s.id == id) return s;
  QSet<QString> names;
  for (const Script& s : scripts) names.insert(fromUtf8(s.name).toLower());
  int n = 1;
  while (names.contains(QString("script%1").arg(n))) ++n;
  Script fresh;
  fresh.id = uid();
  fresh.name = QString("Script%1").arg(n).toStdString();
  return fresh;
}

QString outputHtml(const QStringList& lines) {
  if (lines.isEmpty()) return "<span style='color:#666'>No output</span>";
  QString html;
  for (const QString& line : lines) {
    // "no errors found" contains "error" itself, so it has to be tested first or a good result
    // would turn red.
    const char* colour = line.contains("no errors found", Qt::CaseInsensitive) ? "#7CD67C"
                         : line.contains("error", Qt::CaseInsensitive)         ? "#FF6B6B"
                                                                               : "#C8C8C8";
    // Escaping keeps a "<" printed by a script from being read as markup. Both values go in with
    // one arg() call, so a "%1" inside the line stays as it is.
    html += QString("<div style='color:%1'>%2</div>").arg(colour, line.toHtmlEscaped());
  }
  return html;
}

}  // namespace

// The members are set in their declared order: saved_ copies record_, and savedCode_ reads saved_.
// The widgets are filled before any signal is connected, because refreshStatus() uses them all,
// down to start_ and stop_; the call at the end gives the first status.
ScriptEditor::ScriptEditor(const std::string& id, QWidget* parent)
    : Window(kTitle, 900, 680, parent, false),
      record_(openRecord(id)),
      saved_(record_),
      savedCode_(fromUtf8(saved_.code)) {
  setSizeGripEnabled(true);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(new QLabel("Name"));
  name_ = new QLineEdit(fromUtf8(record_.name));
  name_->setObjectName("scriptName");
  name_->setFixedWidth(220);
  top->addWidget(name_);
  local_ = new QCheckBox("Local Script (This Preset Only)");
  local_->setChecked(record_.local);
  top->addWidget(local_);
  top->addStretch();
  top->addWidget(new QLabel("Language"));
  language_ = new QComboBox;
  language_->setObjectName("scriptLanguage");
  language_->addItems({"VB.NET", "JavaScript"});
  language_->setFixedWidth(110);
  language_->setToolTip(
      "VB.NET as in zAro scripts (API.Function, API.XML, Sleep, Dim, If / For / Do / Select Case, "
      "Try / "
      "Catch, XmlDocument, Dictionary, List) or JavaScript (// js on the first line)");
  top->addWidget(language_);
  bodyLayout->addLayout(top);

  code_ = new CodeEdit;
  code_->setPlainText(fromUtf8(record_.code));
  code_->setPlaceholderText(kPlaceholder);
  bodyLayout->addWidget(code_, 1);

  auto* status = new QWidget;
  status->setObjectName("scStatus");
  status->setStyleSheet("#scStatus{background:#1A3C75;} QLabel{color:#fff;font-size:11px;}");
  status->setFixedHeight(20);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(8, 0, 8, 0);
  statusRow->setSpacing(12);
  position_ = new QLabel;
  languageLabel_ = new QLabel;
  lines_ = new QLabel;
  runState_ = new QLabel;
  modified_ = new QLabel("Modified");
  modified_->setStyleSheet("color:#FFD54F;");
  position_->setObjectName("scriptPosition");
  languageLabel_->setObjectName("scriptLanguageLabel");
  lines_->setObjectName("scriptLines");
  runState_->setObjectName("scriptRunState");
  modified_->setObjectName("scriptModified");
  statusRow->addWidget(position_);
  statusRow->addWidget(languageLabel_);
  statusRow->addWidget(lines_);
  statusRow->addStretch();
  statusRow->addWidget(runState_);
  statusRow->addWidget(modified_);
  bodyLayout->addWidget(status);

  auto* outputRow = new QHBoxLayout;
  outputRow->setSpacing(6);
  auto* outputLabel = new QLabel("Output");
  outputLabel->setStyleSheet("color:#AEB4BA;");
  outputRow->addWidget(outputLabel);
  outputRow->addStretch();
  auto* clear = new QPushButton("Clear");
  outputRow->addWidget(clear);
  bodyLayout->addLayout(outputRow);
  output_ = new QPlainTextEdit;
  output_->setObjectName("scriptOutput");
  output_->setReadOnly(true);
  output_->setFixedHeight(120);
  output_->setStyleSheet(
      "background:#000;color:#C8C8C8;font-family:Menlo,Consolas,monospace;font-size:11px;");
  bodyLayout->addWidget(output_);

  Btn* import = addFooterButton("Import", false, true);
  Btn* exportButton = addFooterButton("Export", false, true);
  start_ = addFooterButton("Start");
  start_->setToolTip("Run the script (current code)");
  stop_ = addFooterButton("Stop");
  Btn* testButton = addFooterButton("Test");
  testButton->setToolTip("Check the script for syntax errors");
  Btn* ok = addFooterButton("OK", true);
  Btn* cancelButton = addFooterButton("Cancel");

  Scripting& runner = Scripting::get();
  // contentsChange comes before textChanged, so the facts are marked stale before refreshStatus()
  // reads them. A deletion has added == 0 and still resets the block at its position. If the end
  // of the change lies past the last block, the loop runs to the end of the document.
  connect(code_->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) {
            factsDirty_ = true;
            QTextDocument* doc = code_->document();
            const QTextBlock last = doc->findBlock(position + added);
            for (QTextBlock b = doc->findBlock(position); b.isValid(); b = b.next()) {
              b.setUserState(-1);
              if (b == last) break;
            }
          });
  connect(code_, &QPlainTextEdit::textChanged, this, [this] { refreshStatus(); });
  connect(code_, &QPlainTextEdit::cursorPositionChanged, this, [this] { refreshStatus(); });
  connect(name_, &QLineEdit::textEdited, this, [this] { refreshStatus(); });
  connect(local_, &QCheckBox::toggled, this, [this] { refreshStatus(); });
  connect(&runner, &Scripting::changed, this, [this] { refreshStatus(); });
  // activated is sent for a user's choice only, so the index set by refreshStatus() does not come
  // back as a language switch.
  connect(language_, &QComboBox::activated, this,
          [this](int index) { switchLanguage(language_->itemText(index)); });
  connect(clear, &QPushButton::clicked, this, [] { Scripting::get().clearOutput(); });
  connect(import, &QPushButton::clicked, this, [this] { importScript(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { exportScript(); });
  connect(start_, &QPushButton::clicked, this, [this] { startScript(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stopScript(); });
  connect(testButton, &QPushButton::clicked, this, [this] { test(); });
  // A refused save leaves the dialog open with the text untouched.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (saveScript()) accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  refreshStatus();
}

// Compares the live fields instead of the cached codeChanged_, so it does not depend on a refresh
// having run. It must test the same three things as the "Modified" label.
bool ScriptEditor::changed() const {
  return name_->text() != fromUtf8(saved_.name) || code_->toPlainText() != fromUtf8(saved_.code) ||
         local_->isChecked() != saved_.local;
}

void ScriptEditor::textFacts() {
  if (!factsDirty_) return;
  factsDirty_ = false;
  // The words of each line are kept in its block's user state; an edit
  // clears the state of the blocks it touched, so a keystroke reads one
  // line anew, not the whole text.
  QTextDocument* doc = code_->document();
  int jsLines = 0, vbLines = 0;
  QTextBlock firstWritten;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    // Qt gives new blocks the state -1, the same value the edit handler sets, so a negative state
    // means that the line has not been read yet.
    int state = block.userState();
    if (state < 0) {
      state = scripts::lineWords(block.text());
      block.setUserState(state);
    }
    // Lines are counted, not words, and one line can count for both languages.
    jsLines += (state & scripts::ShownJsWords) ? 1 : 0;
    vbLines += (state & scripts::VbWords) ? 1 : 0;
    if (!firstWritten.isValid() && !block.text().trimmed().isEmpty()) firstWritten = block;
  }
  // The marker: "//" on the first written line, "js" after it (white space
  // between may span lines).
  bool marked = false;
  if (firstWritten.isValid()) {
    QString head = firstWritten.text();
    for (QTextBlock next = firstWritten.next(); next.isValid(); next = next.next()) {
      head += '\n' + next.text();
      if (!next.text().trimmed().isEmpty()) break;
    }
    marked = scripts::startsWithJsMarker(head);
  }
  // Without the marker a single VB line decides: three lines with JavaScript words and none with
  // VB words show as JavaScript, three and one as VB.NET.
  textIsJs_ = marked || (jsLines > 0 && vbLines == 0);
  // characterCount() includes the final block separator, so an empty document counts 1 and the
  // text length is one less. Comparing lengths first avoids building the whole text when they
  // already differ.
  codeChanged_ =
      doc->characterCount() - 1 != savedCode_.size() || code_->toPlainText() != savedCode_;
}

// Safe to call often: textFacts() returns at once unless the document changed, and the output pane
// is left alone unless the log did.
void ScriptEditor::refreshStatus() {
  textFacts();
  const bool js = textIsJs_;
  {
    const QSignalBlocker blocker(language_);
    language_->setCurrentIndex(js ? 1 : 0);
  }
  const QTextCursor cursor = code_->textCursor();
  // Qt counts blocks and columns from 0, the status bar from 1.
  position_->setText(
      QString("Ln %1, Col %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
  languageLabel_->setText(js ? "JavaScript" : "VB.NET (subset)");
  lines_->setText(QString("%1 lines").arg(code_->blockCount()));
  // The runner knows a script by its name, so this must be the same trimmed text that
  // startScript() and stopScript() pass.
  const bool running = Scripting::get().isRunning(name_->text().trimmed().toStdString());
  runState_->setText(running ? QString::fromUtf8("● Running") : QString("Stopped"));
  QFont font = runState_->font();
  font.setWeight(running ? QFont::Bold : QFont::Normal);
  runState_->setFont(font);
  start_->setEnabled(!running);
  start_->setStyleSheet(
      running ? QString() : "QPushButton{background:#0B7A0B;color:#fff;border:1px solid #1D9A1D;}");
  stop_->setEnabled(running);
  stop_->setStyleSheet(
      running ? "QPushButton{background:#8B0000;color:#fff;border:1px solid #A52020;}" : QString());
  modified_->setVisible(name_->text() != fromUtf8(saved_.name) || codeChanged_ ||
                        local_->isChecked() != saved_.local);
  // The pane is rewritten only when its HTML changes; the HTML only when
  // the log does.
  const QStringList lines = Scripting::get().output();
  // outputShown_ lets the first call through even when the log is empty, so that "No output"
  // appears. Anything that has to be refreshed every time must stand above this return.
  if (outputShown_ && lines == shownOutput_) return;
  shownOutput_ = lines;
  outputShown_ = true;
  const QString html = outputHtml(lines);
  if (output_->property("html").toString() != html) {
    output_->setProperty("html", html);
    output_->clear();
    output_->appendHtml(html);
  }
}

// Changes the text, not a setting; setPlainText() then triggers refreshStatus(), which sets the
// choice from the new text. Picking the language the text already shows does nothing.
void ScriptEditor::switchLanguage(const QString& picked) {
  const QString text = code_->toPlainText();
  const bool js = scripts::showsAsJavaScript(text);
  if (picked == "JavaScript" && !js) {
    code_->setPlainText("// js\n" + text);
  } else if (picked == "VB.NET" && js) {
    // Matches the marker line with its line break and any white space before it: "// js\nSleep(5)"
    // becomes "Sleep(5)". The dot stops at the line end, so the code below is kept.
    static const QRegularExpression marker("^\\s*//\\s*js\\b.*\\n?",
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = marker.match(text);
    if (m.hasMatch()) {
      code_->setPlainText(QString(text).remove(m.capturedStart(), m.capturedLength()));
    } else {
      showError(
          "This code uses JavaScript syntax (const, let, function, =>) and is run as JavaScript.",
          kTitle);
      // The text did not change, so no signal resets the combo box; this call puts it back to
      // JavaScript.
      refreshStatus();
    }
  }
}

// Checks the text as it stands in the editor, saved or not, and prints the result into the
// runner's output, the same log the pane shows.
void ScriptEditor::test() {
  Scripting::get().print(scripts::scriptCheckLine(name_->text(), code_->toPlainText()));
}

// Runs the editor's current text without saving it. With an empty name nothing starts, since the
// name is what the runner is asked for later.
void ScriptEditor::startScript() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) return;
  Scripting::get().start(name.toStdString(), code_->toPlainText().toStdString());
}

void ScriptEditor::stopScript() { Scripting::get().stop(name_->text().trimmed().toStdString()); }

// Replaces the code only; the name and the local flag stay, and the settings are untouched until
// OK. A file that cannot be read leaves the text as it was and is reported in the log.
void ScriptEditor::importScript() {
  const QString path =
      chooseOpenFile(this, "Import Script", QString(), "Scripts (*.vb *.txt *.js *.vbs)");
  if (path.isEmpty()) return;
  QString reason;
  const auto bytes = readRegularFile(path, kMaxScriptFileBytes, &reason);
  if (!bytes) {
    qWarning("Edit Script: cannot import %s: %s", qPrintable(path), qPrintable(reason));
    return;
  }
  QString text = QString::fromUtf8(*bytes);
  // A .js file whose text does not show as JavaScript gets the marker, because the language is
  // taken from the text and the file's extension is lost here.
  if (path.toLower().endsWith(".js") && !scripts::showsAsJavaScript(text)) text = "// js\n" + text;
  code_->setPlainText(text);
}

// Writes the editor's current text, saved or not. The language read from that text picks the
// extension and the file filter, and an empty name falls back to "Script".
void ScriptEditor::exportScript() {
  const bool js = scripts::showsAsJavaScript(code_->toPlainText());
  const QString base = name_->text().isEmpty() ? QString("Script") : name_->text();
  const QString path = chooseSaveFile(this, "Export Script", base + (js ? ".js" : ".vb"),
                                      js ? "Script (*.js *.txt)" : "Script (*.vb *.txt)");
  if (path.isEmpty()) return;
  QString reason;
  if (writeFileAtomically(path, code_->toPlainText().toUtf8(), {}, &reason) !=
      AtomicWriteResult::Written) {
    showError("Unable to export the script: " + reason, "Export Script");
    return;
  }
  showToast("Script exported", kToastMs);
}

bool ScriptEditor::saveScript() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    showError("Please enter a Name for the script.", kTitle);
    return false;
  }
  // Names are compared without case, so "fade" collides with "Fade". The record's own id is
  // skipped, or saving under an unchanged name would fail.
  for (const Script& s : Store::get().settings.scripts)
    if (s.id != record_.id && fromUtf8(s.name).compare(name, Qt::CaseInsensitive) == 0) {
      showError(QString("A script named \"%1\" already exists.").arg(name), kTitle);
      return false;
    }
  // Starts from the opened record, so its id and whatever the dialog does not edit are carried
  // over.
  Script written = record_;
  written.name = name.toStdString();
  written.code = code_->toPlainText().toStdString();
  written.local = local_->isChecked();
  // The record is found again by id in the current settings; if it is new, or was removed while
  // the dialog was open, it is appended.
  Store::get().updateSettings([&written](AppSettings& settings) {
    for (Script& s : settings.scripts)
      if (s.id == written.id) {
        s = written;
        return;
      }
    settings.scripts.push_back(written);
  });
  saved_ = written;
  savedCode_ = fromUtf8(saved_.code);
  // The baseline moved without a change to the document, so the cached "Modified" state has to be
  // computed again.
  factsDirty_ = true;
  return true;
}

// Yes closes only if the save succeeds, No discards the edits, and the answer Cancel returns to
// the editor.
void ScriptEditor::cancel() {
  if (!changed()) {
    reject();
    return;
  }
  const QMessageBox::StandardButton answer = showMessage(
      QMessageBox::Question, kTitle, QString("Save changes to \"%1\"?").arg(name_->text()),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  if (answer == QMessageBox::Yes) {
    if (saveScript()) accept();
  } else if (answer == QMessageBox::No) {
    reject();
  }
}

// An id that no script has, such as the empty one used for a new script, opens a fresh record.
void openScriptEditor(const std::string& id) {
  ScriptEditor editor(id, editorParent());
  runModal(editor);
}

}  // namespace brv
