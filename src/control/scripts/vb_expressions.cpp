// The VB-style translator's expressions: four levels (logical operators,
// comparisons, concatenation, operands), names, object creation,
// interpolated strings, argument and parameter lists.
#include <QStringList>

#include "control/scripts/vb_translator.h"

namespace brv::vb {

namespace {

// Deeper nesting than this is passed through as the tokens' own text: a
// line of a million brackets must not exhaust the stack.
constexpr int kMaxDepth = 64;

// Counts nesting for as long as it lives. The destructor undoes the count on every return path,
// and the reference to the context's own counter lets one limit span nested calls, the holes of
// interpolated strings included.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(++d) {}
  ~DepthGuard() { --depth; }
};

QString rawText(const VbTokens& t, int from, int to) {
  QStringList parts;
  for (int i = from; i < to; ++i) parts << t[i].text;
  return parts.join(' ');
}

// Tells member names from keywords and variables: after a dot, words such as Not or Mod are plain
// names. The bound keeps a range from looking at a token that belongs to the piece before it.
bool afterDot(const VbTokens& t, int i, int from) { return i > from && isOp(t, i - 1, "."); }

// Each level cuts its range at its own operators and passes the pieces to the next one, from the
// loosest binding to the tightest. walkOperands ends the chain and comes back to
// translateVbExpression for whatever stands in brackets.
QString levelComparison(VbContext& ctx, const VbTokens& t, int from, int to);
QString levelConcatenation(VbContext& ctx, const VbTokens& t, int from, int to);
QString levelOperands(VbContext& ctx, const VbTokens& t, int from, int to);
QString walkOperands(VbContext& ctx, const VbTokens& t, int from, int to);

// The lower-case last word of a dotted type name starting at `from`.
QString typeWord(const VbTokens& t, int from, int to) {
  QString last;
  for (int i = from; i < to; ++i) {
    // System.Int32 gives "int32". The walk ends at the first token that is neither word nor dot,
    // so List(Of String) gives "list"; a range without a leading word gives an empty text.
    if (t[i].kind == VbTokenKind::Word) last = t[i].text.toLower();
    else if (!isOp(t, i, ".")) break;
  }
  return last;
}

// Literal stretches collect in run and each hole becomes a call, all joined with "+". With a
// variable n, the text Hi {n:00}! becomes ("Hi " + __fmt(n, "00") + "!").
QString interpolated(VbContext& ctx, const QString& text) {
  QStringList parts;
  QString run;
  auto flush = [&] {
    if (!run.isEmpty()) parts << quoteJsString(run);
    run.clear();
  };
  const int n = text.size();
  for (int i = 0; i < n;) {
    // Doubled braces are tested before single ones, or {{ would open a hole instead of standing
    // for one brace.
    if (text[i] == '{' && i + 1 < n && text[i + 1] == '{') {
      run += '{';
      i += 2;
    } else if (text[i] == '}' && i + 1 < n && text[i + 1] == '}') {
      run += '}';
      i += 2;
    } else if (text[i] == '{') {
      const int close = text.indexOf('}', i + 1);
      // A brace that is never closed opens no hole: the rest of the text is kept as it is.
      if (close < 0) {
        run += text.mid(i);
        break;
      }
      const QString hole = text.mid(i + 1, close - i - 1);
      // Only a colon outside parentheses starts the format. In F(a:=1):0 the colon of the named
      // argument is passed over and the format is 0.
      int colon = -1, depth = 0;
      for (int k = 0; k < hole.size(); ++k) {
        if (hole[k] == '(') ++depth;
        else if (hole[k] == ')') --depth;
        else if (hole[k] == ':' && depth == 0) {
          colon = k;
          break;
        }
      }
      const QString expr = colon < 0 ? hole : hole.left(colon);
      const QString format = colon < 0 ? QString() : hole.mid(colon + 1);
      const VbTokens tokens = tokenizeVbLine(expr);
      VbMatchScope scope(tokens);
      // The hole is translated as an expression of its own but with the same ctx, so the script's
      // names resolve in it and the nesting count goes on.
      const QString js = translateVbExpression(ctx, tokens, 0, int(tokens.size()));
      // The text before the hole must reach parts first, or the pieces would be joined out of
      // order.
      flush();
      parts << (format.isEmpty() ? "__cat(" + js + ")"
                                 : "__fmt(" + js + ", " + quoteJsString(format) + ")");
      i = close + 1;
    } else {
      run += text[i++];
    }
  }
  flush();
  // An empty text must still give a string, as "()" is no JavaScript expression.
  if (parts.isEmpty()) return "\"\"";
  return "(" + parts.join(" + ") + ")";
}

// Splits an argument list at its top-level commas.
std::vector<std::pair<int, int>> argumentRanges(const VbTokens& t, int from, int to) {
  return pieces(from, to, topLevel(t, from, to, [&](int i) { return isOp(t, i, ","); }));
}

// Object creation at `i` (the word New); returns the text, sets `next`.
QString newObject(VbContext& ctx, const VbTokens& t, int i, int to, int& next) {
  int j = i + 1;
  QStringList type;
  while (j < to && t[j].kind == VbTokenKind::Word) {
    type << canonicalVbName(t[j].text);
    ++j;
    // Goes on only over a dot that a word follows, so type collects the parts of a dotted name and
    // j stops behind the last one.
    if (isOp(t, j, ".") && j + 1 < to && t[j + 1].kind == VbTokenKind::Word) ++j;
    else break;
  }
  // Type arguments such as (Of String) have no counterpart in JavaScript and are skipped.
  if (isOp(t, j, "(") && isWord(t, j + 1, "of")) j = matchingClose(t, j, to) + 1;
  QString args;
  bool hadArgs = false;
  if (j < to && isOp(t, j, "(")) {
    const int close = matchingClose(t, j, to);
    args = translateVbArguments(ctx, t, j + 1, close);
    hadArgs = true;
    j = close + 1;
  }
  (void)hadArgs;
  if (j < to && isOp(t, j, "{")) {
    const int close = matchingClose(t, j, to);
    next = close + 1;
    // Empty braces after a bound make an array by size. VB gives the highest index, not the
    // length, so New Integer(4) {} becomes __newArray((4) + 1) for five elements. With values in
    // the braces the bound is dropped and they alone make the array.
    if (close == j + 1 && !args.isEmpty()) return "__newArray((" + args + ") + 1)";
    return "[" + translateVbArguments(ctx, t, j + 1, close) + "]";
  }
  QString item = "new " + type.join('.') + "(" + args + ")";
  // New List(Of Integer) From {1, 2} builds the object first and passes it on with the array [1,
  // 2] to __from.
  if (isWord(t, j, "from") && isOp(t, j + 1, "{")) {
    const int close = matchingClose(t, j + 1, to);
    item = "__from(" + item + ", [" + translateVbArguments(ctx, t, j + 2, close) + "])";
    j = close + 1;
  }
  // The caller goes on reading at next, so it must lie behind everything used up here; the brace
  // branch above sets its own.
  next = j;
  return item;
}

// A name at `i`, with what follows it; sets `next`.
QString name(VbContext& ctx, const VbTokens& t, int i, int from, int to, int& next) {
  const bool member = afterDot(t, i, from);
  const QString word = t[i].text;
  const QString lower = word.toLower();
  QString resolved;
  bool variable = false;
  // A member is never replaced by a variable that happens to share its name. For other words the
  // script's variables come first, then its functions, then the built-in words, so a script may
  // call a variable "date" without getting DateTime.
  if (member) {
    resolved = canonicalVbName(word);
  } else if (auto v = ctx.variables.find(lower); v != ctx.variables.end()) {
    resolved = v->second;
    variable = true;
  } else if (auto f = ctx.functions.find(lower); f != ctx.functions.end()) {
    resolved = f->second;
  } else if (lower == "now") {
    resolved = "DateTime.Now";
  } else if (lower == "today") {
    resolved = "DateTime.Today";
  } else if (lower == "date") {
    resolved = "DateTime";
  } else if (lower == "me") {
    resolved = "this";
  } else {
    resolved = canonicalVbName(word);
  }
  int j = i + 1;
  if (isOp(t, j, "(") && isWord(t, j + 1, "of")) j = matchingClose(t, j, to) + 1;
  if (j < to && isOp(t, j, "(")) {
    const int close = matchingClose(t, j, to);
    next = close + 1;
    const auto args = argumentRanges(t, j + 1, close);
    const bool empty = close == j + 1;
    if (!member) {
      // JavaScript values need no cast, so only the first argument is kept and the type is
      // dropped.
      if (lower == "directcast" || lower == "trycast")
        return "(" + translateVbExpression(ctx, t, args[0].first, args[0].second) + ")";
      if (lower == "ctype") {
        // CType does pass its type on, as a lower-case word: CType(x, Integer) becomes __ctype(x,
        // "integer") for a variable x.
        const QString type = args.size() > 1 ? typeWord(t, args[1].first, args[1].second) : QString();
        return "__ctype(" + translateVbExpression(ctx, t, args[0].first, args[0].second) + ", " +
               quoteJsString(type) + ")";
      }
      if (lower == "if") {
        // The form with three arguments becomes a conditional expression, which evaluates only the
        // branch it chooses, as VB does. The form with two goes to __coalesce.
        if (args.size() == 3)
          return "(" + translateVbExpression(ctx, t, args[0].first, args[0].second) + " ? " +
                 translateVbExpression(ctx, t, args[1].first, args[1].second) + " : " +
                 translateVbExpression(ctx, t, args[2].first, args[2].second) + ")";
        return "__coalesce(" + translateVbArguments(ctx, t, j + 1, close) + ")";
      }
      // Now() and Today() are written like the bare words, as a property read without a call.
      if ((lower == "now" || lower == "today") && !variable && empty) return resolved;
      // VB writes indexing and calling alike, and the text does not tell which is meant for a
      // variable. The choice is left to __item at run time: items(0) becomes __item(items, 0).
      if (variable)
        return empty ? "__item(" + resolved + ")"
                     : "__item(" + resolved + ", " + translateVbArguments(ctx, t, j + 1, close) + ")";
    }
    // These two methods return their result through the last argument, which translateVbArguments
    // therefore turns into a setter.
    const bool byRef = member && (lower == "tryparse" || lower == "trygetvalue");
    return resolved + "(" + translateVbArguments(ctx, t, j + 1, close, byRef) + ")";
  }
  next = j;
  // VB may call a method without brackets, while JavaScript would then yield the function itself.
  // The members listed here get their "()" added; other members are left as plain reads.
  static const QStringList noParens{"xml",     "tostring", "toupper", "tolower",
                                    "trim",    "toarray",  "tolist",  "clear"};
  if (member && noParens.contains(lower)) return resolved + "()";
  return resolved;
}

// Where a "-" or "+" is a binary operator: after an operand.
bool binaryAt(const VbTokens& t, int i, int from) {
  if (i <= from) return false;
  const VbToken& prev = t[i - 1];
  // After a closing bracket the sign is an operator, after any other operator it belongs to the
  // number: (2) - 1 subtracts, 2 * -1 does not.
  if (prev.kind == VbTokenKind::Operator) return prev.text == ")" || prev.text == "}";
  if (prev.kind != VbTokenKind::Word) return true;
  // These words look like names to the tokenizer but are no operands, so the minus in Not -1 is a
  // sign.
  static const QStringList keywords{"not", "mod", "new", "addressof", "await", "typeof"};
  return !keywords.contains(prev.text.toLower());
}

QString levelLogical(VbContext& ctx, const VbTokens& t, int from, int to) {
  const auto cuts = topLevel(t, from, to, [&](int i) {
    if (t[i].kind != VbTokenKind::Word || afterDot(t, i, from)) return false;
    return isWord(t, i, "and") || isWord(t, i, "andalso") || isWord(t, i, "or") ||
           isWord(t, i, "orelse") || isWord(t, i, "xor");
  });
  QString out;
  const auto ranges = pieces(from, to, cuts);
  for (size_t k = 0; k < ranges.size(); ++k) {
    if (k > 0) {
      // cuts[k - 1] is the operator between piece k - 1 and piece k. And and AndAlso share "&&",
      // which binds tighter than "||" just as And does over Or, so a And b Or c needs no extra
      // brackets.
      const QString w = lowerWord(t, cuts[k - 1]);
      out += w == "xor" ? " != " : (w == "or" || w == "orelse") ? " || " : " && ";
    }
    out += levelComparison(ctx, t, ranges[k].first, ranges[k].second);
  }
  return out;
}

QString levelComparison(VbContext& ctx, const VbTokens& t, int from, int to) {
  // In VB a leading Not binds looser than a comparison, so it is taken off first and put around
  // the whole result: Not a = b becomes !(a == b). Each further Not adds one more pair of
  // brackets.
  int nots = 0;
  while (from < to && isWord(t, from, "not")) {
    ++from;
    ++nots;
  }
  std::vector<int> cuts;
  int start = from;
  forTopLevel(t, from, to, [&](int i) {
    // An operator counts only with an operand before it. start moves behind each cut, so one that
    // follows another directly stays inside the next piece and no empty piece arises between them.
    if (i > start && !afterDot(t, i, from)) {
      const VbToken& tok = t[i];
      const bool op = tok.kind == VbTokenKind::Operator &&
                      (tok.text == "=" || tok.text == "<>" || tok.text == "<" || tok.text == ">" ||
                       tok.text == "<=" || tok.text == ">=");
      if (op || isWord(t, i, "is") || isWord(t, i, "isnot")) {
        cuts.push_back(i);
        start = i + 1;
      }
    }
    return true;
  });
  QString out;
  const auto ranges = pieces(from, to, cuts);
  for (size_t k = 0; k < ranges.size(); ++k) {
    if (k > 0) {
      const VbToken& tok = t[cuts[k - 1]];
      const QString w = tok.text.toLower();
      // The loose "==" lets x Is Nothing, written x == null, hold for undefined as well as for
      // null. A single "=" inside an expression compares and must not come out as an assignment.
      if (tok.kind == VbTokenKind::Word) out += w == "is" ? " == " : " != ";
      else if (tok.text == "=") out += " == ";
      else if (tok.text == "<>") out += " != ";
      else out += " " + tok.text + " ";
    }
    out += levelConcatenation(ctx, t, ranges[k].first, ranges[k].second);
  }
  if (nots > 0) out = QString("!(").repeated(nots) + out + QString(")").repeated(nots);
  return out;
}

QString levelConcatenation(VbContext& ctx, const VbTokens& t, int from, int to) {
  const auto cuts = topLevel(t, from, to, [&](int i) { return isOp(t, i, "&"); });
  if (cuts.empty()) return levelOperands(ctx, t, from, to);
  QStringList parts;
  for (const auto& [a, b] : pieces(from, to, cuts)) parts << levelOperands(ctx, t, a, b);
  // JavaScript's "&" works on bits and its "+" adds numbers, so neither fits. The whole chain
  // becomes one call: "n" & 1 + 2 gives __cat("n", 1 + 2), with the sum worked out first.
  return "__cat(" + parts.join(", ") + ")";
}

// Integer division binds below "*" and "/" and above Mod, "+" and "-": a
// range with a top-level "\" is cut into terms at those, and each term with
// a "\" becomes nested __idiv calls.
QString levelOperands(VbContext& ctx, const VbTokens& t, int from, int to) {
  // Without a "\" there is nothing to regroup, and the tokens keep their order.
  if (firstTopLevel(t, from, to, [&](int i) { return isOp(t, i, "\\"); }) < 0)
    return walkOperands(ctx, t, from, to);
  const auto cuts = topLevel(t, from, to, [&](int i) {
    if ((isOp(t, i, "+") || isOp(t, i, "-")) && binaryAt(t, i, from)) return true;
    return isWord(t, i, "mod") && !afterDot(t, i, from);
  });
  QString out;
  const auto ranges = pieces(from, to, cuts);
  for (size_t k = 0; k < ranges.size(); ++k) {
    if (k > 0) out += isWord(t, cuts[k - 1], "mod") ? " % " : " " + t[cuts[k - 1]].text + " ";
    const auto [a, b] = ranges[k];
    const auto divs = topLevel(t, a, b, [&](int i) { return isOp(t, i, "\\"); });
    if (divs.empty()) {
      out += walkOperands(ctx, t, a, b);
      continue;
    }
    const auto operands = pieces(a, b, divs);
    QString term = walkOperands(ctx, t, operands[0].first, operands[0].second);
    for (size_t m = 1; m < operands.size(); ++m)
      term = "__idiv(" + term + ", " + walkOperands(ctx, t, operands[m].first, operands[m].second) + ")";
    out += term;
  }
  return out;
}

QString walkOperands(VbContext& ctx, const VbTokens& t, int from, int to) {
  QString out;
  auto append = [&](const QString& item, bool tight = false) {
    // No space goes after a dot or before a tight item, so member chains and calls on a result
    // stay joined.
    if (!out.isEmpty() && !tight && !out.endsWith('.')) out += ' ';
    out += item;
  };
  int i = from;
  while (i < to) {
    const VbToken& tok = t[i];
    switch (tok.kind) {
      case VbTokenKind::Number: append(tok.text); ++i; continue;
      case VbTokenKind::String: append(quoteJsString(tok.text)); ++i; continue;
      case VbTokenKind::Interpolated: append(interpolated(ctx, tok.text)); ++i; continue;
      case VbTokenKind::Operator: {
        if (tok.text == "(") {
          const int close = matchingClose(t, i, to);
          // Type arguments write nothing; i still moves behind them below.
          if (isWord(t, i + 1, "of")) {
          } else if (i > from && isOp(t, i - 1, ")")) {
            // Brackets right after a closing one call the value before them, as the second pair in
            // f(1)(2) does, and may hold several arguments. Other brackets only group one
            // expression.
            append("(" + translateVbArguments(ctx, t, i + 1, close) + ")", true);
          } else {
            append("(" + translateVbExpression(ctx, t, i + 1, close) + ")");
          }
          i = close + 1;
          continue;
        }
        if (tok.text == "{") {
          const int close = matchingClose(t, i, to);
          // Braces in VB list the elements of an array: {1, 2} becomes [1, 2].
          append("[" + translateVbArguments(ctx, t, i + 1, close) + "]");
          i = close + 1;
          continue;
        }
        if (tok.text == ".") append(".", true);
        else if (tok.text == "\\") append("/");
        else if (tok.text == "^") append("**");
        else append(tok.text);
        ++i;
        continue;
      }
      case VbTokenKind::Word: break;
    }
    // The words below are keywords only where no dot stands before them.
    if (!afterDot(t, i, from)) {
      const QString w = tok.text.toLower();
      if (w == "not") {
        // A Not inside an operand takes the rest of the range, so the break leaves the loop:
        // nothing remains to be read.
        append("!(" + translateVbExpression(ctx, t, i + 1, to) + ")");
        break;
      }
      if (w == "mod") { append("%"); ++i; continue; }
      if (w == "nothing") { append("null"); ++i; continue; }
      if (w == "true" || w == "false") { append(w); ++i; continue; }
      // Dropped without a trace: a function's name is already a value in JavaScript, so AddressOf
      // needs no counterpart.
      if (w == "addressof" || w == "await" || w == "typeof") { ++i; continue; }
      if (w == "new") {
        int next = i + 1;
        append(newObject(ctx, t, i, to, next));
        i = next;
        continue;
      }
    }
    int next = i + 1;
    append(name(ctx, t, i, from, to, next));
    i = next;
  }
  return out;
}

}  // namespace

QString translateVbExpression(VbContext& ctx, const VbTokens& t, int from, int to) {
  if (from >= to) return {};
  DepthGuard guard(ctx.depth);
  // Brackets, arguments and holes all come back through this function, so this one check bounds
  // the recursion of the levels above.
  if (ctx.depth > kMaxDepth) return rawText(t, from, to);
  const QString first = lowerWord(t, from);
  // A lambda takes the whole range as its body, which works because argument lists were cut at
  // their commas before. Function(x) x + 1 becomes (function (x) { return x + 1; }).
  if ((first == "function" || first == "sub") && isOp(t, from + 1, "(")) {
    const int close = matchingClose(t, from + 1, to);
    // Must come before the body is translated: it declares the parameters in ctx, and the body
    // looks its names up there.
    const QString params = translateVbParameters(ctx, t, from + 2, close);
    // Keeps the body's start inside the range when the closing bracket is its last token or is not
    // found.
    const int body = std::min(close + 1, to);
    if (first == "function")
      return "(function (" + params + ") { return " + translateVbExpression(ctx, t, body, to) + "; })";
    return "(function (" + params + ") { " + translateVbStatements(ctx, t, body, to) + " })";
  }
  return levelLogical(ctx, t, from, to);
}

QString translateVbArguments(VbContext& ctx, const VbTokens& t, int from, int to, bool byRefLast) {
  if (from >= to) return {};
  QStringList positional, named;
  for (const auto& [a, b] : argumentRanges(t, from, to)) {
    // An argument left out keeps its place: F(1,,2) passes 1, undefined, 2.
    if (a >= b) positional << "undefined";
    else if (t[a].kind == VbTokenKind::Word && isOp(t, a + 1, ":="))
      named << t[a].text + ": " + translateVbExpression(ctx, t, a + 2, b);
    else
      positional << translateVbExpression(ctx, t, a, b);
  }
  // The last argument becomes a function that stores the value: with a variable n, TryParse(s, n)
  // passes function (__v) { n = __v; }. With fewer than two arguments there is no result argument
  // to turn.
  if (byRefLast && positional.size() >= 2)
    positional.back() = "function (__v) { " + positional.back() + " = __v; }";
  // Named arguments are gathered into one object that always comes last: F(1, b:=2) passes 1, {b:
  // 2}.
  if (!named.isEmpty()) positional << "{" + named.join(", ") + "}";
  return positional.join(", ");
}

QString translateVbParameters(VbContext& ctx, const VbTokens& t, int from, int to) {
  if (from >= to) return {};
  QStringList out;
  for (auto [a, b] : argumentRanges(t, from, to)) {
    // The modifiers may come several in a row and in any order.
    while (a < b && (isWord(t, a, "byval") || isWord(t, a, "byref") || isWord(t, a, "optional") ||
                     isWord(t, a, "paramarray")))
      ++a;
    if (a >= b || t[a].kind != VbTokenKind::Word) continue;
    declareVbName(ctx, t[a].text);
    // The name is read back after declaring, since the JavaScript name kept in ctx may differ from
    // the VB spelling.
    QString param = ctx.variables[t[a].text.toLower()];
    // What stands between the name and "=", such as As Integer, is passed over: Optional n As
    // Integer = 5 becomes n = 5.
    const int eq = firstTopLevel(t, a, b, [&](int i) { return isOp(t, i, "="); });
    if (eq >= 0) param += " = " + translateVbExpression(ctx, t, eq + 1, b);
    out << param;
  }
  return out.join(", ");
}

}  // namespace brv::vb
