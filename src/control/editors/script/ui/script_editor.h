// The "Edit Script" dialog: one script of the settings edited in a code
// editor with its language, a status bar that follows the editor and the
// script runner, the runner's output, a syntax check that never runs the
// code, start and stop, import and export of the code, and OK that saves
// the script under a name no other script has. GUI thread.
#pragma once

#include <QString>
#include <string>

#include "state/settings_controls.h"
#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace brv {

class Btn;
class CodeEdit;

class ScriptEditor : public Window {
 public:
  // The script with the id, or a new one ("Script1", "Script2" ...) when
  // no script has it.
  ScriptEditor(const std::string& id, QWidget* parent);

  // The status bar, the language choice, Start and Stop and the output
  // pane, from the editor's text and the runner.
  void refreshStatus();
  // The language choice picked by the user.
  void switchLanguage(const QString& picked);
  void test();
  void startScript();
  void stopScript();
  void importScript();
  void exportScript();
  // Writes the script into the settings; false (after an error box) when
  // the name is empty or another script bears it.
  bool saveScript();
  // Cancel: asks first when something changed.
  void cancel();
  bool changed() const;

  const Script& record() const { return record_; }
  CodeEdit* code() const { return code_; }
  QLineEdit* nameField() const { return name_; }

 private:
  // The language and the "Modified" state of the text, computed once per
  // change of the document (a keystroke refreshes twice: text and cursor),
  // the language from the words of the lines that changed.
  void textFacts();

  Script record_;
  Script saved_;
  QString savedCode_;  // saved_.code as text
  bool factsDirty_ = true;
  bool textIsJs_ = false;
  bool codeChanged_ = false;
  QStringList shownOutput_;
  bool outputShown_ = false;
  QLineEdit* name_ = nullptr;
  QCheckBox* local_ = nullptr;
  QComboBox* language_ = nullptr;
  CodeEdit* code_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QLabel* lines_ = nullptr;
  QLabel* runState_ = nullptr;
  QLabel* modified_ = nullptr;
  QPlainTextEdit* output_ = nullptr;
  Btn* start_ = nullptr;
  Btn* stop_ = nullptr;
};

void openScriptEditor(const std::string& id);

}  // namespace brv
