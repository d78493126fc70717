/*
 * Decodes the bytes of a GT title document to text and builds a tree of nodes from it. The text
 * comes from decodeGtText, and parseGtXml streams through it with a stack of open elements, so
 * neither building nor freeing the tree recurses.
 */
#include "titles/gt_xml.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace brv::titles {

Node::~Node() {
  std::vector<Node> pending = std::move(children);
  while (!pending.empty()) {
    // Each node gives its children to the list before it dies, so its own destructor finds none
    // and the call depth stays flat.
    Node last = std::move(pending.back());
    pending.pop_back();
    for (Node& c : last.children) pending.push_back(std::move(c));
    last.children.clear();
  }
}

const Node* Node::child(const QString& childName) const {
  for (const Node& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

QString decodeGtText(const QByteArray& bytes) {
  auto decode = [&](QStringConverter::Encoding enc, int skip) {
    QByteArray body = bytes.mid(skip);
    // UTF-16 units take two bytes: a 7-byte body loses its last byte and decodes as three units.
    if (enc != QStringConverter::Utf8 && body.size() % 2) body.chop(1);
    QStringDecoder decoder(enc, QStringConverter::Flag::Stateless);
    return QString(decoder.decode(body));
  };
  if (bytes.startsWith("\xFF\xFE")) return decode(QStringConverter::Utf16LE, 2);
  if (bytes.startsWith("\xFE\xFF")) return decode(QStringConverter::Utf16BE, 2);
  if (bytes.startsWith("\xEF\xBB\xBF")) return decode(QStringConverter::Utf8, 3);
  return decode(QStringConverter::Utf8, 0);
}

Node parseGtXml(const QString& text) {
  static const QRegularExpression encoding(QStringLiteral("encoding=\"[^\"]*\""));
  QString cleaned = text;
  cleaned.remove(encoding);
  QXmlStreamReader reader(cleaned);
  reader.setNamespaceProcessing(true);
  Node root;
  bool haveRoot = false;
  std::vector<Node*> open;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (static_cast<int>(open.size()) >= kGtMaxDepth) break;
      Node node;
      node.name = reader.name().toString();
      for (const QXmlStreamAttribute& a : reader.attributes())
        node.attributes[a.name().toString()] = a.value().toString();
      if (open.empty()) {
        if (haveRoot) {
          // A second top-level element: only the first is the document.
          break;
        }
        root = std::move(node);
        haveRoot = true;
        open.push_back(&root);
      } else {
        open.back()->children.push_back(std::move(node));
        // Pointers into the vectors stay valid because a parent's children grow only when the
        // parent is innermost, after the earlier siblings have been popped.
        open.push_back(&open.back()->children.back());
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (!open.empty()) open.pop_back();
    }
  }
  return root;
}

}  // namespace brv::titles
