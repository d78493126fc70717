#include "app/wayback/show_makers.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/store.h"
#include "app/wayback/show_parts.h"
#include "state/production_blobs.h"
#include "state/production_inputs.h"

namespace brv {

namespace {

// From here on (the revisions above these) the changes are `maker`'s.
struct Mark {
  std::uint64_t inputs = 0;
  std::uint64_t blobs = 0;
  WaybackCaller maker;
};

// The rest as it was last cut, whose change that cut found in each of its
// items (the record, each data source by its id, each play list by its
// place), and the maker of the changes since.
struct RestCut {
  std::shared_ptr<const ProductionState> rest;
  // The rest without its long lists, to tell the record's changes apart.
  std::shared_ptr<const ProductionState> record;
  WaybackCaller changedBy;
  std::unordered_map<std::string, WaybackCaller> sourcesBy;
  std::vector<WaybackCaller> listsBy;
  WaybackCaller maker;
};

struct Makers {
  std::vector<Mark> marks;  // in the order they were noted: both counts rise
  RestCut rest;
  // The show installed last, as it stood: by input revision, and each
  // blob's revision and maker by its key.
  std::unordered_map<std::uint64_t, WaybackCaller> installedInputs;
  std::map<std::string, std::pair<std::uint64_t, WaybackCaller>, std::less<>> installedBlobs;
  // Each input's last write by the operator or a remote caller, by its key:
  // the revision that write gave it, and its maker. A write nobody made
  // after it (a play list restarting the input, playback moving it) keeps
  // the bytes that maker made.
  std::unordered_map<std::string, std::pair<std::uint64_t, WaybackCaller>> knownWrites;
};

Makers& makers() {
  static Makers all;
  return all;
}

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// The mark that the revision `revision` of the count `of` falls under:
// the last one noted below it; null for one older than every mark.
template <typename Count>
const Mark* markOf(std::uint64_t revision, Count of) {
  const std::vector<Mark>& marks = makers().marks;
  const auto above = std::partition_point(marks.begin(), marks.end(),
                                          [&](const Mark& m) { return of(m) < revision; });
  return above == marks.begin() ? nullptr : &*std::prev(above);
}

std::uint64_t inputsOf(const Mark& m) { return m.inputs; }
std::uint64_t blobsOf(const Mark& m) { return m.blobs; }

// Keeps only the marks some input or blob of the store's show falls under,
// and the last.
void compact() {
  std::vector<Mark>& marks = makers().marks;
  std::vector<bool> needed(marks.size(), false);
  needed.back() = true;
  const auto need = [&](const Mark* m) {
    if (m) needed[static_cast<std::size_t>(m - marks.data())] = true;
  };
  const ProductionState& show = Store::get().production;
  for (std::size_t i = 0; i < show.inputs.size(); ++i)
    need(markOf(show.inputs.revision(i), inputsOf));
  if (show.ext.is_object())
    for (auto it = show.ext.begin(); it != show.ext.end(); ++it)
      need(markOf(show.ext.revision(it.key()), blobsOf));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (!needed[i]) continue;
    if (kept != i) marks[kept] = std::move(marks[i]);
    ++kept;
  }
  marks.resize(kept);
}

void mark(const WaybackCaller& maker) {
  std::vector<Mark>& marks = makers().marks;
  if (!marks.empty() && marks.back().maker == maker) return;
  const std::uint64_t inputs = ProductionInputs::revisionsGiven();
  const std::uint64_t blobs = ProductionBlobs::revisionsGiven();
  if (!marks.empty() && marks.back().inputs == inputs && marks.back().blobs == blobs) {
    // The last maker gave no revision: this one takes its place.
    marks.pop_back();
    if (!marks.empty() && marks.back().maker == maker) return;
  }
  marks.push_back({inputs, blobs, maker});
  if (marks.size() > kWaybackMakerMarks) compact();
}

bool isCaller(const WaybackCaller& maker) { return !maker.empty() && maker != kWaybackNobody; }

// `fn` given `rest` with its long lists (data sources, play lists) moved
// aside, put back at once.
template <typename Fn>
auto withoutLists(ProductionState& rest, Fn&& fn) {
  struct Aside {
    ProductionState& rest;
    std::vector<DataSource> sources;
    std::vector<PlayList> lists;
    ~Aside() {
      rest.dataSources = std::move(sources);
      rest.playLists = std::move(lists);
    }
  } aside{rest, std::move(rest.dataSources), std::move(rest.playLists)};
  rest.dataSources.clear();
  rest.playLists.clear();
  return fn(rest);
}

const DataSource* sourceOf(const ProductionState* rest, const std::string& id) {
  if (!rest) return nullptr;
  for (const DataSource& s : rest->dataSources)
    if (s.id == id) return &s;
  return nullptr;
}

// `now`, the rest as the show holds it, is cut: each of its items that
// differs from the last cut is the maker's of the changes since.
void noteRestCut(RestCut& cut, ProductionState now) {
  const WaybackCaller& by = cut.maker;
  const ProductionState* was = cut.rest.get();
  withoutLists(now, [&](ProductionState& record) {
    if (!cut.record || !(*cut.record == record)) {
      cut.record = std::make_shared<const ProductionState>(record);
      cut.changedBy = by;
    }
  });
  std::unordered_map<std::string, WaybackCaller> sourcesBy;
  for (const DataSource& source : now.dataSources) {
    const DataSource* before = sourceOf(was, source.id);
    const auto known = cut.sourcesBy.find(source.id);
    sourcesBy[source.id] =
        before && *before == source && known != cut.sourcesBy.end() ? known->second : by;
  }
  cut.sourcesBy = std::move(sourcesBy);
  cut.listsBy.resize(now.playLists.size(), by);
  for (std::size_t i = 0; i < now.playLists.size(); ++i)
    if (!was || i >= was->playLists.size() || !(was->playLists[i] == now.playLists[i]))
      cut.listsBy[i] = by;
  cut.rest = std::make_shared<const ProductionState>(std::move(now));
}

// `maker`'s store change begins: the rest is cut when another made the
// changes since the last cut.
void cutRest(const WaybackCaller& maker) {
  RestCut& cut = makers().rest;
  if (cut.rest && cut.maker == maker) return;
  ProductionState& show = Store::get().production;
  if (!cut.rest || !waybackRestIs(show, *cut.rest))
    noteRestCut(cut, copyWithoutInputsAndBlobs(show));
  cut.maker = maker;
}

WaybackCaller makerOf(EditAuthor author) {
  if (author.isOperator()) return {};
  if (author.isRemote()) {
    const std::string& caller = currentTurnCaller();
    return caller.empty() ? WaybackCaller(kWaybackUnknownMaker) : caller;
  }
  return kWaybackNobody;
}

}  // namespace

WaybackCaller waybackShowMakerNow() { return makerOf(currentEditAuthor()); }

void noteWaybackShowMaker() {
  if (onGuiThread()) mark(waybackShowMakerNow());
}

void noteWaybackShowMaker(EditAuthor author) {
  if (onGuiThread()) mark(makerOf(author));
}

WaybackShowChange::WaybackShowChange() {
  if (!onGuiThread()) return;
  noted_ = true;
  const std::vector<Mark>& marks = makers().marks;
  before_ = marks.empty() ? waybackShowMakerNow() : marks.back().maker;
  maker_ = waybackShowMakerNow();
  inputsBefore_ = ProductionInputs::revisionsGiven();
  for (const DataSource& source : Store::get().production.dataSources)
    addresses_.push_back({source.id, source.type, source.url});
  cutRest(maker_);
  mark(maker_);
}

WaybackShowChange::~WaybackShowChange() {
  if (!noted_) return;
  // A data source this change added or pointed elsewhere loads from where
  // its maker chose: a remote caller's choice is that caller's, the
  // operator's is nobody's; nobody's change (a reload) chooses nothing.
  if (maker_ != kWaybackNobody)
    for (DataSource& source : Store::get().production.dataSources) {
      const auto was = std::find_if(addresses_.begin(), addresses_.end(),
                                    [&](const Address& a) { return a.id == source.id; });
      if (was != addresses_.end() && was->type == source.type && was->url == source.url) continue;
      if (source.addressBy != maker_) source.addressBy = maker_;
    }
  // The inputs this change wrote are its maker's, whatever writes nobody
  // makes of them before the way back takes them.
  if (maker_ != kWaybackNobody && ProductionInputs::revisionsGiven() != inputsBefore_) {
    const ProductionInputs& inputs = Store::get().production.inputs;
    auto& known = makers().knownWrites;
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (inputs.revision(i) > inputsBefore_)
        known[inputs.list()[i].key] = {inputs.revision(i), maker_};
    // Keys of inputs long removed go once they outnumber the show's.
    if (known.size() > 2 * inputs.size() + 64) {
      std::unordered_map<std::string, std::pair<std::uint64_t, WaybackCaller>> kept;
      for (const InputState& input : inputs.list())
        if (const auto it = known.find(input.key); it != known.end()) kept.insert(*it);
      known = std::move(kept);
    }
  }
  mark(before_);
}

void noteWaybackShowInstalled(ProductionState& production) {
  Makers& m = makers();
  // The program's own install (a start, a recovery) names no maker: its
  // parts are as the states they came from say.
  const WaybackCaller maker =
      currentEditAuthor().isRemote() ? waybackShowMakerNow() : WaybackCaller();
  // A remote caller putting on air a show whose data source loads from
  // where a remote caller chose takes that choice as its own; one the
  // operator chose stays the operator's, whoever opens the show.
  if (isCaller(maker))
    for (DataSource& source : production.dataSources)
      if (!source.addressBy.empty()) source.addressBy = maker;
  m.installedInputs.clear();
  m.installedBlobs.clear();
  m.knownWrites.clear();
  for (std::size_t i = 0; i < production.inputs.size(); ++i)
    m.installedInputs.emplace(production.inputs.revision(i), maker);
  if (production.ext.is_object())
    for (auto it = production.ext.begin(); it != production.ext.end(); ++it)
      m.installedBlobs.emplace(it.key(), std::pair(production.ext.revision(it.key()), maker));
  // The rest is cut at the next store change: all of it, its data
  // sources' addresses among it, is the installer's.
  m.rest = RestCut();
  m.rest.changedBy = maker;
  m.rest.maker = maker;
  noteWaybackShowMaker();
}

WaybackRestMakers waybackRestMakers(ProductionState& production) {
  const Makers& m = makers();
  const RestCut& cut = m.rest;
  WaybackRestMakers out;
  const bool same = !cut.rest || waybackRestIs(production, *cut.rest);
  // An item as the last cut holds it is the maker's whose change that cut
  // found; one changed since is the maker's of the changes since.
  out.record = same || (cut.record && withoutLists(production,
                                                   [&](ProductionState& now) {
                                                     return waybackRestIs(now, *cut.record);
                                                   }))
                   ? cut.changedBy
                   : cut.maker;
  for (const DataSource& source : production.dataSources) {
    const DataSource* before = sourceOf(cut.rest.get(), source.id);
    const auto known = cut.sourcesBy.find(source.id);
    WaybackCaller maker = !cut.rest ? cut.changedBy
                          : (same || (before && *before == source)) && known != cut.sourcesBy.end()
                              ? known->second
                          : same ? cut.changedBy
                                 : cut.maker;
    // What nobody asked for a data source to load is the account of the
    // caller that chose where it loads from.
    bool loaded = false;
    if (maker == kWaybackNobody && isCaller(source.addressBy)) {
      maker = source.addressBy;
      loaded = true;
    }
    out.dataSources.push_back(std::move(maker));
    out.loaded.push_back(loaded);
  }
  for (std::size_t i = 0; i < production.playLists.size(); ++i) {
    const bool as = cut.rest && i < cut.rest->playLists.size() && i < cut.listsBy.size() &&
                    (same || cut.rest->playLists[i] == production.playLists[i]);
    out.playLists.push_back(!cut.rest ? cut.changedBy : as ? cut.listsBy[i] : cut.maker);
  }
  return out;
}

WaybackCaller waybackInputMaker(std::uint64_t revision) {
  const Makers& m = makers();
  if (const auto it = m.installedInputs.find(revision); it != m.installedInputs.end())
    return it->second;
  const Mark* under = markOf(revision, inputsOf);
  return under ? under->maker : WaybackCaller();
}

WaybackCaller waybackInputMaker(const std::string& key, std::uint64_t revision,
                                std::uint64_t takenBefore) {
  WaybackCaller maker = waybackInputMaker(revision);
  if (maker != kWaybackNobody) return maker;
  const auto& known = makers().knownWrites;
  const auto it = known.find(key);
  if (it == known.end() || it->second.first <= takenBefore || it->second.first > revision)
    return maker;
  return it->second.second;
}

WaybackCaller waybackBlobMaker(const std::string& key, std::uint64_t revision) {
  const Makers& m = makers();
  if (const auto it = m.installedBlobs.find(key);
      it != m.installedBlobs.end() && it->second.first == revision)
    return it->second.second;
  const Mark* under = markOf(revision, blobsOf);
  return under ? under->maker : WaybackCaller();
}

void forgetWaybackShowMakers() {
  Makers& m = makers();
  m.marks.clear();
  m.rest = RestCut();
  m.installedInputs.clear();
  m.installedBlobs.clear();
  m.knownWrites.clear();
}

std::size_t waybackShowMakerMarks() { return makers().marks.size(); }

}  // namespace brv
