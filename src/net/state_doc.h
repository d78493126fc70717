// The XML state document and its parsed tree, built once per state
// revision and shared by every reader (TCP and HTTP): a text query runs on
// the shared tree instead of writing and reading the document again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/xml_doc.h"

namespace brv::net {

struct StateDoc {
  std::string xml;
  std::unique_ptr<XmlDoc::Node> tree;  // null only when the text did not read
};

// The document of the store's state at this moment; the same object until
// the store reports a change or the document's clock values move on. GUI
// thread.
std::shared_ptr<const StateDoc> currentStateDoc();

// How many times the document was built (tests and benchmarks).
std::uint64_t stateDocBuilds();

}  // namespace brv::net
