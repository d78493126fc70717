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

bool balanced(const VbTokens& t) {
  int depth = 0;
  for (int i = 0; i < int(t.size()); ++i) {
    if (isOpen(t, i)) ++depth;
    else if (isClose(t, i) && --depth < 0) return false;
  }
  return depth == 0;
}

QStringList physicalLines(const std::string& source) {
  static const QRegularExpression breaks("\r\n|\r|\n");
  return QString::fromUtf8(source.data(), qsizetype(source.size())).split(breaks);
}

// Calls `each(first, tokens, joined)` for every logical line: the index of
// its first physical line, its tokens with the continuation lines joined
// on, and how many lines were joined.
template <class Each>
void forEachLogicalLine(const QStringList& lines, Each&& each) {
  for (int i = 0; i < lines.size(); ++i) {
    const int first = i;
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
    each(first, tokens, joined);
  }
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
    QStringList out;
    forEachLogicalLine(physicalLines(source), [&](int, const VbTokens& tokens, int joined) {
      ctx.depth = 0;
      out << translateVbLine(ctx, tokens);
      for (int k = 0; k < joined; ++k) out << QString();
    });
    return out.join('\n').toStdString();
  } catch (...) {
    // Out of memory on an enormous script: the engine reports the empty
    // result's missing statements rather than the caller crashing.
    return std::string(std::count(source.begin(), source.end(), '\n'), '\n');
  }
}

int vbUnreadableLine(const std::string& source) {
  try {
    int found = 0;
    forEachLogicalLine(physicalLines(source), [&](int first, const VbTokens& tokens, int) {
      if (!found && !balanced(tokens)) found = first + 1;
    });
    return found;
  } catch (...) {
    return 0;  // out of memory: the translation reports what it can
  }
}

}  // namespace brv
