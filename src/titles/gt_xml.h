// The element tree of GT title documents: text decoding by byte-order mark
// and a streaming read into nodes of local names and attributes.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace brv::titles {

// Elements nested deeper than this end the read as an XML error there.
inline constexpr int kGtMaxDepth = 256;

struct Node {
  QString name;
  std::map<QString, QString> attributes;
  std::vector<Node> children;

  Node() = default;
  Node(Node&&) = default;
  Node& operator=(Node&&) = default;
  // Frees the subtree without recursion.
  ~Node();

  const Node* child(const QString& childName) const;
};

// UTF-16 LE/BE or UTF-8 by byte-order mark, else UTF-8.
QString decodeGtText(const QByteArray& bytes);
// The first top-level element, or an empty node; reading stops at the first
// XML error (or past kGtMaxDepth levels) with the tree read so far.
Node parseGtXml(const QString& text);

}  // namespace brv::titles
