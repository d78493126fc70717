// The common frame of the timeline documents: an XML stream writer with
// automatic formatting (2 spaces) into memory, saved in one atomic write.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

namespace brv::nle {

class XmlDocument {
 public:
  // Starts the document with the XML declaration and `doctype`.
  explicit XmlDocument(const QString& doctype);
  QXmlStreamWriter& xml() { return xml_; }
  // Text element with a number.
  void number(const QString& name, qint64 value) { xml_.writeTextElement(name, QString::number(value)); }
  // Ends the document and writes it; false with "Unable to write <path>".
  bool save(const QString& path, QString* error);

 private:
  QByteArray bytes_;
  QXmlStreamWriter xml_;
};

}  // namespace brv::nle
