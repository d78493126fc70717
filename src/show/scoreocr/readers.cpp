/*
 * Keeps the readers as JSON in one preset blob and holds no list in memory between calls. Adding,
 * editing and removing all take the same path: readers() builds a fresh list from the blob, the
 * copy is altered, and writeReaders puts the whole list back. Removal goes on to clear what
 * Runtime and Store hold under the reader's id. newReader and newRegion only build values with
 * free names, and their result counts as taken only once the caller has stored it.
 */
#include "show/scoreocr/readers.h"

#include <algorithm>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/scoreocr/runtime.h"
#include "state/defaults.h"
#include "state/json_map.h"

namespace brv::ocr {

namespace {

const char* const kBlob = "scoreOcr";

// Only ASCII letters are folded, so "CLOCK" equals "clock", while accented capitals and their
// small forms stay different names.
bool sameName(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

}  // namespace

// Works byte by byte without the locale. The bytes of a multi-byte UTF-8 character lie outside A
// to Z, so such text comes through unbroken.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string trimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void to_json(nlohmann::json& j, const OcrReader& r) {
  nlohmann::json regions = nlohmann::json::array();
  for (const OcrRegion& region : r.regions) regions.push_back(region);
  j = nlohmann::json{{"id", r.id},
                     {"name", r.name},
                     {"input", r.input},
                     {"regions", std::move(regions)},
                     {"rate", r.rate},
                     {"textEveryMs", r.textEveryMs},
                     {"stableReads", r.stableReads},
                     {"running", r.running},
                     {"scoreboard", r.scoreboard},
                     {"followClock", r.followClock}};
}

void from_json(const nlohmann::json& j, OcrReader& r) {
  // Anything but an object leaves r as it was, its regions included.
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "name", r.name);
  jsonGet(j, "input", r.input);
  // The regions are replaced, not appended to, so an object without a "regions" array leaves the
  // reader with none.
  r.regions.clear();
  if (const auto it = j.find("regions"); it != j.end() && it->is_array())
    for (const nlohmann::json& region : *it) r.regions.push_back(regionFromJson(region));
  jsonGet(j, "rate", r.rate);
  jsonGet(j, "textEveryMs", r.textEveryMs);
  jsonGet(j, "stableReads", r.stableReads);
  jsonGet(j, "running", r.running);
  jsonGet(j, "scoreboard", r.scoreboard);
  jsonGet(j, "followClock", r.followClock);
}

std::vector<OcrReader> readers() {
  std::vector<OcrReader> list;
  // The iterator used below points into this local value, which therefore has to live until the
  // loop is done.
  const nlohmann::json blob = presetExt(kBlob);
  if (!blob.is_object()) return list;
  const auto it = blob.find("readers");
  if (it == blob.end() || !it->is_array()) return list;
  for (const nlohmann::json& entry : *it) {
    try {
      OcrReader reader;
      from_json(entry, reader);
      list.push_back(std::move(reader));
    } catch (const std::exception&) {
      // A malformed entry is skipped; the others still read.
    }
  }
  return list;
}

bool findReader(const std::string& id, OcrReader& out) {
  // The loop keeps the temporary list alive to its end, and the list is a copy, so moving the
  // match out changes nothing stored. With duplicate ids the first one wins; without a match `out`
  // stays untouched.
  for (OcrReader& r : readers())
    if (r.id == id) {
      out = std::move(r);
      return true;
    }
  return false;
}

void writeReaders(const std::vector<OcrReader>& list, bool markUnsaved) {
  nlohmann::json array = nlohmann::json::array();
  for (const OcrReader& r : list) array.push_back(r);
  setPresetExt(kBlob, nlohmann::json{{"readers", std::move(array)}}, markUnsaved);
}

// The change works on a loaded copy. If it throws, nothing is written; if it writes readers
// itself, the write at the end replaces that with the list loaded here.
void editReader(const std::string& id, const std::function<void(OcrReader&)>& change,
                bool markUnsaved) {
  std::vector<OcrReader> list = readers();
  for (OcrReader& r : list)
    if (r.id == id) change(r);
  writeReaders(list, markUnsaved);
}

void addReader(const OcrReader& reader) {
  std::vector<OcrReader> list = readers();
  list.push_back(reader);
  writeReaders(list, true);
}

void removeReader(const std::string& id) {
  std::vector<OcrReader> list = readers();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const OcrReader& r) { return r.id == id; }),
             list.end());
  writeReaders(list, true);
  Runtime::get().forget(id);
  // The data source is matched by id alone: reader "a1" goes with source "ocr-a1".
  const std::string source = "ocr-" + id;
  Store::get().update(
      [&](ProductionState& p) {
        auto& sources = p.dataSources;
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [&](const DataSource& s) { return s.id == source; }),
                      sources.end());
      },
      true);
}

// The plain default name is tried first, then numbers from 2 up. With "scoreboard ocr" and
// "Scoreboard OCR 2" stored, the result is "Scoreboard OCR 3".
OcrReader newReader() {
  OcrReader reader;
  reader.id = uid();
  const std::vector<OcrReader> stored = readers();
  int n = 1;
  for (;;) {
    const bool taken = std::any_of(stored.begin(), stored.end(),
                                   [&](const OcrReader& r) { return sameName(r.name, reader.name); });
    if (!taken) return reader;
    reader.name = "Scoreboard OCR " + std::to_string(++n);
  }
}

// A copy keeps the rectangle and the reading settings of `like`; id, field and gate are set anew,
// and the name is worked out from the old one.
OcrRegion newRegion(const OcrReader& reader, const OcrRegion* like) {
  OcrRegion region = like ? *like : OcrRegion{};
  region.id = uid();
  region.field = "None";
  region.gate = false;
  const std::string base = like ? trimBlanks(like->name) : std::string();
  std::string prefix;
  long long number = 1;
  if (base.empty()) {
    prefix = "Region ";
  } else {
    std::size_t digitsAt = base.size();
    while (digitsAt > 0 && base[digitsAt - 1] >= '0' && base[digitsAt - 1] <= '9') --digitsAt;
    // A name without a number at its end counts as the first of its kind, so "Clock" leads to
    // "Clock 2".
    if (digitsAt == base.size()) {
      prefix = base + " ";
      number = 2;
    } else {
      prefix = base.substr(0, digitsAt);
      // At most six digits are converted, which keeps stoll within its range however long the run
      // is. "Home 9" gives prefix "Home " and number 10; leading zeros are lost, so "P07" leads to
      // "P8".
      number = std::stoll(base.substr(digitsAt, 6)) + 1;
    }
  }
  // Ends because the reader has finitely many regions. With "Clock 2" and "clock 3 " taken, a copy
  // of "Clock" becomes "Clock 4".
  for (;;) {
    const std::string candidate = prefix + std::to_string(number);
    const bool taken =
        std::any_of(reader.regions.begin(), reader.regions.end(),
                    [&](const OcrRegion& r) { return sameName(trimBlanks(r.name), candidate); });
    if (!taken) {
      region.name = candidate;
      return region;
    }
    ++number;
  }
}

}  // namespace brv::ocr
