#include "net/state_doc.h"

#include <chrono>

#include "app/store.h"
#include "net/xml_state.h"
#include "net/xml_tree.h"

namespace brv::net {

const XmlDoc::Node* StateDoc::tree() const {
  std::call_once(parsed_, [this] { tree_ = readXmlTree(xml); });
  return tree_.get();
}

namespace {

struct Cache {
  // Keeps each input's element between documents, so a change writes only
  // the elements of the inputs it changed.
  XmlStateWriter writer;
  std::shared_ptr<const StateDoc> doc;
  std::uint64_t changeCount = 0;
  std::int64_t clockKey = 0;
  std::uint64_t builds = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::shared_ptr<const StateDoc> currentStateDoc() {
  const Store& store = Store::get();
  Cache& c = cache();
  if (c.doc && c.changeCount == store.changeCount()) {
    // Only the epoch time is needed to tell whether the clock values moved.
    XmlClock probe;
    probe.epochMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    if (xmlClockKey(store.production, probe) == c.clockKey) return c.doc;
  }

  const XmlClock clock = XmlClock::now();
  const std::int64_t clockKey = xmlClockKey(store.production, clock);
  auto doc = std::make_shared<StateDoc>();
  doc->xml = c.writer.write(store.production, store.settings, clock);
  c.doc = std::move(doc);
  c.changeCount = store.changeCount();
  c.clockKey = clockKey;
  ++c.builds;
  return c.doc;
}

std::uint64_t stateDocBuilds() { return cache().builds; }

}  // namespace brv::net
