/*
 * Builds, searches, writes and reads the elements exchanged with the server. Attributes stay in a
 * list in the order they were added, and str() writes them in that order, followed by the text and
 * then the children. parseMessage() grows the tree in a local root and hands it over only once the
 * whole message proved well formed, so the caller's element is untouched on every other outcome.
 */
#include "meetings/jitsi/xml.h"

#include <QXmlStreamReader>

namespace brv::jitsi {

Xml::Xml(const QString& n, const QString& xmlns) : name(n) {
  if (!xmlns.isEmpty()) set(QStringLiteral("xmlns"), xmlns);
}

// Replaces an existing value in place, so a name set twice keeps its first position and is written
// once.
Xml& Xml::set(const QString& attrName, const QString& value) {
  for (auto& [k, v] : attrs) {
    if (k == attrName) {
      v = value;
      return *this;
    }
  }
  attrs.emplace_back(attrName, value);
  return *this;
}

QString Xml::attr(const QString& attrName, const QString& fallback) const {
  for (const auto& [k, v] : attrs)
    if (k == attrName) return v;
  return fallback;
}

// Looks at direct children only. A given namespace must be declared on the child itself; one
// declared on the parent does not count, since nothing here resolves inheritance.
const Xml* Xml::child(const QString& childName, const QString& xmlns) const {
  for (const Xml& c : children)
    if (c.name == childName && (xmlns.isEmpty() || c.attr(QStringLiteral("xmlns")) == xmlns))
      return &c;
  return nullptr;
}

// Returns this element, not the added one, so chained calls add siblings.
Xml& Xml::add(Xml element) {
  children.push_back(std::move(element));
  return *this;
}

// Works in one pass, so the ampersands it writes are not escaped again: R&D becomes R&amp;D.
// Apostrophes can stay as they are because str() puts values in double quotes.
QString xmlEscape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString Xml::str() const {
  QString out = QLatin1Char('<') + name;
  for (const auto& [k, v] : attrs)
    out += QLatin1Char(' ') + k + QLatin1String("=\"") + xmlEscape(v) + QLatin1Char('"');
  if (children.empty() && text.isEmpty()) return out + QLatin1String("/>");
  out += QLatin1Char('>') + xmlEscape(text);
  for (const Xml& c : children) out += c.str();
  return out + QLatin1String("</") + name + QLatin1Char('>');
}

Xml::Parse Xml::parseMessage(const QByteArray& bytes, Xml& out) {
  if (bytes.size() > kMaxBytes) return Parse::Refused;
  QXmlStreamReader reader(bytes);
  reader.setNamespaceProcessing(false);
  // The path of open elements. Its pointers into the children vectors stay valid because a parent
  // gains a child only after the previous one was popped, so a vector that reallocates holds no
  // element still on the path.
  std::vector<Xml*> stack;
  Xml root;
  bool started = false;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        return Parse::Refused;
      case QXmlStreamReader::StartElement: {
        // The stack holds the ancestors of the new element: 64 nested levels pass, the 65th is
        // refused.
        if (static_cast<int>(stack.size()) >= kMaxDepth) return Parse::Refused;
        Xml e;
        e.name = reader.qualifiedName().toString();
        // Declarations are not attributes of the reader when namespace
        // processing is off; they are part of the element as written.
        for (const QXmlStreamNamespaceDeclaration& d : reader.namespaceDeclarations()) {
          const QString n = d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                 : QStringLiteral("xmlns:") + d.prefix().toString();
          e.attrs.emplace_back(n, d.namespaceUri().toString());
        }
        for (const QXmlStreamAttribute& a : reader.attributes())
          e.attrs.emplace_back(a.qualifiedName().toString(), a.value().toString());
        if (stack.empty()) {
          root = std::move(e);
          stack.push_back(&root);
        } else {
          stack.back()->children.push_back(std::move(e));
          stack.push_back(&stack.back()->children.back());
        }
        started = true;
        break;
      }
      case QXmlStreamReader::Characters:
        // Indentation between elements is dropped. Text split by children is joined: x, a child,
        // then y gives the text xy.
        if (!stack.empty() && !reader.isWhitespace()) stack.back()->text += reader.text();
        break;
      case QXmlStreamReader::EndElement:
        if (!stack.empty()) stack.pop_back();
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) {
    // A document type that the reader stops on before reporting it, or an
    // entity it was asked to expand, counts as a refusal, not as noise.
    if (reader.error() == QXmlStreamReader::NotWellFormedError && bytes.contains("<!")) {
      const QByteArray head = bytes.left(4096);
      if (head.contains("<!DOCTYPE") || head.contains("<!ENTITY")) return Parse::Refused;
    }
    // Blank input is Empty; anything else that breaks before its first element is Malformed.
    return started ? Parse::Malformed
                   : (bytes.trimmed().isEmpty() ? Parse::Empty : Parse::Malformed);
  }
  if (!started) return Parse::Empty;
  out = std::move(root);
  return Parse::Ok;
}

}  // namespace brv::jitsi
