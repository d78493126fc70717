// The small rules the readings are judged by: a reader's column names, the
// clock texts read as milliseconds, which way a clock moved, and which
// scoreboard input a reader drives. Pure, except scoreboardOf (GUI thread).
#pragma once

#include <string>
#include <vector>

#include "show/scoreocr/readers.h"

namespace brv::ocr {

// One name per region: its trimmed name or "Region <n>", made unique without
// regard to ASCII capitals by appending "_".
std::vector<std::string> columnNames(const std::vector<OcrRegion>& regions);
// "12:34" and "1234" → 754000, "12.5" → 12500, "1:02:03" → 3723000; -1 for
// a text that is no time.
double parseClock(const std::string& text);
// +1 when clock text b is later than a, -1 when earlier, by no more than the
// time that passed (+300 ms); 0 when it cannot tell.
int clockDirection(const std::string& a, const std::string& b, double elapsedMs);
// The first three letters or digits of a name, upper-cased.
std::string shortNameOf(const std::string& name);
// The ASCII digits of a text as a number; -1 without digits or with more
// than four.
int digitsNumber(const std::string& text);
// Letters and digits (ASCII, or any non-ASCII letter or number) in a text.
int letterDigitCount(const std::string& text);

// The key of the scoreboard input the reader drives; empty when none.
std::string scoreboardOf(const OcrReader& reader);

}  // namespace brv::ocr
