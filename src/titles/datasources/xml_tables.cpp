/*
 * Builds an element tree from XML bytes and turns it into tables by selecting elements with a
 * slash-separated path. Selection is a mutual recursion: selectPath uses up the path steps, and
 * visitChildren tries the current step on the elements below a node. The results are plain
 * pointers into the tree, so the root must stay alive until the table is filled. Each reader then
 * copies attributes and texts into table cells as UTF-8.
 */
#include "titles/datasources/xml_tables.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <stdexcept>

#include "titles/datasources/table_shaping.h"

namespace brv::datasources {
namespace {

// Without a colon lastIndexOf gives -1, so mid(0) returns the whole name.
QString localName(const QString& name) { return name.mid(name.lastIndexOf(':') + 1); }

// A step without a prefix matches any prefix, but not the other way round: "title" matches the
// element "dc:title", while the step "dc:title" does not match a plain "title".
bool matches(const XNode& node, const QString& step) {
  return step == u"*" || node.name == step || localName(node.name) == step;
}

void appendText(const XNode& node, QString& out) {
  out += node.text;
  for (const auto& child : node.children) appendText(*child, out);
}

}  // namespace

void selectPath(const XNode& node, const QStringList& steps, qsizetype index, bool descend,
                std::vector<const XNode*>& out);

namespace {

// The children of `node` in document order; with `descend` also their
// descendants, each element before its own children.
void visitChildren(const XNode& node, const QStringList& steps, qsizetype index, bool descend,
                   std::vector<const XNode*>& out) {
  for (const auto& child : node.children) {
    // The next step starts with `descend` off, because an empty step affects only the one right
    // after it.
    if (matches(*child, steps[index])) selectPath(*child, steps, index + 1, false, out);
    // The search goes on below a match as well, with the same step: "//a" on an "a" inside another
    // "a" gives both, the outer one first.
    if (descend) visitChildren(*child, steps, index, true, out);
  }
}

}  // namespace

XNode::~XNode() {
  // Unlink the subtree level by level so no destructor recurses.
  std::vector<std::unique_ptr<XNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<XNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children) pending.push_back(std::move(child));
    // When `node` goes out of scope its list is empty, so its own destructor finds nothing to
    // unlink.
    node->children.clear();
  }
}

std::unique_ptr<XNode> parseXmlTree(const QByteArray& content) {
  auto root = std::make_unique<XNode>();
  root->name = QStringLiteral("#document");
  // The cursor: a start tag moves it to the new child, an end tag back to the parent.
  XNode* current = root.get();
  int depth = 0;
  QXmlStreamReader reader(content);
  while (!reader.atEnd()) {
    const auto token = reader.readNext();
    if (token == QXmlStreamReader::Characters) {
      // The pieces of text around child elements are joined: "a<b/>c" gives "ac" for the outer
      // element, and nodeText puts that before the text of "b".
      current->text += reader.text();
    } else if (token == QXmlStreamReader::StartElement) {
      // The limit also bounds the recursion in appendText and visitChildren, which go as deep as
      // the tree.
      if (++depth > kMaxXmlDepth) throw std::runtime_error("XML nested too deeply");
      auto child = std::make_unique<XNode>();
      child->name = reader.qualifiedName().toString();
      for (const QXmlStreamAttribute& a : reader.attributes())
        child->attributes[a.qualifiedName().toString()] = a.value().toString();
      child->parent = current;
      current->children.push_back(std::move(child));
      // The pointer survives later growth of the children list, since only the owning unique_ptr
      // moves, not the node.
      current = current->children.back().get();
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
      if (current->parent) current = current->parent;
    }
  }
  if (reader.hasError()) {
    const QString error = reader.errorString();
    // Entity expansion past the reader's limit (a "billion laughs"
    // document) fails the whole read, not just its tail.
    if (root->children.empty() || error.contains("entity", Qt::CaseInsensitive))
      throw std::runtime_error(error.toStdString());
  }
  return root;
}

QString nodeText(const XNode& node) {
  QString out;
  appendText(node, out);
  return out;
}

// Looks at direct children only and returns the first match in document order, or null.
const XNode* findChild(const XNode& node, const QString& name) {
  for (const auto& child : node.children)
    if (child->name == name || localName(child->name) == name) return child.get();
  return nullptr;
}

// The order of `names` decides, not the order in the document. A child that exists but is empty
// ends the search, so an empty "description" hides a filled "summary".
QString firstChildText(const XNode& node, const QStringList& names) {
  for (const QString& name : names)
    if (const XNode* child = findChild(node, name)) return nodeText(*child).trimmed();
  return {};
}

QStringList pathSteps(const QString& path) {
  // No steps at all make selectPath return the start node itself.
  if (path.isEmpty()) return {};
  QStringList steps = path.split('/');
  // Only one leading blank goes: "//item" splits into "", "", "item" and keeps "", "item", which
  // means any depth. "/a" and "a" give the same steps.
  if (steps.front().isEmpty()) steps.removeFirst();
  return steps;
}

void selectPath(const XNode& node, const QStringList& steps, qsizetype index, bool descend,
                std::vector<const XNode*>& out) {
  if (index == steps.size()) {
    out.push_back(&node);
    return;
  }
  const QString& step = steps[index];
  // An empty step consumes itself and lets the following one match at any depth. At the end of a
  // path, as in "/a/", it changes nothing: the node is selected as it is.
  if (step.isEmpty()) {
    selectPath(node, steps, index + 1, true, out);
    return;
  }
  visitChildren(node, steps, index, descend, out);
}

std::vector<DataTable> readXml(const DataSource& source, const QByteArray& content) {
  const auto root = parseXmlTree(content);
  std::vector<const XNode*> rows;
  selectPath(*root, pathSteps(QString::fromStdString(optionText(source, "xpath", "/*/*"))), 0, false, rows);
  DataTable table;
  table.name = "Table1";
  std::vector<QString> columns;
  // Columns are the union over all rows in order of first appearance. A row with attribute "id"
  // and child "a", followed by a row with only "b", gives "@id", "a", "b"; cells a row lacks are
  // empty.
  auto addColumn = [&columns](const QString& column) {
    if (std::find(columns.begin(), columns.end(), column) == columns.end()) columns.push_back(column);
  };
  for (const XNode* node : rows) {
    for (const auto& [name, value] : node->attributes) addColumn("@" + name);
    for (const auto& child : node->children) addColumn(child->name);
  }
  for (const QString& column : columns) table.columns.push_back(column.toStdString());
  for (const XNode* node : rows) {
    std::vector<std::string> row;
    row.reserve(columns.size());
    for (const QString& column : columns) {
      // "@" cannot start an XML name, so an attribute column never clashes with an element column.
      if (column.startsWith('@')) {
        const auto it = node->attributes.find(column.mid(1));
        row.push_back(it == node->attributes.end() ? std::string() : it->second.toStdString());
      } else {
        // When a child name is repeated within a row, only the first one is shown.
        const XNode* child = findChild(*node, column);
        row.push_back(child ? nodeText(*child).trimmed().toStdString() : std::string());
      }
    }
    table.rows.push_back(std::move(row));
  }
  return {table};
}

DataTable readRss(const QByteArray& content) {
  const auto root = parseXmlTree(content);
  std::vector<const XNode*> entries;
  selectPath(*root, {QString(), "item"}, 0, false, entries);
  // Atom calls its items "entry"; they are looked up only when there is no "item" at all.
  if (entries.empty()) selectPath(*root, {QString(), "entry"}, 0, false, entries);
  std::vector<const XNode*> titles;
  // The search covers the whole document, and the first title in document order names the table.
  selectPath(*root, {QString(), "title"}, 0, false, titles);
  DataTable table;
  table.name = titles.empty() ? "Feed" : nodeText(*titles.front()).trimmed().toStdString();
  table.columns = {"title", "description", "pubDate", "link", "author"};
  for (const XNode* entry : entries) {
    QString link;
    // Atom keeps the address in the "href" attribute, RSS in the element's text. With several
    // links the first one counts.
    if (const XNode* l = findChild(*entry, "link")) {
      const auto href = l->attributes.find("href");
      link = href != l->attributes.end() ? href->second : nodeText(*l).trimmed();
    }
    table.rows.push_back({firstChildText(*entry, {"title"}).toStdString(),
                          firstChildText(*entry, {"description", "summary", "content"}).toStdString(),
                          firstChildText(*entry, {"pubDate", "updated", "published"}).toStdString(),
                          link.toStdString(),
                          firstChildText(*entry, {"author", "dc:creator"}).toStdString()});
  }
  return table;
}

}  // namespace brv::datasources
