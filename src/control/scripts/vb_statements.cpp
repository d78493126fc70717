// The VB-style translator's statements: lines, statement forms, blocks,
// loops, Select Case, exceptions, procedures, assignments, declarations.
#include <QStringList>

#include "control/scripts/vb_translator.h"

namespace brv::vb {

namespace {

// Turns the tokens of one logical line into JavaScript text. translateVbLine takes single-line If
// forms itself and hands the rest to translateVbStatements, which splits at colons and passes each
// piece to translateVbStatement, where the first word picks the form. Opening statements push a
// block on ctx.blocks, and later lines look it up or pop it to choose their closing braces, so
// lines must arrive in source order with the same context. ctx.counter numbers labels and
// temporaries, which keeps generated names distinct.
const QStringList& modifiers() {
  static const QStringList list{"private", "public", "friend", "shared", "protected", "static"};
  return list;
}

// Expects a lower-case name without its namespace, as translateVbDeclaration stores it.
bool isNumericType(const QString& type) {
  static const QStringList list{"integer", "long",   "short",  "byte",     "sbyte", "double",
                                "single",  "decimal", "int16", "int32",    "int64", "uinteger",
                                "ulong",   "ushort", "uint32", "uint64"};
  return list.contains(type);
}

bool isAssignment(const VbToken& tok) {
  static const QStringList list{"=", "+=", "-=", "*=", "/=", "&=", "\\=", "^="};
  return tok.kind == VbTokenKind::Operator && list.contains(tok.text);
}

// Both ends are clamped to the token count. The result is a new vector, so a VbMatchScope on the
// source does not cover it and callers open another.
VbTokens slice(const VbTokens& t, int from, int to) {
  return VbTokens(t.begin() + std::min<int>(from, t.size()), t.begin() + std::min<int>(to, t.size()));
}

// A stray closer on an empty stack gets a default block, so back() is never called on nothing.
VbBlock pop(VbContext& ctx) {
  if (ctx.blocks.empty()) return {};
  VbBlock b = ctx.blocks.back();
  ctx.blocks.pop_back();
  return b;
}

QString newLabel(VbContext& ctx) { return "__L" + QString::number(++ctx.counter); }

// " label" of the nearest loop of `kind` within the current procedure.
QString loopLabel(const VbContext& ctx, const QString& kind) {
  // The walk stops at a procedure because a JavaScript break or continue cannot leave its
  // function. Naming the label lets Exit For inside a nested Do leave the outer For; an empty
  // result leaves a plain break or continue.
  for (auto it = ctx.blocks.rbegin(); it != ctx.blocks.rend(); ++it) {
    if (it->kind == "sub") break;
    if (it->kind == kind) return " " + it->label;
  }
  return {};
}

// A state of -1 matches a block in whatever state it is. The pointer refers into ctx.blocks, so it
// must be used before that block is popped.
VbBlock* nearest(VbContext& ctx, const QString& kind, int state = -1) {
  for (auto it = ctx.blocks.rbegin(); it != ctx.blocks.rend(); ++it)
    if (it->kind == kind && (state < 0 || it->state == state)) return &*it;
  return nullptr;
}

int firstWord(const VbTokens& t, int from, int to, const char* lower) {
  return firstTopLevel(t, from, to, [&](int i) { return isWord(t, i, lower); });
}

QString expr(VbContext& ctx, const VbTokens& t, int from, int to) {
  return translateVbExpression(ctx, t, from, to);
}

QString forEachLoop(VbContext& ctx, const VbTokens& t) {
  const int n = t.size();
  // The length test also protects the later reads of t[2], the loop variable.
  const int in = n >= 3 ? firstWord(t, 2, n, "in") : -1;
  if (in < 0) return "throw new Error(\"For Each without In\");";
  const QString collection = expr(ctx, t, in + 1, n);
  if (t[2].kind == VbTokenKind::Word) declareVbName(ctx, t[2].text);
  const auto v = ctx.variables.find(t[2].text.toLower());
  // The declared spelling is used, so a variable first written "item" stays "item" when the loop
  // says "Item", and a reserved word gets its suffixed name.
  const QString var = v == ctx.variables.end() ? t[2].text : v->second;
  const QString label = newLabel(ctx);
  ctx.blocks.push_back({"for", label, 0, 0});
  return label + ": for (var " + var + " of __each(" + collection + ")) {";
}

// The bound and step are stored in numbered temporaries, so they are evaluated once. The sign of
// the step is tested at run time because it may be a variable: with a step of -1 the loop goes on
// while the variable is at or above the bound.
QString forLoop(VbContext& ctx, const VbTokens& t) {
  const int n = t.size();
  const int eq = firstTopLevel(t, 1, n, [&](int i) { return isOp(t, i, "="); });
  const int to = firstWord(t, 1, n, "to");
  int step = firstWord(t, 1, n, "step");
  if (eq < 0 || n < 2 || to < 0 || to < eq) return "throw new Error(\"For without To\");";
  // A Step found before To is not the loop's step, so the default of 1 applies.
  if (step >= 0 && step < to) step = -1;
  const QString start = expr(ctx, t, eq + 1, to);
  const QString end = expr(ctx, t, to + 1, step >= 0 ? step : n);
  const QString by = step >= 0 ? expr(ctx, t, step + 1, n) : QString("1");
  if (t[1].kind == VbTokenKind::Word) declareVbName(ctx, t[1].text);
  const auto v = ctx.variables.find(t[1].text.toLower());
  const QString var = v == ctx.variables.end() ? t[1].text : v->second;
  const QString label = newLabel(ctx);
  const int k = ++ctx.counter;
  ctx.blocks.push_back({"for", label, k, 0});
  // The multi-argument arg() substitutes in a single pass, so a "%1" inside a translated
  // expression is not taken for a placeholder. That is why the number is passed as a string.
  return QString("%1: for (var %2 = %3, __to%4 = %5, __by%4 = %6; __by%4 >= 0 ? %2 <= __to%4 : %2 >= __to%4; %2 += __by%4) {")
      .arg(label, var, start, QString::number(k), end, by);
}

QString doLoop(VbContext& ctx, const VbTokens& t) {
  const int n = t.size();
  const QString label = newLabel(ctx);
  // State 1 records that the test stands at the top, so the matching Loop writes only a brace;
  // state 0 leaves the condition to Loop.
  ctx.blocks.push_back({"do", label, 0, n > 1 ? 1 : 0});
  if (isWord(t, 1, "while")) return label + ": while (" + expr(ctx, t, 2, n) + ") { Sleep(0);";
  if (isWord(t, 1, "until")) return label + ": while (!(" + expr(ctx, t, 2, n) + ")) { Sleep(0);";
  return label + ": do { Sleep(0);";
}

// Completes what doLoop opened. After a bare Do, "Loop Until done" gives "} while (!(done));" and
// a bare Loop gives an endless loop that only an exit can leave.
QString loopEnd(VbContext& ctx, const VbTokens& t) {
  const int n = t.size();
  const VbBlock b = pop(ctx);
  if (b.state == 1) return "}";
  if (isWord(t, 1, "while")) return "} while (" + expr(ctx, t, 2, n) + ");";
  if (isWord(t, 1, "until")) return "} while (!(" + expr(ctx, t, 2, n) + "));";
  return "} while (true);";
}

QString selectCase(VbContext& ctx, const VbTokens& t) {
  const int k = ++ctx.counter;
  ctx.blocks.push_back({"select", {}, k, 0});
  const QString selector = expr(ctx, t, isWord(t, 1, "case") ? 2 : 1, t.size());
  // The empty "if (false)" branch lets each Case begin with "} else", the first one included. The
  // selector is kept in a variable so that it is evaluated once, however many cases test it.
  return QString("var __sel%1 = (%2); if (false) {").arg(QString::number(k), selector);
}

// Joins the comma-separated tests with "||". For selector 1, "Case 1, 3 To 5, Is > 9" becomes
// tests for __sel1 == (1), then __sel1 >= (3) && __sel1 <= (5), then __sel1 > (9).
QString caseBranch(VbContext& ctx, const VbTokens& t) {
  const int n = t.size();
  if (isWord(t, 1, "else")) return "} else {";
  const VbBlock* select = nearest(ctx, "select");
  const QString s = "__sel" + QString::number(select ? select->number : 0);
  QStringList tests;
  const auto cuts = topLevel(t, 1, n, [&](int i) { return isOp(t, i, ","); });
  for (const auto& [a, b] : pieces(1, n, cuts)) {
    if (a >= b) continue;
    if (isWord(t, a, "is") && a + 1 < b) {
      QString op = t[a + 1].text;
      // Equality and inequality are spelled differently in JavaScript; the other comparison
      // operators pass through unchanged.
      if (op == "=") op = "==";
      else if (op == "<>") op = "!=";
      tests << s + " " + op + " (" + expr(ctx, t, a + 2, b) + ")";
      continue;
    }
    const int to = a + 1 < b ? firstWord(t, a + 1, b, "to") : -1;
    if (to >= 0)
      tests << "(" + s + " >= (" + expr(ctx, t, a, to) + ") && " + s + " <= (" +
                   expr(ctx, t, to + 1, b) + "))";
    else
      tests << s + " == (" + expr(ctx, t, a, b) + ")";
  }
  return "} else if (" + tests.join(" || ") + ") {";
}

// JavaScript allows one catch per try, so the first Catch takes the exception and later ones
// become "if (false)" blocks. The first opens an extra inner brace, which a later Catch can close
// without ending the JavaScript catch itself.
QString catchClause(VbContext& ctx, const VbTokens& t) {
  QString var;
  if (t.size() > 1 && t[1].kind == VbTokenKind::Word && !isWord(t, 1, "when")) {
    declareVbName(ctx, t[1].text);
    var = ctx.variables[t[1].text.toLower()];
  }
  VbBlock* tryBlock = nearest(ctx, "try");
  if (!tryBlock) return "throw new Error(\"Catch without Try\");";
  const QString e = "__e" + QString::number(tryBlock->number);
  const QString head = tryBlock->state == 0 ? "} catch (" + e + ") { " + e + " = __exc(" + e + "); {"
                                             : QString("} if (false) {");
  // The state must change after the head is chosen from it. It runs from 0 in the try body to 1
  // after a Catch and 2 after Finally, and End Try uses it to count braces.
  tryBlock->state = 1;
  return var.isEmpty() ? head : head + " var " + var + " = " + e + ";";
}

QString procedure(VbContext& ctx, const VbTokens& t) {
  QString params;
  if (isOp(t, 2, "(")) params = translateVbParameters(ctx, t, 3, matchingClose(t, 2, t.size()));
  // This block marks the procedure boundary at which loopLabel stops searching.
  ctx.blocks.push_back({"sub", {}, 0, 0});
  // vbToJs fills ctx.functions before translating the first line, so the definition uses the
  // spelling recorded there.
  const auto f = ctx.functions.find(t[1].text.toLower());
  return "function " + (f == ctx.functions.end() ? t[1].text : f->second) + "(" + params + ") {";
}

QString assignment(VbContext& ctx, const VbTokens& t, int op) {
  const int n = t.size();
  const QString rhs = expr(ctx, t, op + 1, n);
  const QString o = t[op].text;
  // Builds the new value from the current one. The brackets keep the right side whole: "x *= a +
  // b" becomes "x = x * (a + b)", and "x ^= 2" uses "**".
  auto value = [&](const QString& cur) {
    if (o == "=") return rhs;
    if (o == "&=") return "__cat(" + cur + ", " + rhs + ")";
    if (o == "\\=") return "__idiv(" + cur + ", " + rhs + ")";
    const QString x = o == "^=" ? QString("**") : o.left(1);
    return cur + " " + x + " (" + rhs + ")";
  };
  // A target ending in a bracket is an indexed element, which JavaScript could not assign to as a
  // call. "d(k) += 1" becomes "__setItem(d, [k], __item(d, k) + (1));".
  if (isOp(t, op - 1, ")")) {
    int depth = 0, open = -1;
    // Scans backwards to find the partner of the last bracket, so in "f(1)(2) = v" the target is
    // "f(1)" and the index is 2.
    for (int i = op - 1; i >= 0; --i) {
      if (isClose(t, i)) ++depth;
      else if (isOpen(t, i) && --depth == 0) {
        open = i;
        break;
      }
    }
    if (open >= 1) {
      int targetEnd = open;
      // "d.Item(k) = v" means the same as "d(k) = v", so the member name is left out of the
      // target.
      if (open >= 2 && isWord(t, open - 1, "item") && isOp(t, open - 2, ".")) targetEnd = open - 2;
      const QString target = expr(ctx, t, 0, targetEnd);
      const QString args = translateVbArguments(ctx, t, open + 1, op - 1);
      const QString cur = "__item(" + target + ", " + args + ")";
      return "__setItem(" + target + ", [" + args + "], " + value(cur) + ");";
    }
  }
  const QString target = expr(ctx, t, 0, op);
  return target + " = " + value(target) + ";";
}

}  // namespace

QString translateVbLine(VbContext& ctx, const VbTokens& t) {
  // Indexes the brackets of these tokens for matchingClose, and must live as long as they are
  // being translated.
  VbMatchScope scope(t);
  const int n = t.size();
  if (n == 0 || isWord(t, 0, "rem")) return {};
  // A single-line If is handled before the split at colons, because in "If a Then b : c" both
  // statements belong to the Then part. With nothing after Then it is a block If, which
  // translateVbStatement opens.
  if (isWord(t, 0, "if")) {
    const int then = firstWord(t, 1, n, "then");
    if (then >= 0 && then + 1 < n) {
      const int otherwise = firstWord(t, then + 1, n, "else");
      QString out = "if (" + expr(ctx, t, 1, then) + ") { " +
                    translateVbStatements(ctx, t, then + 1, otherwise >= 0 ? otherwise : n) + " }";
      if (otherwise >= 0) out += " else { " + translateVbStatements(ctx, t, otherwise + 1, n) + " }";
      return out;
    }
  }
  return translateVbStatements(ctx, t, 0, n);
}

QString translateVbStatements(VbContext& ctx, const VbTokens& t, int from, int to) {
  QStringList out;
  // The tokenizer reads ":=" as one operator, so a named argument does not split a statement.
  const auto cuts = topLevel(t, from, to, [&](int i) { return isOp(t, i, ":"); });
  for (const auto& [a, b] : pieces(from, to, cuts))
    if (a < b) out << translateVbStatement(ctx, slice(t, a, b));
  // Joined with spaces, not line breaks, because the output must keep one line per source line.
  return out.join(' ');
}

QString translateVbStatement(VbContext& ctx, const VbTokens& all) {
  // Leading modifiers are stripped in a loop, not by recursion: a line of
  // a million modifiers must not exhaust the stack.
  int skip = 0;
  const int total = all.size();
  while (skip + 1 < total && modifiers().contains(lowerWord(all, skip))) {
    const QString second = lowerWord(all, skip + 1);
    // A modifier before a declaring keyword or another modifier is dropped. Otherwise it stands in
    // for Dim: "Public Shared count = 0" is passed on as "Shared count = 0", whose first token
    // translateVbDeclaration skips.
    if (second == "sub" || second == "function" || second == "dim" || second == "const" ||
        modifiers().contains(second)) {
      ++skip;
      continue;
    }
    const VbTokens declaration = slice(all, skip, total);
    VbMatchScope scope(declaration);
    return translateVbDeclaration(ctx, declaration);
  }
  while (skip + 1 < total && isWord(all, skip, "call")) ++skip;
  const VbTokens t = skip ? slice(all, skip, total) : all;
  // t is a separate vector even when nothing was skipped, and scopes are found by address, so the
  // caller's scope does not serve it.
  VbMatchScope scope(t);
  const int n = t.size();
  const QString first = lowerWord(t, 0);
  const QString second = lowerWord(t, 1);

  if (first == "dim" || first == "const") return translateVbDeclaration(ctx, t);
  if (first == "option" || first == "imports" || first == "rem") return {};
  if (first == "if") {
    const int then = firstWord(t, 1, n, "then");
    ctx.blocks.push_back({"if", {}, 0, 0});
    return "if (" + expr(ctx, t, 1, then >= 0 ? then : n) + ") {";
  }
  // No block is pushed, since the whole If chain shares one entry and ends with a single End If.
  if (first == "elseif" || (first == "else" && second == "if")) {
    const int start = first == "elseif" ? 1 : 2;
    const int then = firstWord(t, start, n, "then");
    QString out = "} else if (" + expr(ctx, t, start, then >= 0 ? then : n) + ") {";
    if (then >= 0 && then + 1 < n) out += " " + translateVbStatements(ctx, t, then + 1, n);
    return out;
  }
  if (first == "else") return n == 1 ? "} else {" : "} else { " + translateVbStatements(ctx, t, 1, n);
  if (first == "end") {
    if (n == 1) return "return;";
    const VbBlock b = pop(ctx);
    // JavaScript requires a catch or finally, so a bare try gets an empty finally. After a Catch
    // two braces are due, the inner one and the catch's own; after Finally only one.
    if (second == "try") return b.state == 0 ? "} finally { }" : b.state == 1 ? "} }" : "}";
    return "}";
  }
  if (first == "for" && second == "each") return forEachLoop(ctx, t);
  if (first == "for") return forLoop(ctx, t);
  if (first == "next" || first == "wend") {
    pop(ctx);
    return "}";
  }
  if (first == "while") {
    const QString label = newLabel(ctx);
    ctx.blocks.push_back({"while", label, 0, 0});
    return label + ": while (" + expr(ctx, t, 1, n) + ") { Sleep(0);";
  }
  if (first == "do") return doLoop(ctx, t);
  if (first == "loop") return loopEnd(ctx, t);
  if (first == "exit") {
    if (second == "sub" || second == "function") return "return;";
    if (second == "for" || second == "do" || second == "while")
      return "break" + loopLabel(ctx, second) + ";";
    return ";";
  }
  if (first == "continue") return "continue" + loopLabel(ctx, second) + ";";
  if (first == "return") return n == 1 ? "return;" : "return " + expr(ctx, t, 1, n) + ";";
  if (first == "stop") return "return;";
  if (first == "select") return selectCase(ctx, t);
  if (first == "case") return caseBranch(ctx, t);
  if (first == "try") {
    // The number names the exception variable, so nested try blocks do not share one.
    ctx.blocks.push_back({"try", {}, ++ctx.counter, 0});
    return "try {";
  }
  if (first == "catch") return catchClause(ctx, t);
  if (first == "finally") {
    VbBlock* tryBlock = nearest(ctx, "try");
    if (!tryBlock) return "throw new Error(\"Finally without Try\");";
    // After a Catch the inner brace has to be closed too.
    const QString out = tryBlock->state == 1 ? "} } finally {" : "} finally {";
    tryBlock->state = 2;
    return out;
  }
  if (first == "throw") {
    if (n > 1) return "throw " + expr(ctx, t, 1, n) + ";";
    // Asking for state 1 skips an inner try whose body is still open and finds the one whose Catch
    // is running.
    if (const VbBlock* inCatch = nearest(ctx, "try", 1))
      return "throw __e" + QString::number(inCatch->number) + ";";
    return "throw new Error(\"Throw\");";
  }
  if ((first == "sub" || first == "function") && !second.isEmpty()) return procedure(ctx, t);
  if (first == "using" && n > 1) {
    ctx.blocks.push_back({"using", {}, 0, 0});
    // The brace opens a plain block for End Using to close, and the declaration is read from token
    // 1, as for Dim.
    return "{ " + translateVbDeclaration(ctx, t);
  }
  // The first assignment operator wins, so in "a = b = c" the second "=" belongs to the value.
  // Starting at 1 leaves at least one token for the target.
  const int op = firstTopLevel(t, 1, n, [&](int i) { return isAssignment(t[i]); });
  if (op >= 1) return assignment(ctx, t, op);
  return expr(ctx, t, 0, n) + ";";
}

// Collects all declarators first, then fills in types and defaults, and only then declares the
// names. Token 0 is the keyword and is not examined.
QString translateVbDeclaration(VbContext& ctx, const VbTokens& t) {
  struct Declarator {
    QString name, init, bounds, type;
    bool isArray = false, hasAs = false;
  };
  const int n = t.size();
  std::vector<Declarator> list;
  const auto cuts = topLevel(t, 1, n, [&](int i) { return isOp(t, i, ","); });
  for (const auto& [a, b] : pieces(1, n, cuts)) {
    if (a >= b || t[a].kind != VbTokenKind::Word) continue;
    Declarator d;
    d.name = t[a].text;
    int i = a + 1;
    if (i < b && isOp(t, i, "(")) {
      const int close = matchingClose(t, i, b);
      d.bounds = expr(ctx, t, i + 1, close);
      d.isArray = true;
      // Without a closing bracket, close equals b and i passes the end, so the tests below are
      // skipped.
      i = close + 1;
    }
    if (i < b && isWord(t, i, "as")) {
      d.hasAs = true;
      if (isWord(t, i + 1, "new")) {
        // Starts at New itself, so the expression translator sees the whole construction.
        d.init = expr(ctx, t, i + 1, b);
        i = b;
      } else {
        int end = firstTopLevel(t, i + 1, b, [&](int k) { return isOp(t, k, "="); });
        if (end < 0) end = b;
        for (int k = i + 1; k < end; ++k) {
          // The last word of a dotted name wins, so "System.Int32" gives "int32"; an opening
          // bracket ends the name.
          if (t[k].kind == VbTokenKind::Word) d.type = t[k].text.toLower();
          else if (!isOp(t, k, ".")) break;
        }
        if (end - (i + 1) > 1 && isOp(t, end - 2, "(") && isOp(t, end - 1, ")")) d.isArray = true;
        i = end;
      }
    }
    if (i < b && isOp(t, i, "=")) d.init = expr(ctx, t, i + 1, b);
    list.push_back(d);
  }
  // In "Dim a, b As Integer" the type also applies to a, so names without As take the next type
  // given.
  for (size_t k = 0; k < list.size(); ++k)
    if (!list[k].hasAs)
      for (size_t m = k + 1; m < list.size(); ++m)
        if (list[m].hasAs) {
          list[k].type = list[m].type;
          break;
        }
  QStringList out;
  for (Declarator& d : list) {
    const QString def = isNumericType(d.type)                      ? QString("0")
                        : d.type == "boolean"                      ? QString("false")
                        : (d.type == "string" || d.type == "char") ? QString("\"\"")
                                                                   : QString("null");
    // A VB bound is the last index, not the length: "Dim a(9) As Integer" asks for (9) + 1
    // elements filled with 0.
    if (d.init.isEmpty() && !d.bounds.isEmpty()) d.init = "__newArray((" + d.bounds + ") + 1, " + def + ")";
    if (d.init.isEmpty()) d.init = d.isArray ? QString("[]") : def;
  }
  // Names must be declared before the next loop, which reads their final spelling from
  // ctx.variables.
  for (const Declarator& d : list) declareVbName(ctx, d.name);
  for (const Declarator& d : list) out << ctx.variables[d.name.toLower()] + " = " + d.init;
  if (out.isEmpty()) return {};
  return "var " + out.join(", ") + ";";
}

}  // namespace brv::vb
