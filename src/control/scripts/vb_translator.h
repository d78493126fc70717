// The parts of the VB-style translator shared by its files: tokens, the
// state of one translation and the translation steps. Used only by the
// translator itself and its tests.
#pragma once

#include <QString>
#include <map>
#include <vector>

namespace brv::vb {

enum class VbTokenKind { Word, Number, String, Interpolated, Operator };

struct VbToken {
  VbTokenKind kind;
  QString text;
};

using VbTokens = std::vector<VbToken>;

// One open block: "if", "for", "while", "do", "select", "try", "sub" or
// "using"; loops carry a label, For, Select and Try a number.
struct VbBlock {
  QString kind;
  QString label;
  int number = 0;
  int state = 0;
};

// The state of one translation.
struct VbContext {
  std::map<QString, QString> variables;  // lower-case name -> JavaScript name
  std::map<QString, QString> functions;  // lower-case name -> name as declared
  std::vector<VbBlock> blocks;
  int counter = 0;
  int depth = 0;  // nesting of expression translation, bounded
};

VbTokens tokenizeVbLine(const QString& line);

QString translateVbExpression(VbContext& ctx, const VbTokens& t, int from, int to);
QString translateVbArguments(VbContext& ctx, const VbTokens& t, int from, int to,
                             bool byRefLast = false);
QString translateVbParameters(VbContext& ctx, const VbTokens& t, int from, int to);
void declareVbName(VbContext& ctx, const QString& name);
QString canonicalVbName(const QString& word);
QString quoteJsString(const QString& text);

QString translateVbLine(VbContext& ctx, const VbTokens& t);
QString translateVbStatements(VbContext& ctx, const VbTokens& t, int from, int to);
QString translateVbStatement(VbContext& ctx, const VbTokens& t);
QString translateVbDeclaration(VbContext& ctx, const VbTokens& t);

// Token helpers.
bool isOp(const VbTokens& t, int i, const char* text);
bool isWord(const VbTokens& t, int i, const char* lower);
QString lowerWord(const VbTokens& t, int i);  // empty unless a word
bool isOpen(const VbTokens& t, int i);
bool isClose(const VbTokens& t, int i);
// The matching close of the bracket at `open`, or `to` when there is none.
int matchingClose(const VbTokens& t, int open, int to);
// The matching closes of a token list's brackets (-1 when none), known
// while a scope for that list lives, so that scans skip bracket groups in
// one step: long lines stay linear.
class VbMatchScope {
 public:
  explicit VbMatchScope(const VbTokens& tokens);
  ~VbMatchScope();
  VbMatchScope(const VbMatchScope&) = delete;
  VbMatchScope& operator=(const VbMatchScope&) = delete;
  static const std::vector<int>* find(const VbTokens& tokens);

 private:
  const VbTokens* tokens_;
  std::vector<int> match_;
  VbMatchScope* outer_;
};

// Visits the top-level positions of [from, to) in order until `visit`
// returns false.
template <class Visit>
void forTopLevel(const VbTokens& t, int from, int to, Visit visit) {
  const std::vector<int>* match = VbMatchScope::find(t);
  int depth = 0;
  for (int i = from; i < to; ++i) {
    if (depth == 0) {
      if (!visit(i)) return;
      if (match && isOpen(t, i)) {
        const int close = (*match)[i];
        if (close < 0 || close >= to) return;  // the rest is inside the group
        i = close;
        continue;
      }
    }
    if (isOpen(t, i)) ++depth;
    else if (isClose(t, i)) --depth;
  }
}
// Top-level positions in [from, to) where `pred` holds.
template <class Pred>
std::vector<int> topLevel(const VbTokens& t, int from, int to, Pred pred) {
  std::vector<int> out;
  forTopLevel(t, from, to, [&](int i) {
    if (pred(i)) out.push_back(i);
    return true;
  });
  return out;
}
// The first top-level position in [from, to) where `pred` holds, or -1.
template <class Pred>
int firstTopLevel(const VbTokens& t, int from, int to, Pred pred) {
  int found = -1;
  forTopLevel(t, from, to, [&](int i) {
    if (!pred(i)) return true;
    found = i;
    return false;
  });
  return found;
}
// Splits [from, to) at the given separator positions into [begin, end) pieces.
std::vector<std::pair<int, int>> pieces(int from, int to, const std::vector<int>& cuts);

}  // namespace brv::vb
