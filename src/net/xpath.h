// Text queries over XML: the string value of the first result of an XPath
// query (the subset that XmlDoc::select runs).
#pragma once

#include <optional>
#include <string>

#include "net/xml_doc.h"

namespace brv::net {

// Reads `xml` and runs `query` from its document node. No value when the
// query is blank, the XML does not read, the query fails or nothing
// matches; otherwise the string value of the first result (which may be
// empty).
std::optional<std::string> xmlText(const std::string& xml, const std::string& query);

// The same query on a document already read (the document node of a tree
// from readXmlTree).
std::optional<std::string> xmlText(const XmlDoc::Node& tree, const std::string& query);

}  // namespace brv::net
