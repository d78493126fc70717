// A read-only XML document held as a tree of elements, each reachable by a
// small integer id: 0 is the document node, elements are numbered 1, 2, 3 ...
// in the order of their start tags. Built once by `parse`, shared by pointer
// and never changed; any number of threads may read one document.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brv::net {

class XmlDoc {
 public:
  struct Node;
  struct Content;
  struct Data;

  using Attributes = std::vector<std::pair<std::string, std::string>>;
  // One result of `select`: (node id, empty text) for an element or the
  // document node, (-1, text) for an attribute value or a text run.
  using Selection = std::vector<std::pair<int, std::string>>;

  // Largest XML text `parse` reads, and the deepest element nesting it
  // accepts; larger or deeper documents do not read.
  static constexpr size_t kMaxTextBytes = 64u << 20;
  static constexpr int kMaxDepth = 1000;

  // An empty document: no nodes; every query answers with its empty result.
  XmlDoc();
  ~XmlDoc();
  XmlDoc(const XmlDoc&) = delete;
  XmlDoc& operator=(const XmlDoc&) = delete;

  // The document of `text`, numbered and ready; null when the text is not a
  // well-formed XML document.
  static std::shared_ptr<XmlDoc> parse(const std::string& text);

  // Number of nodes, the document node included (0 for an empty document).
  int size() const;
  // Local name of an element; empty for the document node and a bad id.
  std::string name(int id) const;
  Attributes attributes(int id) const;
  // All character data below the node, in document order.
  std::string text(int id) const;
  // Id of the parent; -1 for the document node and a bad id.
  int parent(int id) const;
  // Ids of the child elements in content order.
  std::vector<int> children(int id) const;
  // The node as XML: with its own tag (outer) or only its content (inner).
  // The document node always gives its content.
  std::string xml(int id, bool inner) const;
  // Runs an XPath query from the node; throws std::runtime_error for an
  // error in the query. Empty for a bad id or a blank query.
  Selection select(int id, const std::string& xpath) const;

 private:
  std::unique_ptr<Data> d_;
};

}  // namespace brv::net
