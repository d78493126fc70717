// One line of help for a named function, as the shortcut editor and the
// function picker show it under the function. The sources, in order: the
// catalog entry's own help, the engine's description, the editors' table
// of texts, a list of name patterns with text templates, and last the
// name split into words. GUI thread (the tables are built on first use).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace brv {

// The 19 transition effects that are also function names ("Fade" to
// "AlphaFade"; "Cut" is not one of them). Compared exactly.
extern const QStringList kTransitionNames;

// Empty for an empty name, else never empty.
QString functionHelp(const std::string& name);
// The editors' own text of a name, without asking the catalog or the
// engine: the table, the patterns, then the words of the name.
QString editorFunctionHelp(const std::string& name);
// "CrossZoom" -> "Cross Zoom", "SRTOutput" -> "SRT Output": a blank between
// a lower-case letter or digit and the capital after it, then between a
// run of capitals and the capital that starts the next word.
QString splitCamelCase(QString text);

}  // namespace brv
