// The XML parts of a package as small element trees: elements by their
// local name, attributes by their qualified name as written.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace brv::presentation {

struct PptxNode {
  QString name;  // local name ("sp", "spPr")
  std::map<QString, QString> attrs;
  std::vector<PptxNode> children;
  QString text;  // character data directly inside the element

  const PptxNode* child(const QString& local) const;
  // Descends along "a/b/c", the first child of each name.
  const PptxNode* find(const QString& path) const;
  QString attr(const QString& qualified, const QString& fallback = QString()) const;
  bool has(const QString& qualified) const { return attrs.count(qualified) != 0; }
  // The attribute as a number ("." decimal point); `fallback` when absent or
  // no number.
  double num(const QString& qualified, double fallback) const;
};

// The tree of the first element; what was read before a syntax error stays.
PptxNode parsePptxXml(const QByteArray& bytes);

}  // namespace brv::presentation
