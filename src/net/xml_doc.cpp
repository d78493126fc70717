/*
 * Builds a tree of nodes from XML text and answers queries on it by node id. Parsing runs in two
 * steps: readXmlTree makes the tree, then numberNodes fills the table from id to node and the map
 * from node back to id. The query methods go through these two, checking the id first and giving
 * an empty result or -1 for a bad one. They only read, so the node pointers held in both stay
 * valid as long as the document lives.
 */
#include <QByteArray>
#include <QXmlStreamReader>

#include "net/xml_doc.h"
#include "net/xml_text.h"
#include "net/xml_tree.h"

namespace brv::net {

XmlDoc::Node::Node() = default;
XmlDoc::Node::~Node() = default;

std::unique_ptr<XmlDoc::Node> readXmlTree(const std::string& text) {
  if (text.size() > XmlDoc::kMaxTextBytes) return nullptr;
  QXmlStreamReader reader(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  auto document = std::make_unique<XmlDoc::Node>();
  XmlDoc::Node* current = document.get();
  int depth = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        // Nesting of exactly kMaxDepth still reads. The limit also bounds the recursion of
        // appendText, numberNodes and writeNode, which go one call deeper per level.
        if (++depth > XmlDoc::kMaxDepth) return nullptr;
        auto node = std::make_unique<XmlDoc::Node>();
        node->name = reader.name().toString().toStdString();
        const QXmlStreamAttributes attributes = reader.attributes();
        node->attributes.reserve(attributes.size());
        for (const QXmlStreamAttribute& a : attributes)
          node->attributes.emplace_back(a.name().toString().toStdString(),
                                        a.value().toString().toStdString());
        node->parent = current;
        // Taken before the move below empties `node`; the element itself stays where it is when
        // the content vector grows.
        XmlDoc::Node* raw = node.get();
        current->content.push_back({{}, std::move(node)});
        current = raw;
        break;
      }
      case QXmlStreamReader::Characters:
        // Text runs stay between the child elements in their original order, which is what lets
        // writeNode give mixed content back. Comments and processing instructions fall to the
        // default case and are dropped.
        current->content.push_back({reader.text().toString().toStdString(), nullptr});
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        if (current->parent) current = current->parent;
        break;
      default:
        break;
    }
  }
  // The loop also ends on a parse error, with a partly built tree that must not get out.
  if (reader.hasError()) return nullptr;
  return document;
}

void appendText(const XmlDoc::Node& node, std::string& out) {
  for (const XmlDoc::Content& c : node.content) {
    if (c.child)
      appendText(*c.child, out);
    else
      out += c.text;
  }
}

namespace {

// Numbers a node before its children: for <a><b/>x<c/></a> the document node is 0, a is 1, b is 2
// and c is 3. The text run takes no id.
void numberNodes(XmlDoc::Data& d, const XmlDoc::Node* node) {
  d.ids.emplace(node, static_cast<int>(d.table.size()));
  d.table.push_back(node);
  for (const XmlDoc::Content& c : node->content)
    if (c.child) numberNodes(d, c.child.get());
}

void writeNode(const XmlDoc::Node& node, std::string& out, bool withTag) {
  if (withTag) {
    out += '<';
    out += node.name;
    for (const auto& [name, value] : node.attributes) {
      out += ' ';
      out += name;
      out += "=\"";
      appendXmlEscaped(out, value);
      out += '"';
    }
    // Only an element without any content gets the short form.
    if (node.content.empty()) {
      out += " />";
      return;
    }
    out += '>';
  }
  for (const XmlDoc::Content& c : node.content) {
    if (c.child)
      writeNode(*c.child, out, true);
    else
      appendXmlEscaped(out, c.text);
  }
  if (withTag) {
    out += "</";
    out += node.name;
    out += '>';
  }
}

}  // namespace

XmlDoc::XmlDoc() : d_(std::make_unique<Data>()) {}

XmlDoc::~XmlDoc() = default;

std::shared_ptr<XmlDoc> XmlDoc::parse(const std::string& text) {
  std::unique_ptr<Node> tree = readXmlTree(text);
  if (!tree) return nullptr;
  auto doc = std::make_shared<XmlDoc>();
  doc->d_->document = std::move(tree);
  numberNodes(*doc->d_, doc->d_->document.get());
  return doc;
}

int XmlDoc::size() const { return static_cast<int>(d_->table.size()); }

std::string XmlDoc::name(int id) const {
  if (id < 0 || id >= size()) return {};
  return d_->table[id]->name;
}

XmlDoc::Attributes XmlDoc::attributes(int id) const {
  if (id < 0 || id >= size()) return {};
  return d_->table[id]->attributes;
}

std::string XmlDoc::text(int id) const {
  if (id < 0 || id >= size()) return {};
  std::string out;
  appendText(*d_->table[id], out);
  return out;
}

int XmlDoc::parent(int id) const {
  if (id < 0 || id >= size()) return -1;
  const Node* p = d_->table[id]->parent;
  if (!p) return -1;
  return d_->ids.at(p);
}

std::vector<int> XmlDoc::children(int id) const {
  std::vector<int> out;
  if (id < 0 || id >= size()) return out;
  for (const Content& c : d_->table[id]->content)
    if (c.child) out.push_back(d_->ids.at(c.child.get()));
  return out;
}

std::string XmlDoc::xml(int id, bool inner) const {
  if (id < 0 || id >= size()) return {};
  std::string out;
  // The document node has no tag to write, so id 0 leaves it out whatever `inner` says.
  writeNode(*d_->table[id], out, id != 0 && !inner);
  return out;
}

}  // namespace brv::net
