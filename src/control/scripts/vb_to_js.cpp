// The VB-style translator's entry: the Sub and Function scan, physical
// lines, continuation lines and one output line per input line.
#include "control/scripts/vb_to_js.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>

#include "control/scripts/vb_translator.h"

namespace brv {

namespace {

using namespace vb;

// Bracket depth change of tokens [from, end).
int depthOf(const VbTokens& t, int from) {
  int depth = 0;
  for (int i = from; i < int(t.size()); ++i) {
    if (isOpen(t, i)) ++depth;
    else if (isClose(t, i)) --depth;
  }
  return depth;
}

// `depth` is the bracket depth at the end of the tokens.
bool continues(const VbTokens& t, int depth) {
  if (t.empty()) return false;
  if (depth >= 1) return true;
  const int last = int(t.size()) - 1;
  for (const char* op : {",", "&", "+", ".", "=", "(", "{"})
    if (isOp(t, last, op)) return true;
  if (t[last].kind == VbTokenKind::Word && t[last].text == "_") return true;
  const QString w = lowerWord(t, last);
  return w == "and" || w == "or" || w == "andalso" || w == "orelse";
}

}  // namespace

std::string vbToJs(const std::string& source) {
  try {
    const QString text = QString::fromUtf8(source.data(), qsizetype(source.size()));
    VbContext ctx;
    static const QRegularExpression scan(
        "^\\s*(?:(?:Private|Public|Friend|Shared)\\s+)*(?:Sub|Function)\\s+(\\w+)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    for (auto it = scan.globalMatch(text); it.hasNext();) {
      const QString name = it.next().captured(1);
      ctx.functions[name.toLower()] = name;
    }
    static const QRegularExpression breaks("\r\n|\r|\n");
    const QStringList lines = text.split(breaks);
    QStringList out;
    for (int i = 0; i < lines.size(); ++i) {
      VbTokens tokens = tokenizeVbLine(lines[i]);
      int depth = depthOf(tokens, 0);
      int joined = 0;
      while (i + 1 < lines.size() && continues(tokens, depth)) {
        if (tokens.back().kind == VbTokenKind::Word && tokens.back().text == "_") tokens.pop_back();
        const VbTokens next = tokenizeVbLine(lines[++i]);
        depth += depthOf(next, 0);
        tokens.insert(tokens.end(), next.begin(), next.end());
        ++joined;
      }
      ctx.depth = 0;
      out << translateVbLine(ctx, tokens);
      for (int k = 0; k < joined; ++k) out << QString();
    }
    return out.join('\n').toStdString();
  } catch (...) {
    // Out of memory on an enormous script: the engine reports the empty
    // result's missing statements rather than the caller crashing.
    return std::string(std::count(source.begin(), source.end(), '\n'), '\n');
  }
}

}  // namespace brv
