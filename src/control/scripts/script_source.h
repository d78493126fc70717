// Turning a script's text into the JavaScript a run evaluates: the choice
// between JavaScript, the VB-style language and a list of function calls
// written as URL queries, the translation of that list, and the wrapper.
// Pure: any thread.
#pragma once

#include <QString>
#include <string>

namespace brv::scripts {

enum class Language { JavaScript, VbStyle, LineMode };

Language detectLanguage(const QString& text);
// Whether a text runs as JavaScript as it stands (the marker "// js" at the
// start, or JavaScript words without VB ones); the rule of every run.
bool isJavaScript(const QString& text);
// The language the script editor shows, checks, imports and exports a text
// as: the same rule, except that "var" is no JavaScript word of its own (a
// text whose only JavaScript sign is var shows as VB.NET, though a run
// takes it as JavaScript).
bool showsAsJavaScript(const QString& text);
// The editor's rule taken line by line, for an editor that keeps the facts
// of each line: the words of one line (ShownJsWords, VbWords; no pattern
// spans a line break) and the marker at the start of a text.
enum LineWords { ShownJsWords = 1, VbWords = 2 };
int lineWords(const QString& line);
bool startsWithJsMarker(const QString& text);
// Whether every line is blank, a comment, "Function=..." or "Sleep N", with
// at least one "Function=" line.
bool isLineMode(const QString& text);
// One "API.Function(...)" or "Sleep(...)" statement per query line.
QString lineModeToJs(const QString& text);
// A VB-style text's first line that no translation can read: its number
// (from 1) and the message a run or a check reports; line 0 when there is
// none or the text is no VB-style script.
struct UnreadableLine {
  int line = 0;
  QString message;
};
UnreadableLine unreadableLine(const QString& text);
// The JavaScript of a script's text: translated when needed, "await "
// removed; not yet wrapped. A VB-style text with an unreadable line becomes
// a throw of its message on that line.
QString scriptJavaScript(const QString& text);
// The text to evaluate: scriptJavaScript wrapped in a function, which adds
// one line in front.
QString prepareScript(const std::string& code);

}  // namespace brv::scripts
