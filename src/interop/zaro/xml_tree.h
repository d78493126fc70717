// The small ordered XML tree in which zAro files are read and written. It
// keeps the order of attributes and children and whether an element was
// written as an empty-element tag, and its writer is deterministic, so a
// document parsed and written again without changes comes out as the same
// text.
//
// The reader refuses document type declarations (and with them every
// entity declaration), nesting deeper than kMaxXmlDepth and texts longer
// than kMaxXmlChars; none of the functions throws for bad input.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <vector>

namespace brv::zaro {

inline constexpr int kMaxXmlDepth = 256;
inline constexpr qsizetype kMaxXmlChars = 64 * 1024 * 1024;

// The W3C XML Schema and XML Schema-instance namespace names.
inline const QString XSD = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString XSI = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

struct XNode {
  QString name;  // the qualified name as written, prefix included
  QList<QPair<QString, QString>> attributes;
  std::vector<XNode> children;
  QString text;             // content of an element without children
  bool selfClosing = true;  // written as an empty-element tag

  bool hasAttr(const QString& key) const;
  QString attr(const QString& key, const QString& fallback = {}) const;
  // Replaces the first attribute of that name in place, or appends one.
  void setAttr(const QString& key, const QString& value);
  void removeAttr(const QString& key);

  const XNode* child(const QString& childName) const;
  XNode* child(const QString& childName);
  // The first child of that name; a missing one is appended (no text,
  // empty-element mark set) and this element's mark is cleared.
  XNode& ensure(const QString& childName);
  std::vector<const XNode*> childrenNamed(const QString& childName) const;
  // The text of the first child of that name (even when empty), else the
  // fallback.
  QString childText(const QString& childName, const QString& fallback = {}) const;
  // Gives the first child of that name the text, dropping its own children,
  // or appends a new child. The child is an empty-element tag afterwards
  // exactly when the text is empty and it was new, marked already or had
  // children.
  void setChildText(const QString& childName, const QString& value);
};

struct XmlStyle {
  QString indent = QStringLiteral("  ");
  bool declaration = false;
  bool splitEmpty = true;  // an element with no text and no mark spans two lines
};

// Fills root from a document; on failure stores a message in `error`. A
// document that ends before its root element is closed keeps what was read
// and sets `truncated` (may be null).
bool parseXml(const QString& text, XNode& root, QString* error = nullptr,
              bool* truncated = nullptr);
// A document kept as escaped text inside another one: false for empty text.
bool parseNested(const QString& text, XNode& root);
// A run of sibling elements without a common root, as node's children.
bool parseFlat(const QString& text, XNode& node);

QString escapeText(const QString& text);
QString escapeAttr(const QString& text);

QString writeXml(const XNode& root, const XmlStyle& style);
// With the utf-16 declaration, two-space indent, empty elements on one line.
QString writeNested(const XNode& root);
// The node's children, compact, without the node itself.
QString writeFlat(const XNode& node);

}  // namespace brv::zaro
