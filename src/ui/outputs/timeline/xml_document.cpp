/*
 * Gathers the whole document in memory through the stream writer and hands it to the disk in save.
 */
#include "ui/outputs/timeline/xml_document.h"

#include "app/atomic_file.h"

namespace brv::nle {

XmlDocument::XmlDocument(const QString& doctype) : xml_(&bytes_) {
  xml_.setAutoFormatting(true);
  xml_.setAutoFormattingIndent(2);
  xml_.writeStartDocument();
  xml_.writeDTD(doctype);
}

bool XmlDocument::save(const QString& path, QString* error) {
  // Closes any open elements, so it must run before the bytes are written.
  xml_.writeEndDocument();
  if (writeFileAtomically(path, bytes_) == AtomicWriteResult::Written) return true;
  if (error) *error = QStringLiteral("Unable to write ") + path;
  return false;
}

}  // namespace brv::nle
