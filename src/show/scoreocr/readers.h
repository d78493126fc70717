// The scoreboard readers of the production: one input, its regions and how
// often and how surely they are read. Plain values with their JSON form,
// kept in the production's "scoreOcr" blob so they travel with the preset,
// and the operations that read, add, change and remove them. GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "show/scoreocr/region.h"

namespace brv::ocr {

struct OcrReader {
  std::string id;
  std::string name = "Scoreboard OCR";
  std::string input;  // key of the input read; empty = none chosen
  std::vector<OcrRegion> regions;
  double rate = 5.0;            // reads per second while running
  double textEveryMs = 1000.0;  // an unchanged text region is read again after this
  int stableReads = 2;          // equal reads in a row before a value is taken
  bool running = false;
  std::string scoreboard;  // key of the scoreboard driven; empty = the first one
  bool followClock = true;
};

void to_json(nlohmann::json& j, const OcrReader& r);
void from_json(const nlohmann::json& j, OcrReader& r);

// The stored readers in order; malformed entries are skipped.
std::vector<OcrReader> readers();
// The stored reader with the id, or null (the copy lives in `out`).
bool findReader(const std::string& id, OcrReader& out);
// The one write path: {"readers": [...]} into the blob.
void writeReaders(const std::vector<OcrReader>& list, bool markUnsaved);
// Applies `change` to every stored reader with the id and writes the list
// back (also when none matched).
void editReader(const std::string& id, const std::function<void(OcrReader&)>& change,
                bool markUnsaved);
void addReader(const OcrReader& reader);
// Drops the reader, its run-time records and its data source.
void removeReader(const std::string& id);
// A reader with a fresh id and a name no stored reader has; not stored.
OcrReader newReader();
// A region for the reader, copying `like` when given: a fresh id, no
// scoreboard field, no board check, and the first free name.
OcrRegion newRegion(const OcrReader& reader, const OcrRegion* like);

// ASCII letters lowered, every other byte kept.
std::string lowerAscii(std::string text);
// Spaces and tabs removed at both ends.
std::string trimBlanks(const std::string& text);

}  // namespace brv::ocr
