/*
 * Turns a part's XML into a tree of nodes held by value and answers lookups in it. parsePptxXml
 * moves to the first element and readElement descends from there, copying names, attributes and
 * text, so the tree does not depend on the bytes afterwards. Pointers from child() and find() lead
 * into the tree and last only while it stays in place unchanged.
 */
#include "sources/presentation/pptx/pptx_node.h"

#include <QXmlStreamReader>

namespace brv::presentation {

const PptxNode* PptxNode::child(const QString& local) const {
  for (const PptxNode& c : children)
    if (c.name == local) return &c;
  return nullptr;
}

const PptxNode* PptxNode::find(const QString& path) const {
  const PptxNode* node = this;
  for (const QStringView step : QStringView(path).split(u'/')) {
    const PptxNode* next = nullptr;
    for (const PptxNode& c : node->children)
      if (c.name == step) {
        next = &c;
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

QString PptxNode::attr(const QString& qualified, const QString& fallback) const {
  const auto it = attrs.find(qualified);
  return it == attrs.end() ? fallback : it->second;
}

double PptxNode::num(const QString& qualified, double fallback) const {
  const auto it = attrs.find(qualified);
  if (it == attrs.end()) return fallback;
  bool ok = false;
  const double v = it->second.trimmed().toDouble(&ok);  // QString::toDouble is C locale
  return ok ? v : fallback;
}

namespace {

// Expects the reader on the element's start tag and returns once its end tag is consumed, so the
// caller continues with the next sibling.
void readElement(QXmlStreamReader& xml, PptxNode& node, int depth) {
  node.name = xml.name().toString();
  for (const QXmlStreamAttribute& a : xml.attributes())
    node.attrs[a.qualifiedName().toString()] = a.value().toString();
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      node.children.emplace_back();
      // Depth is bounded: a hostile part cannot exhaust the stack.
      if (depth < 256)
        readElement(xml, node.children.back(), depth + 1);
      else
        xml.skipCurrentElement();
    } else if (token == QXmlStreamReader::Characters) {
      // Appended, since the reader may deliver one text in several pieces.
      node.text += xml.text();
    } else if (token == QXmlStreamReader::EndElement) {
      return;
    }
  }
}

}  // namespace

PptxNode parsePptxXml(const QByteArray& bytes) {
  PptxNode root;
  QXmlStreamReader xml(bytes);
  xml.setNamespaceProcessing(true);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement) {
      readElement(xml, root, 0);
      break;
    }
  }
  return root;
}

}  // namespace brv::presentation
