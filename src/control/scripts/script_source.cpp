/*
 * Decides which of three languages a script is written in and turns its text into JavaScript.
 * scriptJavaScript switches on detectLanguage: JavaScript passes through, query lines go to
 * lineModeToJs, and VB text goes to vbToJs once unreadableLine has found nothing to refuse.
 * prepareScript then wraps the result for a run. The calls share no state but regular expressions
 * that are built once, on first use.
 */
#include "control/scripts/script_source.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "control/scripts/vb_to_js.h"

namespace brv::scripts {

namespace {

const QRegularExpression& sleepLine() {
  static const QRegularExpression re("^Sleep\\s+(\\d+)$", QRegularExpression::CaseInsensitiveOption);
  return re;
}

bool isComment(const QString& line) { return line.startsWith('\'') || line.startsWith("//"); }

bool isFunctionLine(const QString& line) {
  return line.startsWith(QLatin1String("Function="), Qt::CaseInsensitive);
}

// A JSON string literal; characters outside ASCII stay as they are.
QString jsonString(const QString& text) {
  // QJsonDocument holds an array or an object, not a bare string, so the text goes in as a
  // one-element array and the two brackets are cut off again.
  QString out = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact));
  return out.mid(1, out.size() - 2);
}

QString percentDecoded(const QString& text) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

}  // namespace

bool isLineMode(const QString& text) {
  bool anyFunction = false;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || isComment(line) || sleepLine().match(line).hasMatch()) continue;
    if (!isFunctionLine(line)) return false;
    anyFunction = true;
  }
  // Sleep lines and comments alone are not enough: without a "Function=" line detectLanguage does
  // not choose LineMode.
  return anyFunction;
}

namespace {

const QRegularExpression& jsMark() {
  static const QRegularExpression re("^\\s*//\\s*js\\b", QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& jsWords() {
  static const QRegularExpression re("\\b(const|let|var|await|=>|function)\\b");
  return re;
}
const QRegularExpression& shownJsWords() {
  static const QRegularExpression re("\\b(const|let|await|=>|function)\\b");
  return re;
}
const QRegularExpression& vbWords() {
  static const QRegularExpression re("\\bDim\\b|\\bEnd If\\b", QRegularExpression::CaseInsensitiveOption);
  return re;
}

}  // namespace

int lineWords(const QString& line) {
  return (shownJsWords().match(line).hasMatch() ? ShownJsWords : 0) |
         (vbWords().match(line).hasMatch() ? VbWords : 0);
}

bool startsWithJsMarker(const QString& text) { return jsMark().match(text).hasMatch(); }

Language detectLanguage(const QString& text) {
  if (jsMark().match(text).hasMatch()) return Language::JavaScript;
  // The JavaScript words are matched with their case, so VB's "Function" is not taken for
  // "function"; one Dim or End If anywhere in the text outweighs them.
  if (jsWords().match(text).hasMatch() && !vbWords().match(text).hasMatch()) return Language::JavaScript;
  if (isLineMode(text)) return Language::LineMode;
  return Language::VbStyle;
}

QString lineModeToJs(const QString& text) {
  QStringList out;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || isComment(line)) continue;
    if (const auto m = sleepLine().match(line); m.hasMatch()) {
      out << "Sleep(" + m.captured(1) + ");";
      continue;
    }
    QString function;
    QStringList args;
    for (const QString& piece : line.split('&')) {
      // Only the first "=" parts key from value, so Text=a=b gives the value a=b. A piece without
      // "=" is a key with an empty value.
      const int eq = piece.indexOf('=');
      const QString key = percentDecoded(eq < 0 ? piece : piece.left(eq));
      QString value = eq < 0 ? QString() : piece.mid(eq + 1);
      // Plus signs become spaces before the percent codes are decoded, so an encoded plus
      // survives: a+b%2Bc gives "a b+c".
      value = percentDecoded(value.replace('+', ' '));
      if (key.compare(QLatin1String("Function"), Qt::CaseInsensitive) == 0) function = value;
      else if (!key.isEmpty()) args << jsonString(key) + ": " + jsonString(value);
    }
    // A line that names no function writes nothing. Function=Cut&Input=1 becomes
    // API.Function("Cut", {"Input": "1"});
    if (!function.isEmpty())
      out << "API.Function(" + jsonString(function) + ", {" + args.join(", ") + "});";
  }
  return out.join('\n');
}

bool isJavaScript(const QString& text) { return detectLanguage(text) == Language::JavaScript; }

bool showsAsJavaScript(const QString& text) {
  return jsMark().match(text).hasMatch() ||
         (shownJsWords().match(text).hasMatch() && !vbWords().match(text).hasMatch());
}

UnreadableLine unreadableLine(const QString& text) {
  if (detectLanguage(text) != Language::VbStyle) return {};
  const int line = vbUnreadableLine(text.toStdString());
  if (line == 0) return {};
  // The pair \r\n stands first so that it counts as one break, not two.
  static const QRegularExpression breaks("\r\n|\r|\n");
  QString shown = text.section(breaks, line - 1, line - 1).trimmed();
  // 119 characters and the ellipsis make 120.
  if (shown.size() > 120) shown = shown.left(119) + QChar(0x2026);
  return {line, "the line is neither JavaScript nor VB that can be read: " + shown};
}

QString scriptJavaScript(const QString& text) {
  QString js;
  switch (detectLanguage(text)) {
    case Language::JavaScript: js = text; break;
    case Language::LineMode: js = lineModeToJs(text); break;
    case Language::VbStyle:
      if (const UnreadableLine bad = unreadableLine(text); bad.line > 0)
        return QString(bad.line - 1, '\n') + "throw new SyntaxError(" + jsonString(bad.message) + ");";
      js = QString::fromStdString(vbToJs(text.toStdString()));
      break;
  }
  // The wrapper of prepareScript is a plain function, not an async one, and await before an
  // operand would be a syntax error in it.
  static const QRegularExpression await("\\bawait\\s+");
  js.remove(await);
  return js;
}

QString prepareScript(const std::string& code) {
  const QString text = QString::fromUtf8(code.data(), qsizetype(code.size()));
  // The newline before the closing brace keeps a "//" comment on the script's last line from
  // swallowing it. The function also lets a script use return at its top level.
  return "(function () {\n" + scriptJavaScript(text) + "\n})();";
}

}  // namespace brv::scripts
