// The GUI-thread end of a job: the readings merged into the reader's live
// state and judged, the board check, the stable-read filter, the reader's
// data source and the scoreboard it drives.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/store.h"
#include "titles/datasources/data_source_services.h"
#include "show/scoreocr/board_link.h"
#include "show/scoreocr/reading_rules.h"
#include "show/scoreocr/runtime.h"

namespace brv::ocr {

namespace {

// How old a taken value is on average, in milliseconds.
double lagMs(const OcrReader& reader) {
  // The last change fell on average half an interval before the first read that showed it, and the
  // remaining equal reads add one interval each. With stableReads 3 and five reads a second that
  // is 2.5 * 200 = 500 ms.
  return (std::max(reader.stableReads, 1) - 0.5) * 1000.0 / clampedRate(reader.rate);
}

// The pointer leads into the store's own vector, so it holds only until that vector changes;
// callers copy the cells out before they feed the source.
const DataSource* findSource(const std::string& id) {
  for (const DataSource& s : Store::get().production.dataSources)
    if (s.id == id) return &s;
  return nullptr;
}

// The value under `column` in the first row of the source's first table.
bool oldCell(const DataSource* source, const std::string& column, std::string& out) {
  // On false, `out` is left as it was. publish() relies on this to keep the live value,
  // syncSources() to keep an empty cell.
  if (!source || source->tables.empty() || source->tables[0].rows.empty()) return false;
  const DataTable& table = source->tables[0];
  const std::vector<std::string>& row = table.rows[0];
  for (std::size_t c = 0; c < table.columns.size() && c < row.size(); ++c)
    if (table.columns[c] == column) {
      out = row[c];
      return true;
    }
  return false;
}

DataTable valuesTable(const std::vector<std::string>& columns, std::vector<std::string> row) {
  DataTable table;
  table.name = "Values";
  table.columns = columns;
  table.rows.push_back(std::move(row));
  return table;
}

}  // namespace

void Runtime::deliver(const std::string& readerId, const std::shared_ptr<JobResult>& result,
                      bool running) {
  ReaderSlot* found = slot(readerId);
  // A result for a reader without a slot, or during shutdown, is dropped whole, callbacks
  // included.
  if (!found || stopping_) return;
  ReaderSlot& s = *found;
  s.busy = false;
  if (retiring_.erase(readerId)) {
    // Removed while its job ran: its worker goes now, its callbacks still run.
    std::vector<std::function<void()>> callbacks;
    // The callbacks leave the slot first, because erasing it makes `s` dangle; they run last, once
    // the slot and the worker are gone.
    callbacks.swap(s.doneCallbacks);
    for (auto& c : s.pendingCallbacks) callbacks.push_back(std::move(c));
    slots_.erase(readerId);
    retireWorker(readerId);
    for (const auto& c : callbacks)
      if (c) c();
    return;
  }
  const double t = now();
  s.completions.push_back(t);
  while (s.completions.size() > 10) s.completions.pop_front();
  ReaderLive& live = liveFor(readerId);
  // Ten time stamps span nine intervals: 9 * 1000 / 1800 ms gives 5 reads a second. The floor of 1
  // ms keeps stamps of the same moment from dividing by zero.
  live.readsPerSecond =
      s.completions.size() >= 2
          ? (s.completions.size() - 1) * 1000.0 /
                std::max(s.completions.back() - s.completions.front(), 1.0)
          : 0;
  live.lastMs = result->ms;
  live.lastRecognised = result->readCount;
  live.lastRegionCount = static_cast<int>(result->readings.size());
  if (!result->picture.isNull()) live.preview = result->picture;

  OcrReader reader;
  if (findReader(readerId, reader)) {
    // Merge: the value taken and when it was taken stay with the region.
    std::set<std::string> readNow;
    for (const OcrRegion& region : reader.regions) {
      const auto it = result->readings.find(region.id);
      if (it == result->readings.end()) continue;
      RegionReading& x = live.readings[region.id];
      // The assignment below overwrites the whole reading, so the taken value and its time are
      // saved first and put back after it.
      std::string value = std::move(x.value);
      const double acceptedAt = x.acceptedAt;
      x = it->second;
      x.value = std::move(value);
      x.acceptedAt = acceptedAt;
      x.accepted = publishable(region, x);
      readNow.insert(region.id);
    }

    // The board check: every gate region reads the same strong text as at
    // its previous read.
    live.boardShown = true;
    live.hiddenBy.clear();
    for (const OcrRegion& region : reader.regions) {
      if (!region.gate) continue;
      const bool readThisTime = readNow.count(region.id) != 0;
      const auto it = live.readings.find(region.id);
      bool pass = false;
      // A gate not read this time is judged by its stored reading. One that failed had `accepted`
      // cleared below, so it goes on failing until it is read again.
      if (it != live.readings.end() && it->second.readAt > 0 && it->second.accepted &&
          !it->second.blank) {
        const std::string& raw = it->second.raw;
        const bool strong = letterDigitCount(raw) > 3;
        // The first read meets an empty reference and fails; only an equal second read passes. A
        // changed text fails once and becomes the new reference.
        pass = strong && raw == s.gateRefs[region.id];
        if (readThisTime) s.gateRefs[region.id] = raw;
      } else if (readThisTime) {
        s.gateRefs[region.id].clear();
      }
      if (!pass) {
        if (it != live.readings.end()) it->second.accepted = false;
        live.boardShown = false;
        // With several failing gates the last one in region order is named.
        live.hiddenBy = region.name;
      }
    }

    // The stable-read filter.
    const bool applying = running && reader.running;
    std::vector<const OcrRegion*> changed;
    for (const OcrRegion& region : reader.regions) {
      if (!readNow.count(region.id)) continue;
      RegionReading& x = live.readings[region.id];
      // While the board is hidden the other regions keep their taken value but lose their count,
      // so stability is earned anew once it is back. Gate regions still pass through the filter.
      if (!region.gate && !live.boardShown) {
        s.candidates.erase(region.id);
        continue;
      }
      // An unaccepted reading leaves the candidate alone: "12", a rejected read, "12" counts as
      // two.
      if (!applying || !x.accepted) continue;
      Candidate& c = s.candidates[region.id];
      if (c.text != x.raw || c.count < 1) {
        c = {x.raw, 1};
        s.firstSeen[region.id] = t;
      } else {
        ++c.count;
      }
      // Empty text must also have stood for 1000 ms. With stableReads 2 at five reads a second,
      // digits are taken on the second equal read, an empty field only about a second after it was
      // first seen.
      const bool stable = c.count >= std::max(reader.stableReads, 1) &&
                          (!x.raw.empty() || t - s.firstSeen[region.id] >= 1000);
      const bool taken = s.acceptedIds.count(region.id) != 0;
      const int dirTaken = taken ? clockDirection(x.value, x.raw, t - x.acceptedAt) : 0;
      SeenText& seen = s.lastSeen[region.id];
      // Compared before `seen` is overwritten on the next line; afterwards the reading would be
      // measured against itself.
      const int dirSeen = clockDirection(seen.text, x.raw, t - seen.time);
      seen = {x.raw, t};
      const int dir = dirTaken != 0 ? dirTaken : dirSeen;
      int& remembered = s.direction[region.id];
      // A reading that moves as a clock does is taken without waiting for stability, provided it
      // does not go against the direction remembered from earlier steps.
      if (!stable && !(dir != 0 && (remembered == 0 || remembered == dir))) continue;
      // A stable jump that is no clock step stores 0 here, which lets the next step set either
      // direction.
      if (x.raw != x.value) remembered = dir;
      // A repeat of the taken value keeps its old acceptedAt and is not reported as changed; a
      // region's first take is reported even when the text is equal.
      if (!(x.raw == x.value && taken)) {
        x.value = x.raw;
        x.acceptedAt = t;
        changed.push_back(&region);
      }
      s.acceptedIds.insert(region.id);
      // Called for unchanged values too, since a stopped clock shows only by standing still.
      if (region.field == "Clock") followClock(reader, s, x, t);
    }

    // Readings of regions that are gone.
    for (auto it = live.readings.begin(); it != live.readings.end();) {
      const bool kept = std::any_of(reader.regions.begin(), reader.regions.end(),
                                    [&](const OcrRegion& r) { return r.id == it->first; });
      it = kept ? std::next(it) : live.readings.erase(it);
    }

    if (applying) {
      publish(reader, s, live);
      applyFields(reader, changed);
    }
  }

  // Looked up afresh, so the callbacks run only if the reader still has a slot.
  if (ReaderSlot* again = slot(readerId)) runDoneCallbacks(*again);
  rerunPending(readerId);
}

void Runtime::publish(const OcrReader& reader, ReaderSlot& s, const ReaderLive& live) {
  const std::vector<std::string> columns = columnNames(reader.regions);
  const std::string id = "ocr-" + reader.id;
  const DataSource* old = findSource(id);
  std::vector<std::string> row;
  for (std::size_t j = 0; j < reader.regions.size(); ++j) {
    const auto it = live.readings.find(reader.regions[j].id);
    std::string cell = it == live.readings.end() ? std::string() : it->second.value;
    // Until a region has a value taken, the cell already in the source stays instead of being
    // overwritten.
    if (!s.acceptedIds.count(reader.regions[j].id)) oldCell(old, columns[j], cell);
    row.push_back(std::move(cell));
  }
  // Name, columns and row together form the key, so a renamed reader or column is published even
  // when no value changed.
  const std::string text = reader.name + nlohmann::json(columns).dump() + nlohmann::json(row).dump();
  if (text == s.lastPublished) return;
  s.lastPublished = text;
  feedDataSource(id, "ScoreboardOCR", reader.name, {valuesTable(columns, std::move(row))});
}

void Runtime::applyFields(const OcrReader& reader, const std::vector<const OcrRegion*>& changed) {
  const std::string sb = scoreboardOf(reader);
  if (sb.empty() || changed.empty() || !functions_) return;
  const ReaderLive* l = live(reader.id);
  for (const OcrRegion* region : changed) {
    const std::string& field = region->field;
    // The game clock is left to followClock(), which needs every taken read and not only the
    // changes.
    if (field.empty() || field == "None" || field == "Clock") continue;
    std::string v;
    if (l)
      if (const auto it = l->readings.find(region->id); it != l->readings.end()) v = it->second.value;
    if (field == "Title") {
      setBoardTitle(*functions_, sb, v);
    } else if (field == "Home Name" || field == "Away Name") {
      setBoardName(*functions_, sb, field == "Home Name", v);
    } else if (field == "Shot Clock") {
      const double ms = parseClock(v);
      if (ms < 0) continue;
      // The shot clock has run on since the value was read. A reading of 14 s with 500 ms lag aims
      // at 13500; a board at 13300 is within 300 ms and is left alone, which avoids constant small
      // resets.
      const double target = std::max(ms - lagMs(reader), 0.0);
      const BoardClock board = boardClock(sb);
      if (board.known && std::fabs(board.shotMs - target) > 300)
        resetBoardShot(*functions_, sb, target);
    } else {
      const int n = digitsNumber(v);
      if (n >= 0) setBoardNumber(*functions_, sb, field, n);
    }
  }
}

void Runtime::followClock(const OcrReader& reader, ReaderSlot& s, const RegionReading& x,
                          double t) {
  const std::string sb = scoreboardOf(reader);
  if (sb.empty() || !functions_) return;
  const double ms = parseClock(x.value);
  if (ms < 0) return;
  // A negative lastClock means no earlier reading, so the first one never counts as a change.
  const double prev = s.lastClock;
  const bool changed = prev >= 0 && ms != prev;
  double since;
  if (changed) {
    s.clockDown = ms < prev;
    s.clockChangedAt = t;
    since = t;
  } else {
    since = s.clockChangedAt;
  }
  s.lastClock = ms;
  const BoardClock board = boardClock(sb);
  if (!board.known) return;
  const double lag = lagMs(reader);
  // A clock counting down is already lower than the reading, one counting up higher. 12:00 with
  // 500 ms lag becomes 719500 or 720500 ms.
  const double target = s.clockDown ? std::max(ms - lag, 0.0) : ms + lag;
  // A clock showing whole seconds changes every 1000 ms, so it stays inside the 1600 ms window
  // between ticks and is not taken for stopped.
  if (reader.followClock && t - since < 1600 && !board.running) {
    setBoardClock(*functions_, sb, target);
    startBoardClock(*functions_, sb);
  } else if (reader.followClock && t - since >= 1600 && board.running) {
    // Stopped before it is set, so the board does not run on from the value; a standing clock
    // needs no lag added.
    stopBoardClock(*functions_, sb);
    setBoardClock(*functions_, sb, ms);
  } else if (prev < 0 || changed) {
    const double v = changed ? target : ms;
    if (std::fabs(board.clockMs - v) > (changed ? 250 : 1100)) setBoardClock(*functions_, sb, v);
  }
}

void Runtime::syncSources() {
  for (const OcrReader& reader : readers()) {
    const std::vector<std::string> columns = columnNames(reader.regions);
    const std::string id = "ocr-" + reader.id;
    const DataSource* source = findSource(id);
    if (source && source->name == reader.name && source->tables.size() == 1 &&
        source->tables[0].columns == columns && source->tables[0].rows.size() == 1)
      continue;
    std::vector<std::string> row;
    // Cells are carried over by column name, so reordered regions keep their values and a new or
    // renamed column starts empty.
    for (const std::string& column : columns) {
      std::string cell;
      oldCell(source, column, cell);
      row.push_back(std::move(cell));
    }
    feedDataSource(id, "ScoreboardOCR", reader.name, {valuesTable(columns, std::move(row))});
  }
}

}  // namespace brv::ocr
