// The XPath subset: one location path with child, attribute, self and
// parent steps, "//", name tests, text() and node(), and predicates with
// their own small expression language. The evaluator reads the query text
// directly; predicates are re-read for every candidate they test.
#include "net/xpath.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>

#include "net/xml_doc.h"
#include "net/xml_text.h"
#include "net/xml_tree.h"

namespace brv::net {

namespace {

using Node = XmlDoc::Node;

// One member of a node-set: an element (or the document node), or a text
// (attribute value or text run) without a node.
struct XPathItem {
  const Node* node = nullptr;
  std::string text;
};
using NodeSet = std::vector<XPathItem>;

struct XPathValue {
  enum Kind { Number = 0, String = 1, Boolean = 2, Set = 3 };
  Kind kind = Number;
  double number = 0;
  std::string string;
  bool boolean = false;
  NodeSet set;

  static XPathValue ofNumber(double v) {
    XPathValue r;
    r.kind = Number;
    r.number = v;
    return r;
  }
  static XPathValue ofString(std::string v) {
    XPathValue r;
    r.kind = String;
    r.string = std::move(v);
    return r;
  }
  static XPathValue ofBoolean(bool v) {
    XPathValue r;
    r.kind = Boolean;
    r.boolean = v;
    return r;
  }
  static XPathValue ofSet(NodeSet v) {
    XPathValue r;
    r.kind = Set;
    r.set = std::move(v);
    return r;
  }
};

// The candidate under test in a predicate, with its place in its list.
struct XPathContext {
  const XPathItem* item;
  int position;
  int size;
};

// Nesting of expressions (parentheses, function arguments, predicates inside
// predicates) beyond this fails, so a hostile query cannot exhaust the stack.
constexpr int kMaxNesting = 128;

// Units of work (nodes visited, candidates listed, items compared, terms of
// predicates read) one query may spend: far above what queries of the state
// document need, and reached within a fraction of a second by one that would
// run for hours. Terms count because a predicate is re-read for every
// candidate, so a long one costs its length once per node.
constexpr std::size_t kMaxWork = 2'000'000;
// Texts copied while evaluating (string values of nodes, attribute values,
// text runs) cost one more unit per this many bytes: the string value of the
// document node is the whole document, and a predicate may ask for it once
// per candidate.
constexpr std::size_t kBytesPerUnit = 64;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Byte classes, independent of the process locale. Bytes of non-ASCII
// characters count as name characters, so names in any script can be
// queried.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.' || c == ':'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string stringValue(const XPathItem& item) {
  if (!item.node) return item.text;
  std::string out;
  appendText(*item.node, out);
  return out;
}

bool truth(const XPathValue& v) {
  switch (v.kind) {
    case XPathValue::Number:
      return v.number != 0 && !std::isnan(v.number);
    case XPathValue::String:
      return !v.string.empty();
    case XPathValue::Boolean:
      return v.boolean;
    case XPathValue::Set:
      return !v.set.empty();
  }
  return false;
}

std::string toText(const XPathValue& v) {
  switch (v.kind) {
    case XPathValue::Number:
      return xmlNumber(v.number, 15);
    case XPathValue::String:
      return v.string;
    case XPathValue::Boolean:
      return v.boolean ? "true" : "false";
    case XPathValue::Set:
      return v.set.empty() ? std::string() : stringValue(v.set.front());
  }
  return {};
}

// Reads a decimal number at the start of `s` as strtod does in the C
// locale, whatever the process locale is; `used` is the length read, 0 when
// no number starts there. Values beyond the double range give an infinity,
// values too small for it zero.
double readNumber(std::string_view s, size_t* used) {
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  *used = static_cast<size_t>(res.ptr - s.data());
  if (res.ec == std::errc::invalid_argument) {
    *used = 0;
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (res.ec == std::errc::result_out_of_range) {
    const std::string_view number = s.substr(0, *used);
    const size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    const bool negative = !number.empty() && number.front() == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return v;
}

// A number that must fill the whole text; NaN otherwise.
double parseWholeNumber(std::string_view s) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return nan;
  }
  size_t used = 0;
  const double v = readNumber(s, &used);
  return used != 0 && used == s.size() ? v : nan;
}

double toNumber(const XPathValue& v) {
  if (v.kind == XPathValue::Number) return v.number;
  const std::string text = trimBlanks(toText(v));
  if (text.empty()) return std::numeric_limits<double>::quiet_NaN();
  return parseWholeNumber(text);
}

// `spend` is charged one unit for every item compared and for every
// kBytesPerUnit bytes of its string value.
template <typename Spend>
bool compareValues(std::string_view op, const XPathValue& a, const XPathValue& b, Spend& spend) {
  if (a.kind == XPathValue::Set) {
    for (const XPathItem& item : a.set) {
      std::string text = stringValue(item);
      spend(1 + text.size() / kBytesPerUnit);
      if (compareValues(op, XPathValue::ofString(std::move(text)), b, spend)) return true;
    }
    return false;
  }
  if (b.kind == XPathValue::Set) {
    for (const XPathItem& item : b.set) {
      std::string text = stringValue(item);
      spend(1 + text.size() / kBytesPerUnit);
      if (compareValues(op, a, XPathValue::ofString(std::move(text)), spend)) return true;
    }
    return false;
  }
  if (a.kind == XPathValue::Boolean || b.kind == XPathValue::Boolean) {
    const bool ta = truth(a), tb = truth(b);
    if (op == "=") return ta == tb;
    if (op == "!=") return ta != tb;
    return false;
  }
  if ((op == "=" || op == "!=") && a.kind != XPathValue::Number && b.kind != XPathValue::Number) {
    const bool equal = toText(a) == toText(b);
    return op == "=" ? equal : !equal;
  }
  const double x = toNumber(a), y = toNumber(b);
  if (op == "<") return x < y;
  if (op == "<=") return x <= y;
  if (op == ">") return x > y;
  if (op == ">=") return x >= y;
  if (op == "=") return x == y;
  return x != y;
}

// Every element of the set's nodes and below, each once, in document order
// per item; text items are dropped. `spend` is charged one unit per node.
template <typename Spend>
NodeSet descendantsOrSelf(const NodeSet& set, Spend& spend) {
  NodeSet out;
  std::set<const Node*> seen;
  std::vector<const Node*> stack;
  for (const XPathItem& item : set) {
    if (!item.node) continue;
    stack.push_back(item.node);
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      spend(1);
      if (!seen.insert(n).second) continue;
      out.push_back({n, {}});
      for (auto it = n->content.rbegin(); it != n->content.rend(); ++it)
        if (it->child) stack.push_back(it->child.get());
    }
  }
  return out;
}

class Evaluator {
 public:
  Evaluator(std::string text, const Node* root) : text_(std::move(text)), root_(root) {}

  // Charges `units` of work; fails once a query has done more than
  // kMaxWork, so that nested "//" predicates cannot hold the caller (the
  // GUI thread) for minutes.
  void operator()(std::size_t units) {
    work_ += units;
    if (work_ > kMaxWork) fail("XPath: query too costly");
  }

  // The whole query as one location path from `context`.
  NodeSet evalQuery(const Node* context) {
    NodeSet set{{context, {}}};
    set = evalPath(std::move(set));
    skipSpace();
    if (pos_ < text_.size()) fail("XPath syntax error");
    return set;
  }

 private:
  enum class StepKind { Child, Attribute, Text, AnyNode, Self, Parent };

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  bool at(std::string_view symbol) {
    skipSpace();
    return text_.compare(pos_, symbol.size(), symbol) == 0;
  }

  bool eat(std::string_view symbol) {
    if (!at(symbol)) return false;
    pos_ += symbol.size();
    return true;
  }

  bool eatKeyword(std::string_view word) {
    if (!at(word)) return false;
    const size_t after = pos_ + word.size();
    if (after < text_.size() && isNameChar(text_[after])) return false;
    pos_ = after;
    return true;
  }

  std::string readName() {
    const size_t start = pos_;
    if (pos_ < text_.size() && isNameStart(text_[pos_])) {
      ++pos_;
      while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  std::string readNameTest() {
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == '*') {
      ++pos_;
      return "*";
    }
    std::string name = readName();
    if (name.empty()) fail("XPath: name expected");
    return name;
  }

  bool canStartStep() {
    skipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    return isNameStart(c) || c == '*' || c == '@' || c == '.';
  }

  NodeSet evalPath(NodeSet set) {
    if (eat("//")) {
      set = evalStep(descendantsOrSelf({{root_, {}}}, *this));
    } else if (eat("/")) {
      set = {{root_, {}}};
      if (!canStartStep()) return set;
      set = evalStep(std::move(set));
    } else {
      set = evalStep(std::move(set));
    }
    for (;;) {
      if (eat("//"))
        set = evalStep(descendantsOrSelf(set, *this));
      else if (eat("/"))
        set = evalStep(std::move(set));
      else
        return set;
    }
  }

  // Moves past the "]" that closes a predicate opened just before pos_.
  void skipPredicate() {
    int depth = 1;
    char quote = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && --depth == 0) {
        return;
      }
    }
    fail("XPath: unbalanced [");
  }

  static NodeSet candidates(const XPathItem& c, StepKind kind, const std::string& test) {
    NodeSet out;
    if (kind == StepKind::Self) {
      out.push_back(c);
      return out;
    }
    if (!c.node) return out;
    const Node& n = *c.node;
    switch (kind) {
      case StepKind::Child:
        for (const XmlDoc::Content& e : n.content)
          if (e.child && (test == "*" || e.child->name == test)) out.push_back({e.child.get(), {}});
        break;
      case StepKind::Attribute:
        for (const auto& [name, value] : n.attributes)
          if (test == "*" || name == test) out.push_back({nullptr, value});
        break;
      case StepKind::Text:
        for (const XmlDoc::Content& e : n.content)
          if (!e.child) out.push_back({nullptr, e.text});
        break;
      case StepKind::AnyNode:
        for (const XmlDoc::Content& e : n.content) {
          if (e.child)
            out.push_back({e.child.get(), {}});
          else
            out.push_back({nullptr, e.text});
        }
        break;
      case StepKind::Parent:
        if (n.parent) out.push_back({n.parent, {}});
        break;
      case StepKind::Self:
        break;
    }
    return out;
  }

  NodeSet evalStep(const NodeSet& context) {
    StepKind kind = StepKind::Child;
    std::string test;
    if (eat("..")) {
      kind = StepKind::Parent;
    } else if (eat(".")) {
      kind = StepKind::Self;
    } else if (eat("@") || eat("attribute::")) {
      kind = StepKind::Attribute;
      test = readNameTest();
    } else {
      eat("child::");
      test = readNameTest();
      if (eat("(")) {
        if (!eat(")")) fail("XPath: expected )");
        if (test == "text")
          kind = StepKind::Text;
        else if (test == "node")
          kind = StepKind::AnyNode;
        else
          fail("XPath: unexpected function " + test);
      }
    }

    std::vector<size_t> predicates;
    while (eat("[")) {
      predicates.push_back(pos_);
      skipPredicate();
    }
    skipSpace();
    const size_t end = pos_;

    NodeSet result;
    std::set<const Node*> seen;
    for (const XPathItem& c : context) {
      NodeSet list = candidates(c, kind, test);
      std::size_t bytes = 0;
      for (const XPathItem& item : list) bytes += item.text.size();
      (*this)(list.size() + 1 + bytes / kBytesPerUnit);
      for (size_t start : predicates) {
        NodeSet kept;
        const int n = static_cast<int>(list.size());
        for (int p = 1; p <= n; ++p) {
          pos_ = start;
          const XPathValue v = evalExpr({&list[p - 1], p, n});
          skipSpace();
          if (pos_ >= text_.size() || text_[pos_] != ']') fail("XPath: expected ]");
          const bool keep = v.kind == XPathValue::Number ? v.number == p : truth(v);
          if (keep) kept.push_back(std::move(list[p - 1]));
        }
        list = std::move(kept);
      }
      for (XPathItem& item : list)
        if (!item.node || seen.insert(item.node).second) result.push_back(std::move(item));
    }
    pos_ = end;
    return result;
  }

  XPathValue evalExpr(const XPathContext& ctx) {
    if (++nesting_ > kMaxNesting) fail("XPath: expression nested too deeply");
    struct Leave {
      int& n;
      ~Leave() { --n; }
    } leave{nesting_};
    XPathValue v = evalAnd(ctx);
    while (eatKeyword("or")) {
      const XPathValue r = evalAnd(ctx);
      v = XPathValue::ofBoolean(truth(v) || truth(r));
    }
    return v;
  }

  XPathValue evalAnd(const XPathContext& ctx) {
    XPathValue v = evalComparison(ctx);
    while (eatKeyword("and")) {
      const XPathValue r = evalComparison(ctx);
      v = XPathValue::ofBoolean(truth(v) && truth(r));
    }
    return v;
  }

  XPathValue evalComparison(const XPathContext& ctx) {
    XPathValue a = evalPrimary(ctx);
    static constexpr std::string_view kOperators[] = {"!=", "<=", ">=", "=", "<", ">"};
    for (std::string_view op : kOperators) {
      if (eat(op)) {
        const XPathValue b = evalPrimary(ctx);
        return XPathValue::ofBoolean(compareValues(op, a, b, *this));
      }
    }
    return a;
  }

  XPathValue evalPrimary(const XPathContext& ctx) {
    (*this)(1);
    skipSpace();
    if (pos_ >= text_.size()) fail("XPath: unexpected end");
    const char c = text_[pos_];
    if (c == '\'' || c == '"') {
      const size_t close = text_.find(c, pos_ + 1);
      if (close == std::string::npos) fail("XPath: unterminated string");
      std::string value = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return XPathValue::ofString(std::move(value));
    }
    if (isDigit(c) ||
        ((c == '.' || c == '-') && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
      size_t used = 0;
      const double v = readNumber(std::string_view(text_).substr(pos_), &used);
      pos_ += used;
      return XPathValue::ofNumber(v);
    }
    if (c == '(') {
      ++pos_;
      XPathValue v = evalExpr(ctx);
      if (!eat(")")) fail("XPath: expected )");
      return v;
    }
    if (isNameStart(c)) {
      const size_t start = pos_;
      const std::string name = readName();
      if (name != "text" && name != "node" && eat("(")) return callFunction(name, ctx);
      pos_ = start;
    }
    return XPathValue::ofSet(evalPath({*ctx.item}));
  }

  XPathValue callFunction(const std::string& name, const XPathContext& ctx) {
    std::vector<XPathValue> args;
    if (!eat(")")) {
      for (;;) {
        args.push_back(evalExpr(ctx));
        if (eat(",")) continue;
        if (eat(")")) break;
        fail("XPath: expected )");
      }
    }
    const auto text = [&](size_t i) {
      std::string s = i < args.size() ? toText(args[i]) : stringValue(*ctx.item);
      (*this)(s.size() / kBytesPerUnit);
      return s;
    };
    if (name == "last") return XPathValue::ofNumber(ctx.size);
    if (name == "position") return XPathValue::ofNumber(ctx.position);
    if (name == "count")
      return XPathValue::ofNumber(!args.empty() && args[0].kind == XPathValue::Set
                                      ? static_cast<double>(args[0].set.size())
                                      : 0.0);
    if (name == "not") return XPathValue::ofBoolean(!args.empty() && !truth(args[0]));
    if (name == "true") return XPathValue::ofBoolean(true);
    if (name == "false") return XPathValue::ofBoolean(false);
    if (name == "string") return XPathValue::ofString(text(0));
    if (name == "number") return XPathValue::ofNumber(toNumber(XPathValue::ofString(text(0))));
    if (name == "string-length") return XPathValue::ofNumber(static_cast<double>(text(0).size()));
    if (name == "contains") {
      const std::string a = text(0), b = text(1);
      return XPathValue::ofBoolean(b.empty() || a.find(b) != std::string::npos);
    }
    if (name == "starts-with") {
      const std::string a = text(0), b = text(1);
      return XPathValue::ofBoolean(a.compare(0, b.size(), b) == 0);
    }
    if (name == "normalize-space") {
      const std::string a = text(0);
      std::string out;
      bool pendingSpace = false;
      for (char ch : a) {
        if (isSpace(ch)) {
          pendingSpace = !out.empty();
          continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += ch;
      }
      return XPathValue::ofString(std::move(out));
    }
    fail("XPath: unknown function " + name);
  }

  std::string text_;
  const Node* root_;
  size_t pos_ = 0;
  int nesting_ = 0;
  std::size_t work_ = 0;
};

}  // namespace

XmlDoc::Selection XmlDoc::select(int id, const std::string& xpath) const {
  Selection out;
  const std::string query = trimBlanks(xpath);
  if (query.empty() || id < 0 || id >= size()) return out;
  Evaluator evaluator(query, d_->document.get());
  const NodeSet result = evaluator.evalQuery(d_->table[id]);
  out.reserve(result.size());
  for (const XPathItem& item : result) {
    if (item.node)
      out.emplace_back(d_->ids.at(item.node), std::string());
    else
      out.emplace_back(-1, item.text);
  }
  return out;
}

std::optional<std::string> xmlText(const std::string& xml, const std::string& query) {
  if (trimBlanks(query).empty()) return std::nullopt;
  const std::unique_ptr<XmlDoc::Node> tree = readXmlTree(xml);
  if (!tree) return std::nullopt;
  return xmlText(*tree, query);
}

std::optional<std::string> xmlText(const XmlDoc::Node& tree, const std::string& query) {
  const std::string q = trimBlanks(query);
  if (q.empty()) return std::nullopt;
  try {
    Evaluator evaluator(q, &tree);
    const NodeSet result = evaluator.evalQuery(&tree);
    if (result.empty()) return std::nullopt;
    return stringValue(result.front());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace brv::net
