// The tree behind XmlDoc, shared by the document model and the XPath
// evaluator (internal to the control API).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/xml_doc.h"

namespace brv::net {

// One element, or the document node (unnamed, without attributes).
struct XmlDoc::Node {
  std::string name;
  Attributes attributes;
  std::vector<Content> content;
  Node* parent = nullptr;

  Node();
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
};

// One entry of a node's content: a text run, or a child element (with the
// text left empty).
struct XmlDoc::Content {
  std::string text;
  std::unique_ptr<Node> child;
};

struct XmlDoc::Data {
  std::unique_ptr<Node> document;
  std::vector<const Node*> table;  // node by id
  std::map<const Node*, int> ids;  // id by node
};

// Reads `text` into a tree under a new document node; null when the text is
// not a well-formed document, is larger than kMaxTextBytes or nests deeper
// than kMaxDepth.
std::unique_ptr<XmlDoc::Node> readXmlTree(const std::string& text);

// Appends the string value of `node` (all character data below it).
void appendText(const XmlDoc::Node& node, std::string& out);

}  // namespace brv::net
