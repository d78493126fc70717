// The VB-style translator's tokens, fixed tables and name helpers.
#include <QSet>
#include <QStringList>

#include "control/scripts/vb_translator.h"

namespace brv::vb {

namespace {

// Splits a line into tokens and provides the helpers that read them. tokenizeVbLine drops blanks
// and comments and stores string contents without quotes, which quoteJsString can later write as a
// JavaScript literal. VB ignores letter case and JavaScript does not, so the name helpers look
// words up in lower case and return one fixed spelling. VbMatchScope pairs the brackets of a token
// vector once, and matchingClose consults the scopes open on its thread before it falls back to
// scanning.
const char* const kTwoCharOperators[] = {"<>", "<=", ">=", ":=", "+=", "-=", "*=",
                                         "/=", "&=", "\\=", "^=", "<<", ">>"};

// The runtime's objects, members and functions in their proper letter case.
const char* const kKnownNames =
    "API Function XML Console WriteLine Write Sleep Input Find Text Dynamic Value Number Title "
    "Key State System Collections Generic Threading Thread Tasks Globalization Diagnostics IO "
    "Net Linq RegularExpressions XmlDocument XmlNode XmlElement XmlNodeList XmlAttribute "
    "LoadXml SelectSingleNode SelectNodes GetElementsByTagName GetAttribute HasAttribute "
    "InnerText InnerXml OuterXml Name LocalName Attributes ChildNodes FirstChild LastChild "
    "ParentNode NextSibling PreviousSibling HasChildNodes DocumentElement OwnerDocument "
    "XmlResolver PreserveWhitespace GetNamedItem ItemOf Dictionary List Hashtable ArrayList "
    "KeyValuePair Item Count Length Keys Values Add AddRange Remove RemoveAt Insert Clear "
    "Contains ContainsKey ContainsValue TryGetValue ToArray ToList Sort Reverse IndexOf "
    "LastIndexOf First Last GetUpperBound GetLength String Integer Int16 Int32 Int64 Long Short "
    "Byte Double Single Decimal Boolean Object Char TryParse Parse MaxValue MinValue Empty "
    "Format Join Concat Compare Equals CompareTo IsNullOrEmpty IsNullOrWhiteSpace IsNaN "
    "StartsWith EndsWith Substring ToUpper ToLower ToUpperInvariant ToLowerInvariant Trim "
    "TrimStart TrimEnd Replace Split PadLeft PadRight Chars ToCharArray ToString "
    "StringComparison StringComparer StringSplitOptions RemoveEmptyEntries None Ordinal "
    "OrdinalIgnoreCase CurrentCulture CurrentCultureIgnoreCase InvariantCulture "
    "InvariantCultureIgnoreCase StringBuilder Append AppendLine AppendFormat Math Max Min Abs "
    "Round Floor Ceiling Truncate Sqrt Pow Sign PI Sin Cos Tan Atan Atan2 Log Log10 Exp "
    "Convert ToInt16 ToInt32 ToInt64 ToDouble ToSingle ToDecimal ToBoolean DateTime TimeSpan "
    "Now UtcNow Today Hour Minute Second Millisecond Day Month Year DayOfWeek DayOfYear Ticks "
    "TimeOfDay TotalMilliseconds TotalSeconds TotalMinutes TotalHours TotalDays "
    "AddMilliseconds AddSeconds AddMinutes AddHours AddDays Subtract ToShortTimeString "
    "ToLongTimeString ToShortDateString ToLongDateString Exception Message StackTrace "
    "InnerException Environment NewLine TickCount Random Next NextDouble CInt CLng CShort "
    "CByte CDbl CSng CDec CStr CBool CDate CObj Val Str Len Left Right Mid UCase LCase LTrim "
    "RTrim InStr InStrRev StrReverse IsNumeric IsNothing IIf Int Fix Rnd Randomize Chr ChrW "
    "Asc AscW UBound LBound Space Hex MsgBox vbCrLf vbCr vbLf vbTab vbNewLine vbNullString";

// Words that cannot, or should not, name a JavaScript variable; declareVbName adds an underscore
// to them.
const QSet<QString>& reservedWords() {
  static const QSet<QString> set{
      "var",       "let",       "const",    "function", "class",      "default",
      "delete",    "in",        "this",     "void",     "with",       "switch",
      "enum",      "export",    "import",   "super",    "typeof",     "instanceof",
      "debugger",  "yield",     "package",  "interface", "arguments", "eval",
      "null",      "undefined", "break",    "extends",  "implements"};
  return set;
}

// Maps the lower-case form to the proper spelling. The table is built on first use, which C++
// makes safe between threads, and is only read afterwards.
const std::map<QString, QString>& knownNames() {
  static const std::map<QString, QString> table = [] {
    std::map<QString, QString> m;
    for (const QString& name : QString::fromLatin1(kKnownNames).split(' ', Qt::SkipEmptyParts))
      m.emplace(name.toLower(), name);
    return m;
  }();
  return table;
}

// Accepts curly quotes as well as straight ones and does not tell opening from closing, so either
// kind may end a string.
bool isQuote(QChar c) { return c == '"' || c == QChar(0x201C) || c == QChar(0x201D); }
bool isWordChar(QChar c) { return c.isLetter() || c.isDigit() || c == '_'; }
bool isHexDigit(QChar c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where an operand may start: at the beginning, or after an operator other
// than a closing bracket.
bool operandMayStart(const VbTokens& tokens) {
  // Settles characters with two readings: "&" may start a hexadecimal number or join strings, and
  // "." may start a fraction or a member name.
  if (tokens.empty()) return true;
  const VbToken& last = tokens.back();
  return last.kind == VbTokenKind::Operator && last.text != ")" && last.text != "}";
}

}  // namespace

VbTokens tokenizeVbLine(const QString& line) {
  VbTokens out;
  const int n = line.size();
  int i = 0;
  // Every branch moves i forward or leaves the loop, so the scan ends on whatever input it gets.
  while (i < n) {
    const QChar c = line[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    // Strings are consumed whole further down, so an apostrophe inside quotes never reaches this
    // test.
    if (c == '\'' || c == QChar(0x2018) || c == QChar(0x2019)) break;  // comment
    const bool interpolated = c == '$' && i + 1 < n && isQuote(line[i + 1]);
    if (isQuote(c) || interpolated) {
      i += interpolated ? 2 : 1;
      QString value;
      while (i < n) {
        // A doubled quote stands for one quote character, so "a""b" yields a"b. A string without a
        // closing quote runs to the end of the line.
        if (isQuote(line[i])) {
          if (i + 1 < n && isQuote(line[i + 1])) {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += line[i++];
      }
      // Drops the c that marks a character literal, but only when no word continues after it.
      if (!interpolated && i < n && (line[i] == 'c' || line[i] == 'C') &&
          (i + 1 >= n || !isWordChar(line[i + 1])))
        ++i;
      out.push_back({interpolated ? VbTokenKind::Interpolated : VbTokenKind::String, value});
      continue;
    }
    // "&HFF" becomes "0xFF" where an operand may start. In "s &Hex(5)" the word before "&" rules
    // that out; otherwise "&He" would be read as a number.
    if (c == '&' && i + 2 < n && (line[i + 1] == 'h' || line[i + 1] == 'H') &&
        isHexDigit(line[i + 2]) && operandMayStart(out)) {
      int j = i + 2;
      while (j < n && isHexDigit(line[j])) ++j;
      QString text = "0x" + line.mid(i + 2, j - i - 2);
      while (j < n && isWordChar(line[j])) ++j;
      out.push_back({VbTokenKind::Number, text});
      i = j;
      continue;
    }
    if (c.isDigit() || (c == '.' && i + 1 < n && line[i + 1].isDigit() && operandMayStart(out))) {
      int j = i;
      while (j < n && line[j].isDigit()) ++j;
      // The dot belongs to the number only if a digit follows, so "5.ToString" leaves the dot as a
      // member operator.
      if (j + 1 < n && line[j] == '.' && line[j + 1].isDigit()) {
        ++j;
        while (j < n && line[j].isDigit()) ++j;
      }
      if (j < n && (line[j] == 'e' || line[j] == 'E')) {
        int k = j + 1;
        if (k < n && (line[k] == '+' || line[k] == '-')) ++k;
        // Without a digit after it, the "e" is no exponent and is skipped as a suffix below.
        if (k < n && line[k].isDigit()) {
          j = k;
          while (j < n && line[j].isDigit()) ++j;
        }
      }
      // The text is taken before the suffix is skipped, so "10L" yields "10".
      QString text = line.mid(i, j - i);
      while (j < n && line[j].isLetter()) ++j;  // type suffix
      out.push_back({VbTokenKind::Number, text});
      i = j;
      continue;
    }
    if (c.isLetter() || c == '_') {
      int j = i + 1;
      while (j < n && isWordChar(line[j])) ++j;
      out.push_back({VbTokenKind::Word, line.mid(i, j - i)});
      i = j;
      continue;
    }
    // An unrecognized character becomes a one-character operator, so the tokenizer rejects
    // nothing.
    QString op(c);
    if (i + 1 < n) {
      const QString two = line.mid(i, 2);
      // Pairs are tried first, so "<=" does not split into "<" and "=".
      for (const char* candidate : kTwoCharOperators)
        if (two == QLatin1String(candidate)) {
          op = two;
          break;
        }
    }
    out.push_back({VbTokenKind::Operator, op});
    i += op.size();
  }
  return out;
}

void declareVbName(VbContext& ctx, const QString& name) {
  const QString key = name.toLower();
  // The first spelling wins; later declarations in other letter case keep using it.
  if (ctx.variables.count(key)) return;
  // Compares the name as written, because JavaScript reserved words are case-sensitive: "default"
  // becomes "default_", while "Default" can stay.
  ctx.variables.emplace(key, reservedWords().contains(name) ? name + "_" : name);
}

QString canonicalVbName(const QString& word) {
  const auto& table = knownNames();
  const auto it = table.find(word.toLower());
  return it == table.end() ? word : it->second;
}

QString quoteJsString(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      // A backslash is an ordinary character in a VB string but starts an escape in JavaScript, so
      // it is doubled.
      case '\\': out += "\\\\"; break;
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

// The range check lets callers probe positions before the start or past the end and simply get
// false.
bool isOp(const VbTokens& t, int i, const char* text) {
  return i >= 0 && i < int(t.size()) && t[i].kind == VbTokenKind::Operator &&
         t[i].text == QLatin1String(text);
}

bool isWord(const VbTokens& t, int i, const char* lower) {
  return i >= 0 && i < int(t.size()) && t[i].kind == VbTokenKind::Word &&
         t[i].text.compare(QLatin1String(lower), Qt::CaseInsensitive) == 0;
}

// Anything but a word gives an empty string, which equals no keyword.
QString lowerWord(const VbTokens& t, int i) {
  if (i < 0 || i >= int(t.size()) || t[i].kind != VbTokenKind::Word) return {};
  return t[i].text.toLower();
}

// Round and curly brackets count alike and are not checked against each other, so a "(" may pair
// with a "}".
bool isOpen(const VbTokens& t, int i) { return isOp(t, i, "(") || isOp(t, i, "{"); }
bool isClose(const VbTokens& t, int i) { return isOp(t, i, ")") || isOp(t, i, "}"); }

namespace {
// Head of the chain of open scopes, linked through outer_. Each thread has its own, so
// translations running side by side do not see each other's scopes.
thread_local VbMatchScope* gInnermost = nullptr;
}  // namespace

// Pairs brackets with a stack in one pass. An unclosed bracket keeps -1 and a stray closing one is
// ignored. Only the address of the tokens is kept, so they must outlive the scope and stay
// unchanged.
VbMatchScope::VbMatchScope(const VbTokens& tokens)
    : tokens_(&tokens), match_(tokens.size(), -1), outer_(gInnermost) {
  std::vector<int> open;
  for (int i = 0; i < int(tokens.size()); ++i) {
    if (isOpen(tokens, i)) {
      open.push_back(i);
    } else if (isClose(tokens, i)) {
      if (open.empty()) continue;
      match_[open.back()] = i;
      open.pop_back();
    }
  }
  gInnermost = this;
}

// Scopes must end in the reverse order of their creation, which local variables guarantee.
VbMatchScope::~VbMatchScope() { gInnermost = outer_; }

// Compares addresses, not contents, so a copy of the tokens is not found.
const std::vector<int>* VbMatchScope::find(const VbTokens& tokens) {
  for (const VbMatchScope* s = gInnermost; s; s = s->outer_)
    if (s->tokens_ == &tokens) return &s->match_;
  return nullptr;
}

// Returns `to` when the bracket does not close before it, so callers can use the result as an end
// position without a special case.
int matchingClose(const VbTokens& t, int open, int to) {
  if (const std::vector<int>* match = VbMatchScope::find(t)) {
    const int close = (*match)[open];
    return close < 0 || close >= to ? to : close;
  }
  int depth = 0;
  for (int i = open; i < to; ++i) {
    if (isOpen(t, i)) ++depth;
    else if (isClose(t, i) && --depth == 0) return i;
  }
  return to;
}

// Expects ascending cuts and leaves the cut tokens out: 1 to 6 with a cut at 3 gives (1, 3) and
// (4, 6). Empty pieces are kept, so callers must skip them.
std::vector<std::pair<int, int>> pieces(int from, int to, const std::vector<int>& cuts) {
  std::vector<std::pair<int, int>> out;
  int start = from;
  for (int cut : cuts) {
    out.emplace_back(start, cut);
    start = cut + 1;
  }
  out.emplace_back(start, to);
  return out;
}

}  // namespace brv::vb
