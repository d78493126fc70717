#include "net/state_doc.h"

#include "app/store.h"
#include "net/xml_state.h"
#include "net/xml_tree.h"

namespace brv::net {

namespace {

struct Cache {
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
  const XmlClock clock = XmlClock::now();
  const std::int64_t clockKey = xmlClockKey(store.production, clock);
  if (c.doc && c.changeCount == store.changeCount() && c.clockKey == clockKey) return c.doc;

  auto doc = std::make_shared<StateDoc>();
  doc->xml = stateToXml(store.production, store.settings, clock);
  doc->tree = readXmlTree(doc->xml);
  c.doc = std::move(doc);
  c.changeCount = store.changeCount();
  c.clockKey = clockKey;
  ++c.builds;
  return c.doc;
}

std::uint64_t stateDocBuilds() { return cache().builds; }

}  // namespace brv::net
