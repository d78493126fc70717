// The XML state document and its parsed tree, built once per state
// revision and shared by every reader (TCP and HTTP): a text query runs on
// the shared tree instead of writing and reading the document again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/xml_doc.h"

namespace brv::net {

struct StateDoc {
  std::string xml;

  // The parsed tree, null only when the text did not read. It is read from
  // the text by the first reader that asks, on that reader's thread: the
  // GUI thread writes the text of each revision (a few milliseconds for a
  // large show) but never parses it, which for a show of many inputs cost
  // every change of the production ten times as much.
  const XmlDoc::Node* tree() const;

 private:
  mutable std::once_flag parsed_;
  mutable std::unique_ptr<XmlDoc::Node> tree_;
};

// The document of the store's state at this moment; the same object until
// the store reports a change or the document's clock values move on. GUI
// thread.
std::shared_ptr<const StateDoc> currentStateDoc();

// How many times the document was built (tests and benchmarks).
std::uint64_t stateDocBuilds();

}  // namespace brv::net
