// A small element tree for the XML, feed and workbook readers, the path
// language of the "xpath" option, and the XML and feed tables. Names match
// as written or by their local name (after the last colon).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "state/production_records.h"

namespace brv::datasources {

// Elements nested deeper than this fail the read ("XML nested too deeply").
constexpr int kMaxXmlDepth = 256;

struct XNode {
  QString name;                          // qualified name; "#document" for the root
  std::map<QString, QString> attributes;  // qualified name -> value
  QString text;                          // character data directly inside
  std::vector<std::unique_ptr<XNode>> children;
  XNode* parent = nullptr;

  XNode() = default;
  XNode(const XNode&) = delete;
  XNode& operator=(const XNode&) = delete;
  // Frees the subtree without recursing.
  ~XNode();
};

// Reads XML bytes into a tree under a "#document" root. Throws
// std::runtime_error when not one element could be read, when nesting is
// too deep or entity expansion passes its limit; a document that breaks off
// later gives the part read.
std::unique_ptr<XNode> parseXmlTree(const QByteArray& content);
// Own text followed by the children's full texts.
QString nodeText(const XNode& node);
const XNode* findChild(const XNode& node, const QString& name);
// Trimmed full text of the first child found for the first name that has one.
QString firstChildText(const XNode& node, const QStringList& names);
// "/a//b" -> {"a", "", "b"}; a leading slash is dropped.
QStringList pathSteps(const QString& path);
void selectPath(const XNode& node, const QStringList& steps, qsizetype index, bool descend,
                std::vector<const XNode*>& out);

// The "XML" type: the elements at the "xpath" option as rows.
std::vector<DataTable> readXml(const DataSource& source, const QByteArray& content);
// RSS 2.0, RSS 1.0 and Atom: one table of items (title, description,
// pubDate, link, author).
DataTable readRss(const QByteArray& content);

}  // namespace brv::datasources
