// Stanza elements: a small element tree with the text form XMPP sends and a
// parser for one received message. No namespace processing: prefixes are
// part of the names and "xmlns" declarations are ordinary attributes.
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace brv::jitsi {

struct Xml {
  QString name;
  QString text;
  std::vector<std::pair<QString, QString>> attrs;
  std::vector<Xml> children;

  Xml() = default;
  explicit Xml(const QString& n, const QString& xmlns = {});

  Xml& set(const QString& attrName, const QString& value);
  QString attr(const QString& attrName, const QString& fallback = {}) const;
  // First child of that name (and namespace, when given); null when none.
  const Xml* child(const QString& childName, const QString& xmlns = {}) const;
  Xml& add(Xml element);
  QString str() const;

  enum class Parse { Ok, Empty, Malformed, Refused };
  // One message into `out`. Refused: a document type, an entity
  // declaration, nesting deeper than `kMaxDepth` or more than `kMaxBytes`
  // (a peer that sends them is not talking XMPP; the caller hangs up).
  static Parse parseMessage(const QByteArray& bytes, Xml& out);
  static bool parse(const QByteArray& bytes, Xml& out) {
    return parseMessage(bytes, out) == Parse::Ok;
  }

  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxBytes = 1 << 20;
};

QString xmlEscape(const QString& value);

}  // namespace brv::jitsi
