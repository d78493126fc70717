// Lenient readings of the texts a named function receives: numbers read
// from the start of a text (leading blanks skipped, the rest ignored) and
// comma lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brv::workspace {

// A decimal number at the start of the text, or none.
std::optional<double> leadingNumber(const std::string& text);
// An integer at the start of the text (an optional sign, then digits); 0
// when there are none.
int leadingInteger(const std::string& text);
// The parts between commas: each comma ends a part, so an empty text has
// none and a trailing comma adds none.
std::vector<std::string> commaParts(const std::string& text);
// The text without surrounding blanks.
std::string trimmed(const std::string& text);

}  // namespace brv::workspace
