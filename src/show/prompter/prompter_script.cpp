/*
 * Supplies the prompter's text, either a built-in sample or the contents of a script file. A
 * loaded file passes through a size check, UTF-8 decoding, unified line ends and, for Markdown
 * suffixes, the line-by-line reduction. That order matters because the reduction splits on "\n"
 * alone. The caller's text is assigned last, once nothing can fail any more.
 */
#include "show/prompter/prompter_script.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "app/remote_read.h"
#include "app/safe_path.h"

namespace brv::prompter {

namespace {

// The read asks for one byte more than this, so 8388608 bytes pass and 8388609 are refused.
constexpr qint64 kMaxScriptBytes = 8LL * 1024 * 1024;

}  // namespace

QString defaultScript() {
  return QString::fromUtf8(
      "# Welcome\n"
      "Good evening, and welcome to the Brivane teleprompter. Your script scrolls smoothly "
      "past the reading line while you look straight into the camera's lens.\n"
      "\n"
      "# Headlines\n"
      "Lines that start with a hash sign become section headings. Jump between them with Page Up and Page Down from the Teleprompter window, a shortcut or the web remote on your phone.\n"
      "\n"
      "# Speed\n"
      "Speed is set in lines per minute. Adjust it with the arrow keys or the slider while you are reading; a negative speed scrolls back up.\n"
      "\n"
      "# Close\n"
      "Thank you for watching. Good night.");
}

QString plainFromMarkdown(const QString& markdown) {
  static const QRegularExpression rule(R"(^\s*(-{3,}|\*{3,}|_{3,})\s*$)");
  static const QRegularExpression image(R"(!\[([^\]]*)\]\([^)]*\))");
  static const QRegularExpression link(R"(\[([^\]]+)\]\([^)]*\))");
  static const QRegularExpression strong(R"((\*\*|__)(.+?)\1)");
  static const QRegularExpression emphasis(R"((?<![\w*])[*_]([^*_]+)[*_](?![\w*]))");
  static const QRegularExpression quote(R"(^\s*>\s?)");
  static const QRegularExpression bullet(R"(^(\s*)[-*+]\s+)");
  QStringList lines = markdown.split('\n');
  QStringList out;
  // A fence that is never closed leaves the rest of the text unreduced.
  bool fenced = false;
  for (QString line : lines) {
    if (line.trimmed().startsWith("```")) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) {
      if (rule.match(line).hasMatch()) {
        line.clear();
      } else {
        // Images go before links, else "![a](b)" would end up as "!a".
        line.replace(image, "\\1");
        line.replace(link, "\\1");
        // Strong goes before emphasis: "***a***" becomes "*a*" here and "a" in the next step.
        line.replace(strong, "\\2");
        line.replace(emphasis, "\\1");
        line.remove('`');
        // The quote mark has to go before the bullet is looked for at the line start: "> - Hi"
        // becomes "- Hi", then "• Hi".
        line.remove(quote);
        line.replace(bullet, QString::fromUtf8("\\1\u2022 "));
      }
    }
    out << line;
  }
  return out.join('\n');
}

bool loadScript(const QString& path, QString* text, QString* error,
                const std::optional<QStringList>& remoteFolders) {
  QString reason;
  // Regular files only, read with a cap: a device or FIFO never blocks.
  const auto bytes = readCallersFile(path, remoteFolders, kMaxScriptBytes + 1, &reason);
  if (!bytes) {
    if (error)
      *error = reason.startsWith("too large") ? "The file is too large for a script"
                                              : "Unable to open " + path;
    return false;
  }
  if (bytes->size() > kMaxScriptBytes) {
    if (error) *error = "The file is too large for a script";
    return false;
  }
  QString script = QString::fromUtf8(*bytes);
  if (script.startsWith(QChar(0xFEFF))) script.remove(0, 1);
  // Pairs first, or "\r\n" would turn into two line ends.
  script.replace("\r\n", "\n");
  script.replace('\r', '\n');
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "md" || suffix == "markdown") script = plainFromMarkdown(script);
  *text = script;
  return true;
}

}  // namespace brv::prompter
