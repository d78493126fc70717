/*
 * Parses XML into a tree of XNode and writes such a tree back as text. parseNested and parseFlat
 * prepare their input for parseXml, and the writers share writeStart and the escape functions. The
 * tree keeps attribute order, prefixed names and, in selfClosing, which form an empty element had,
 * so that an unchanged element can be written in the same form. An element counts as having
 * children or text, not both: children win in parsing and in writing.
 */
#include "interop/zaro/xml_tree.h"

#include <QXmlStreamReader>

namespace brv::zaro {

bool XNode::hasAttr(const QString& key) const {
  for (const auto& a : attributes)
    if (a.first == key) return true;
  return false;
}

// The fallback is for an absent attribute only; one that is present but empty returns its empty
// value.
QString XNode::attr(const QString& key, const QString& fallback) const {
  for (const auto& a : attributes)
    if (a.first == key) return a.second;
  return fallback;
}

// An existing attribute keeps its place and a new one goes last, so editing a value does not
// reorder the tag.
void XNode::setAttr(const QString& key, const QString& value) {
  for (auto& a : attributes)
    if (a.first == key) {
      a.second = value;
      return;
    }
  attributes.append({key, value});
}

void XNode::removeAttr(const QString& key) {
  for (qsizetype i = 0; i < attributes.size(); ++i)
    if (attributes[i].first == key) {
      attributes.removeAt(i);
      return;
    }
}

// The pointer leads into children and is good until that vector changes.
const XNode* XNode::child(const QString& childName) const {
  for (const XNode& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

XNode* XNode::child(const QString& childName) {
  for (XNode& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

// Clears selfClosing when it adds a child, since the element is no longer empty. The reference is
// good until children changes again.
XNode& XNode::ensure(const QString& childName) {
  if (XNode* c = child(childName)) return *c;
  XNode fresh;
  fresh.name = childName;
  children.push_back(std::move(fresh));
  selfClosing = false;
  return children.back();
}

std::vector<const XNode*> XNode::childrenNamed(const QString& childName) const {
  std::vector<const XNode*> out;
  for (const XNode& c : children)
    if (c.name == childName) out.push_back(&c);
  return out;
}

// A child that is found but empty returns its own text, not the fallback.
QString XNode::childText(const QString& childName, const QString& fallback) const {
  const XNode* c = child(childName);
  return c ? c->text : fallback;
}

void XNode::setChildText(const QString& childName, const QString& value) {
  XNode* c = child(childName);
  bool fresh = false;
  if (!c) {
    XNode made;
    made.name = childName;
    children.push_back(std::move(made));
    c = &children.back();
    fresh = true;
  }
  selfClosing = false;
  const bool hadChildren = !c->children.empty();
  c->children.clear();
  c->text = value;
  // Decides the form of an empty child. A new child, one that had children or one that was
  // self-closing gets the short tag; an existing start and end pair stays a pair. With a value the
  // flag must be false, or the writers would drop the text.
  c->selfClosing = value.isEmpty() && (fresh || c->selfClosing || hadChildren);
}

namespace {

// Runs at the end tag, when the content is complete. Text beside children is dropped as layout,
// and so is blank text with a line break in it, such as the gap writeElement puts inside a split
// empty pair. Spaces without a line break are kept as a value.
void settle(XNode& node, bool emptyTag) {
  if (!node.children.empty()) {
    node.text.clear();
    return;
  }
  if (emptyTag) {
    node.selfClosing = true;
    node.text.clear();
    return;
  }
  node.selfClosing = false;
  if (node.text.trimmed().isEmpty() && node.text.contains(QLatin1Char('\n'))) node.text.clear();
}

XNode startNode(const QXmlStreamReader& reader) {
  XNode node;
  node.name = reader.qualifiedName().toString();
  for (const QXmlStreamAttribute& a : reader.attributes())
    node.attributes.append({a.qualifiedName().toString(), a.value().toString()});
  return node;
}

}  // namespace

// Fills root only on success; a failure leaves it as it was. A document that breaks off early
// still succeeds with the elements read so far, and truncated tells the caller. Elements left open
// that way have not gone through settle.
bool parseXml(const QString& input, XNode& root, QString* error, bool* truncated) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (input.size() > kMaxXmlChars) return fail(QStringLiteral("The document is too large"));
  QString text = input;
  if (text.startsWith(QLatin1String("<?xml"))) {
    // A declaration without an end is left in place for the reader to judge.
    const qsizetype end = text.indexOf(QLatin1String("?>"));
    if (end > 0) text.remove(0, end + 2);
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

  QXmlStreamReader reader(text);
  // Names stay as written, prefix included, so "x:Name" is an ordinary key and its prefix needs no
  // declaration.
  reader.setNamespaceProcessing(false);
  // Open elements as paths of child indexes below the root, with the
  // reader's offset just after each start tag.
  std::vector<XNode*> stack;
  std::vector<qint64> offsets;
  bool seen = false;
  XNode result;
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    // Without a document type no entities can be declared, so text cannot expand beyond what the
    // input holds.
    if (token == QXmlStreamReader::DTD)
      return fail(QStringLiteral("Document type declarations are not accepted (line %1)")
                      .arg(reader.lineNumber()));
    // The error is judged after the loop, where an early end is told apart from the rest.
    if (token == QXmlStreamReader::Invalid) break;
    if (token == QXmlStreamReader::StartElement) {
      if (static_cast<int>(stack.size()) >= kMaxXmlDepth)
        return fail(QStringLiteral("Elements nested deeper than %1 levels (line %2)")
                        .arg(kMaxXmlDepth)
                        .arg(reader.lineNumber()));
      if (stack.empty()) {
        if (seen) break;
        result = startNode(reader);
        seen = true;
        stack.push_back(&result);
      } else {
        XNode* top = stack.back();
        // Adding a child can move its finished siblings in memory, but the open elements on the
        // stack are ancestors and stay put, so their pointers hold.
        top->children.push_back(startNode(reader));
        top->selfClosing = false;
        stack.push_back(&top->children.back());
      }
      offsets.push_back(reader.characterOffset());
    } else if (token == QXmlStreamReader::Characters) {
      if (stack.empty()) continue;
      // Text can arrive in several pieces, for example around a CDATA section, so it is appended.
      stack.back()->text += reader.text();
      stack.back()->selfClosing = false;
    } else if (token == QXmlStreamReader::EndElement) {
      if (stack.empty()) continue;
      // A self-closing tag gives its end without consuming input, so an offset equal to the one
      // after the start tag marks that form. A start and end pair has moved on by the end tag.
      settle(*stack.back(), reader.characterOffset() == offsets.back());
      stack.pop_back();
      offsets.pop_back();
      // Stops at the root's end tag, so whatever follows it is not read.
      if (stack.empty()) break;
    }
  }
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
    return fail(QStringLiteral("%1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber()));
  if (!seen) return fail(QStringLiteral("No XML element"));
  if (truncated) *truncated = !stack.empty();
  root = std::move(result);
  return true;
}

bool parseNested(const QString& text, XNode& root) {
  // parseXml recognises a declaration only at the very start, so blanks around the nested text go
  // first.
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  return parseXml(trimmed, root);
}

bool parseFlat(const QString& text, XNode& node) {
  XNode scratch;
  // The text may hold several elements side by side, which XML allows only inside a parent, so a
  // temporary one is put around them. On failure the node keeps its old children.
  if (!parseXml(QStringLiteral("<w>") + text + QStringLiteral("</w>"), scratch)) return false;
  node.children = std::move(scratch.children);
  node.selfClosing = node.children.empty();
  return true;
}

QString escapeText(const QString& input) {
  QString text = input;
  // Brings line ends to one form first; otherwise the \n of an existing pair would be expanded
  // again and leave \r\r\n.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\n':
        out += QLatin1String("\r\n");
        break;
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Tabs and line ends become character references, because an XML reader turns raw ones inside an
// attribute into spaces. Documents stored in attributes keep their lines this way.
QString escapeAttr(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\t':
        out += QLatin1String("&#x9;");
        break;
      case '\n':
        out += QLatin1String("&#xA;");
        break;
      case '\r':
        out += QLatin1String("&#xD;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void writeStart(const XNode& node, QString& out) {
  out += QLatin1Char('<');
  out += node.name;
  for (const auto& a : node.attributes) {
    out += QLatin1Char(' ');
    out += a.first;
    out += QLatin1String("=\"");
    out += escapeAttr(a.second);
    out += QLatin1Char('"');
  }
}

// Adds no line break after its own end tag; the caller does that between children, so the root
// ends without one. The order of the branches is a rule: children beat selfClosing, and
// selfClosing beats text.
void writeElement(const XNode& node, int depth, const XmlStyle& style, QString& out) {
  for (int i = 0; i < depth; ++i) out += style.indent;
  writeStart(node, out);
  if (!node.children.empty()) {
    out += QLatin1Char('>');
    out += kCrLf;
    for (const XNode& c : node.children) {
      writeElement(c, depth + 1, style, out);
      out += kCrLf;
    }
    for (int i = 0; i < depth; ++i) out += style.indent;
  } else if (node.selfClosing) {
    out += QLatin1String(" />");
    return;
  } else if (!node.text.isEmpty()) {
    out += QLatin1Char('>');
    out += escapeText(node.text);
  } else if (style.splitEmpty) {
    // The end tag goes on its own line at the depth of the start tag, and settle drops this gap
    // when the text is parsed again.
    out += QLatin1Char('>');
    out += kCrLf;
    for (int i = 0; i < depth; ++i) out += style.indent;
  } else {
    out += QLatin1Char('>');
  }
  out += QLatin1String("</");
  out += node.name;
  out += QLatin1Char('>');
}

// Adds no indent or line break of its own; those in the output come from the text of elements.
void writeFlatElement(const XNode& node, QString& out) {
  writeStart(node, out);
  if (node.children.empty()) {
    if (node.selfClosing) {
      out += QLatin1String(" />");
      return;
    }
    out += QLatin1Char('>');
    out += escapeText(node.text);
  } else {
    out += QLatin1Char('>');
    for (const XNode& c : node.children) writeFlatElement(c, out);
  }
  out += QLatin1String("</");
  out += node.name;
  out += QLatin1Char('>');
}

}  // namespace

QString writeXml(const XNode& root, const XmlStyle& style) {
  QString out;
  if (style.declaration)
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>") + kCrLf;
  writeElement(root, 0, style, out);
  return out;
}

QString writeNested(const XNode& root) {
  XmlStyle style;
  style.declaration = true;
  style.splitEmpty = false;
  return writeXml(root, style);
}

// The counterpart of parseFlat: writes the children side by side and leaves out the node's own
// tag, attributes and text.
QString writeFlat(const XNode& node) {
  QString out;
  for (const XNode& c : node.children) writeFlatElement(c, out);
  return out;
}

}  // namespace brv::zaro
