// Where a teleprompter's script comes from besides typing: the sample script
// new teleprompter inputs start with, and script files (plain text, or
// Markdown reduced to the plain text the prompter shows).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brv::prompter {

QString defaultScript();
// Reads a script file: regular files of at most 8 MiB, UTF-8, line ends made
// "\n", Markdown (".md", ".markdown") reduced. False with a message on
// failure, `*text` unchanged. A remote caller's file (`remoteFolders` set)
// is read from the descriptor it was judged by within those folders.
bool loadScript(const QString& path, QString* text, QString* error,
                const std::optional<QStringList>& remoteFolders = std::nullopt);
// The Markdown reduction alone.
QString plainFromMarkdown(const QString& markdown);

}  // namespace brv::prompter
