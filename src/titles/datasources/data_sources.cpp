/*
 * Keeps data sources loaded, stepped and copied into title fields. Timers set up by reconcile call
 * refresh and step; a finished load goes through storeTables to apply, which works out the text of
 * each bound field and writes the store only if something differs. Records live in the store and
 * are found by id each time, while the registry itself holds only timers, running loads, errors,
 * listeners and the last saved global list. Changes to a source go through edit, which does not
 * refill fields, so a caller that moves the row or tables follows it with apply.
 */
#include "titles/datasources/data_sources.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/edit_authors.h"
#include "app/module_ext.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/functions/remote_pictures.h"
#include "state/masked_address.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/data_source_services.h"

namespace brv::datasources {
namespace {

// A pointer rather than a static object, so that destroy can delete the registry at a chosen
// moment instead of at program exit.
DataSources*& registry() {
  static DataSources* r = nullptr;
  return r;
}

// The pointer leads into the store's own list, so it must not be kept across a store update that
// may change that list.
const DataSource* findSource(const std::string& id) {
  for (const DataSource& s : Store::get().production.dataSources)
    if (s.id == id) return &s;
  return nullptr;
}

// The larger of `value` and `floor`, truncated to a saturated 32-bit int.
int saturatedMs(double value) {
  // Written as a negation so that NaN also gives 0; converting NaN or a value beyond int's range
  // would be undefined.
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

// Trims spaces only and lowers ASCII letters only: "  Team A " becomes "team a", while tabs and
// letters such as "É" stay as they are.
std::string normalised(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  s = s.substr(a, s.find_last_not_of(' ') - a + 1);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The leading decimal integer (white space skipped, optional sign); 0
// without digits.
long long leadingInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  // The cap at 2^40 keeps the next multiplication by ten far from overflow, however many digits
  // follow.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = std::min(n * 10 + (s[i] - '0'), 1LL << 40);
  return negative ? -n : n;
}

// Every "{0}" is replaced: "{0} pts" with cell "12" gives "12 pts". The search goes on in the
// format, not in the output, so a cell that itself contains "{0}" is not expanded again. A format
// without the mark gives its own text whatever the cell holds.
std::string formatted(const std::string& format, const std::string& cell) {
  const std::string f = format.empty() ? "{0}" : format;
  std::string out;
  size_t from = 0;
  for (size_t at; (at = f.find("{0}", from)) != std::string::npos; from = at + 3) out += f.substr(from, at - from) + cell;
  return out + f.substr(from);
}

// One pending write: the text for a field of an input. apply gathers these first and writes them
// in a single store update.
struct Update {
  std::string input;
  std::string field;
  std::string text;
};

// A source a remote caller brought in puts into a picture field only a
// picture that caller may name; any other is written as no picture.
void keepToRemotePictures(Store& store, std::vector<Update>& updates) {
  const auto& folderOf = Catalog::titleFolder();
  for (Update& u : updates) {
    if (u.text.empty()) continue;
    const InputState* in = std::as_const(store).input(u.input);
    if (!in || !in->gt) continue;
    const auto field =
        std::find_if(in->gt->fields.begin(), in->gt->fields.end(),
                     [&u](const TitleField& f) { return f.name == u.field && f.type == "Image"; });
    if (field == in->gt->fields.end()) continue;
    // The folder lookup may be unset; the check then runs with an empty folder.
    const QString folder =
        folderOf ? QString::fromStdString(folderOf(in->gt->templateId)) : QString();
    if (remoteTitleImageAllowed(u.text, folder)) continue;
    // Told once, when the field changes, not on every reload.
    if (!field->value.empty())
      qWarning("Data source: a picture a remote caller's source names is not drawn (%s): %s",
               u.field.c_str(), maskedAddresses(u.text).c_str());
    u.text.clear();
  }
}

// Brings the index back into range after the number of tables changed: with three tables, 7
// becomes 2 and -1 becomes 0.
void clampTable(DataSource& s) {
  const int count = static_cast<int>(s.tables.size());
  if (count < 2 || s.selectedTable < 0) s.selectedTable = 0;
  else if (s.selectedTable >= count) s.selectedTable = count - 1;
}

}  // namespace

DataSources& DataSources::instance() {
  if (!registry()) registry() = new DataSources();
  return *registry();
}

void DataSources::destroy() {
  delete registry();
  // Cleared so that a later call of instance builds a new registry instead of returning the
  // deleted one.
  registry() = nullptr;
}

void DataSources::refresh(const std::string& id, std::function<void(const QString&)> done) {
  // Refreshing lifts the hold that makes the reload timer skip this id.
  held_.erase(id);
  const DataSource* source = findSource(id);
  // For an unknown id `done` is not called.
  if (!source) return;
  // One load per source at a time: a server that hangs collects no request
  // per tick.
  if (pending_.count(id)) {
    if (done) done(QStringLiteral("A load of this source is still running"));
    return;
  }
  // Marked before the load starts, because a local file completes inside loadDataSource and its
  // callback already takes the mark away.
  pending_.insert(id);
  // A reload interval is at least one second: 250 becomes 1000. The wait below is that interval,
  // at most 30 seconds, so a source reloading every 5 seconds gives up after 5 seconds without
  // data; one that never reloads waits the full 30.
  const int reload = saturatedMs(source->updateMs > 0 ? std::max(source->updateMs, 1000.0) : 0);
  const int wait = reload > 0 ? std::min(reload, kMaxLoadWaitMs) : kMaxLoadWaitMs;
  loadDataSource(
      this, *source,
      [this, id, done = std::move(done)](std::vector<DataTable> tables, QString error) {
        // Removed before `done` and the listeners run, so that any of them can start the next
        // load. The error is stored even when empty, which clears that of an earlier failure; a
        // failed load leaves the stored tables as they are.
        pending_.erase(id);
        errors_[id] = error;
        // What a load brings, and the titles it fills, are nobody's edits.
        const UnattendedEdits nobody;
        if (!error.isEmpty())
          qWarning("Data source refresh failed: %s", qPrintable(error));
        else
          storeTables(id, std::move(tables), false);
        if (done) done(error);
        // A copy: a listener may go with what it tells.
        const auto listeners = loadListeners_;
        for (const auto& [owner, listener] : listeners)
          if (loadListeners_.count(owner)) listener(id);
      },
      wait);
}

// There is one listener per owner: a second call replaces the first. The entry goes when the owner
// is destroyed, so a listener may use its owner.
void DataSources::onLoadEnded(QObject* owner, std::function<void(const std::string& id)> listener) {
  loadListeners_[owner] = std::move(listener);
  connect(owner, &QObject::destroyed, this, [this, owner] { loadListeners_.erase(owner); });
}

void DataSources::storeTables(const std::string& id, std::vector<DataTable> tables, bool markUnsaved) {
  const DataSource* source = findSource(id);
  if (!source) return;
  // Unchanged tables cost no store write; the tables loaded are moved into
  // the store, no copy of them or of the source's own taken on the way.
  DataSource probe;
  // clampTable looks only at the number of tables and the index, so empty tables are enough to
  // learn which index the new set would get.
  probe.tables.resize(tables.size());
  probe.selectedTable = source->selectedTable;
  clampTable(probe);
  if (tables != source->tables || probe.selectedTable != source->selectedTable)
    edit(
        id,
        [&tables](DataSource& s) {
          s.tables = std::move(tables);
          clampTable(s);
        },
        markUnsaved);
  // Runs even when the tables are unchanged, since the bindings or the field texts may have
  // changed since the last load.
  apply(id);
}

void DataSources::edit(const std::string& id, const std::function<void(DataSource&)>& fn, bool markUnsaved) {
  // An unknown id returns before the store is touched, so it causes no update and no unsaved mark.
  if (!findSource(id)) return;
  Store::get().update(
      [&](ProductionState& p) {
        for (DataSource& s : p.dataSources)
          if (s.id == id) fn(s);
      },
      markUnsaved);
}

// Works out all texts from the store as it stands, then drops the overridden ones, compares the
// rest with the fields and writes once. A binding whose table, row or column cannot be found adds
// no update, so its field keeps its text. Calling it again with nothing changed writes nothing.
void DataSources::apply(const std::string& id) {
  const DataSource* source = findSource(id);
  if (!source) return;
  Store& store = Store::get();
  const DataTable* current = source->selectedTable >= 0 &&
                                     source->selectedTable < static_cast<int>(source->tables.size())
                                 ? &source->tables[source->selectedTable]
                                 : nullptr;
  const std::vector<std::string>* row =
      current && source->selectedRow >= 0 && source->selectedRow < static_cast<int>(current->rows.size())
          ? &current->rows[source->selectedRow]
          : nullptr;
  const FedSourceNote note = fedSourceNote(*source);
  auto keep = [&note](const std::string& column) { return note.keepOnEmpty && note.keepOnEmpty(column); };
  std::vector<Update> updates;

  // Option bindings: "bind|<input>|<field>" -> column of the current row.
  if (row && source->options.is_object()) {
    for (const auto& [key, value] : source->options.items()) {
      if (!key.starts_with("bind|") || !value.is_string()) continue;
      // 5 is the length of "bind|". In "bind|in1|Name" the next bar is at 8, which gives input
      // "in1" and field "Name".
      const size_t bar = key.find('|', 5);
      if (bar == std::string::npos) continue;
      const std::string column = value.get<std::string>();
      const auto it = std::find(current->columns.begin(), current->columns.end(), column);
      if (it == current->columns.end()) continue;
      const size_t c = static_cast<size_t>(it - current->columns.begin());
      // A row may be shorter than the column list; its missing cells count as empty.
      const std::string cell = c < row->size() ? (*row)[c] : std::string();
      if (cell.empty() && keep(column)) continue;
      updates.push_back({key.substr(5, bar - 5), key.substr(bar + 1), cell});
    }
  }

  // Title fields bound to this source.
  for (const InputState& in : std::as_const(store.production.inputs)) {
    if (!in.gt) continue;
    for (const TitleField& field : in.gt->fields) {
      if (!field.dataSource || field.dataSource->id != source->id) continue;
      const DataSourceBinding& b = *field.dataSource;
      const DataTable* table = nullptr;
      // The loop does not stop at a match, so the last table of that name is used. When none
      // matches, the selected table stands in.
      for (const DataTable& t : source->tables)
        if (t.name == b.table) table = &t;
      if (!table) table = current;
      if (!table) continue;
      long long r = source->selectedRow;
      if (!b.row.empty() && b.row != "Selected") {
        // Rows in a binding count from 1: "3" is index 2. "0", a negative number or text without
        // leading digits gives the first row.
        const long long n = leadingInt(b.row);
        r = n > 1 ? n - 1 : 0;
      }
      if (r < 0 || r >= static_cast<long long>(table->rows.size())) continue;
      // An empty column or "Auto" means the first one. A named column that is gone skips the field
      // instead of falling back to it.
      size_t c = 0;
      if (!b.column.empty() && b.column != "Auto") {
        const auto it = std::find(table->columns.begin(), table->columns.end(), b.column);
        if (it == table->columns.end()) continue;
        c = static_cast<size_t>(it - table->columns.begin());
      }
      const auto& cells = table->rows[static_cast<size_t>(r)];
      const std::string cell = c < cells.size() ? cells[c] : std::string();
      if (cell.empty() && c < table->columns.size() && keep(table->columns[c])) continue;
      // Only these bindings have a format; option bindings write the bare cell. As they are added
      // later, they win over an option binding of the same field.
      updates.push_back({in.key, field.name, formatted(b.format, cell)});
    }
  }

  // Where two updates name one field the later wins: only it is compared,
  // so a field bound twice does not cost a write on every apply.
  for (size_t i = 0; i < updates.size(); ++i)
    for (size_t j = i + 1; j < updates.size(); ++j)
      if (updates[j].input == updates[i].input && updates[j].field == updates[i].field) {
        // Stepping back makes the loop look next at the update that moved into this place. At 0
        // the unsigned index wraps round and the loop's increment brings it back to 0.
        updates.erase(updates.begin() + static_cast<std::ptrdiff_t>(i--));
        break;
      }
  if (source->origin.remote()) keepToRemotePictures(store, updates);
  // The values are the source's: a remote caller's source names pictures
  // that are read as that caller may read them.
  const CallOrigin origin = source->origin;
  // The origin is compared as well as the text: a field that already shows the same words is still
  // rewritten if they came from another origin.
  const bool changes =
      std::any_of(updates.begin(), updates.end(), [&store, origin](const Update& u) {
        const InputState* in = std::as_const(store).input(u.input);
        if (!in || !in->gt) return false;
        return std::any_of(in->gt->fields.begin(), in->gt->fields.end(),
                           [&u, origin](const TitleField& f) {
                             return f.name == u.field && (f.value != u.text || f.origin != origin);
                           });
      });
  if (!changes) return;
  // The field write carries the unsaved mark, while the table and row edits that lead here through
  // step and select do not.
  store.update(
      [&updates, origin](ProductionState& p) {
        for (const Update& u : updates)
          for (InputState& in : p.inputs)
            if (in.key == u.input && in.gt)
              for (TitleField& f : in.gt->fields)
                if (f.name == u.field) {
                  f.value = u.text;
                  f.origin = origin;
                }
      },
      true);
}

// With three rows and row 2 selected, a step of 1 goes to row 0 when looping and otherwise stays
// at 2. Any overshoot lands on the first or last row; it is not carried on by its remainder.
void DataSources::step(const std::string& id, int delta) {
  edit(id, [delta](DataSource& s) {
    if (s.selectedTable < 0 || s.selectedTable >= static_cast<int>(s.tables.size())) return;
    const long long n = static_cast<long long>(s.tables[s.selectedTable].rows.size());
    // Without rows the last index would be -1, so the selection stays as it is.
    if (n == 0) return;
    const long long t = static_cast<long long>(s.selectedRow) + delta;
    if (t >= n) s.selectedRow = s.loop ? 0 : static_cast<int>(n - 1);
    else if (t < 0) s.selectedRow = s.loop ? static_cast<int>(n - 1) : 0;
    else s.selectedRow = static_cast<int>(t);
  }, false);
  apply(id);
}

// Only the lower end is limited. A row past the last is stored as given; apply then finds no
// current row, and fields that follow it in that table keep their text.
void DataSources::select(const std::string& id, int row) {
  edit(id, [row](DataSource& s) { s.selectedRow = std::max(row, 0); }, false);
  apply(id);
}

// Reads "source,table,row": "Scores, Sheet2 ,4" finds the source "scores" and selects its table
// "sheet2". The row is ignored here. Without a table name, or with an unknown one, the selection
// stays. Of several sources with one name the first is taken.
std::optional<std::string> DataSources::byNameTable(const std::string& value) {
  const size_t comma = value.find(',');
  const std::string sourceName = normalised(value.substr(0, comma));
  std::string tableName;
  if (comma != std::string::npos) {
    const size_t second = value.find(',', comma + 1);
    tableName = normalised(value.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1));
  }
  const auto& sources = Store::get().production.dataSources;
  const auto it = std::find_if(sources.begin(), sources.end(),
                               [&](const DataSource& s) { return normalised(s.name) == sourceName; });
  if (it == sources.end()) return std::nullopt;
  const std::string id = it->id;
  if (!tableName.empty()) {
    for (int i = 0; i < static_cast<int>(it->tables.size()); ++i) {
      if (i == it->selectedTable || normalised(it->tables[i].name) != tableName) continue;
      edit(id, [i](DataSource& s) { s.selectedTable = i; }, false);
      // Leaves the loop at once, so `it`, which points into the store's list, is not used after
      // the edit.
      break;
    }
  }
  return id;
}

// Makes the timer of `id` match `interval`; 0 or less leaves none. An unchanged interval must not
// restart the timer, or frequent reconciling would keep putting off its next tick. The action
// given then is dropped, so an action has to depend on the id alone.
void DataSources::ensureTimer(std::map<std::string, Timer>& timers, const std::string& id, int interval,
                              std::function<void()> action) {
  auto it = timers.find(id);
  if (it != timers.end()) {
    if (it->second.interval == interval) return;  // keeps its phase
    delete it->second.timer;
    timers.erase(it);
  }
  if (interval <= 0) return;
  auto* timer = new QTimer(this);
  QObject::connect(timer, &QTimer::timeout, this, std::move(action));
  timer->start(interval);
  timers[id] = {timer, interval};
}

// Brings both sets of timers in line with the store; it may be called after any change, as often
// as needed.
void DataSources::reconcile() {
  std::set<std::string> ids;
  for (const DataSource& s : Store::get().production.dataSources) {
    if (!ids.insert(s.id).second) continue;  // the first source of an id decides
    const int reload = s.updateMs > 0 ? saturatedMs(std::max(s.updateMs, 1000.0)) : 0;
    // The actions capture a copy of the id, not the record, which can move or disappear while the
    // timer lives.
    const std::string id = s.id;
    ensureTimer(reloadTimers_, id, reload, [this, id] {
      if (!held_.count(id)) refresh(id);
    });
    // A pause removes the timer, so resuming starts a full interval. The shortest is one second:
    // 0.2 gives 1000 ms, 2.5 gives 2500 ms.
    const int advance = s.autoNext && !s.paused ? saturatedMs(std::max(s.autoNextSeconds, 1.0) * 1000.0) : 0;
    ensureTimer(autoNextTimers_, id, advance, [this, id] {
      const UnattendedEdits nobody;
      step(id, 1);
    });
  }
  // Timers whose source has left the store are deleted; erase returns the next entry, which keeps
  // the walk valid.
  for (auto* timers : {&reloadTimers_, &autoNextTimers_}) {
    for (auto it = timers->begin(); it != timers->end();) {
      if (ids.count(it->first)) {
        ++it;
        continue;
      }
      delete it->second.timer;
      it = timers->erase(it);
    }
  }
}

// The interval of the running timer, as reconcile last set it; 0 when there is none.
int DataSources::reloadInterval(const std::string& id) const {
  const auto it = reloadTimers_.find(id);
  return it == reloadTimers_.end() ? 0 : it->second.interval;
}

int DataSources::autoNextInterval(const std::string& id) const {
  const auto it = autoNextTimers_.find(id);
  return it == autoNextTimers_.end() ? 0 : it->second.interval;
}

void DataSources::saveGlobal() {
  Store& store = Store::get();
  if (!store.settings.options.dataSourcesGlobal) {
    // Forgotten while the option is off, so that turning it on again writes the list even if it
    // has not changed.
    savedGlobalJson_.clear();
    return;
  }
  json list = json::array();
  for (DataSource s : store.production.dataSources) {
    s.tables.clear();
    list.push_back(s);
  }
  const std::string text = list.dump();
  // Compared without tables, so loading new data alone does not rewrite the settings.
  if (text == savedGlobalJson_) return;
  savedGlobalJson_ = text;
  setSettingsExt("dataSources", list);
}

void DataSources::loadGlobal() {
  Store& store = Store::get();
  if (!store.settings.options.dataSourcesGlobal) return;
  const json blob = settingsExt("dataSources");
  if (!blob.is_array()) {
    // Nothing usable is saved yet, so the present sources become the global list.
    saveGlobal();
    return;
  }
  std::vector<DataSource> list;
  for (const json& element : blob) {
    if (!element.is_object()) continue;  // the record reader would make a blank source of it
    try {
      DataSource s;
      from_json(element, s);
      list.push_back(std::move(s));
    } catch (const std::exception&) {
      // an unreadable element is dropped
    }
  }
  // Set before the store update, so that a saveGlobal giving this same text writes nothing back.
  savedGlobalJson_ = blob.dump();
  // Replaces the production's sources rather than adding to them. The list is copied, as the loop
  // below still needs its ids.
  store.update([&list](ProductionState& p) { p.dataSources = list; }, false);
  // saveGlobal leaves the tables out, so each source has to be loaded before it has rows to show.
  for (const DataSource& s : list) refresh(s.id);
}

}  // namespace brv::datasources
