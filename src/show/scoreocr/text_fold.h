// Folds applied to recognised text: look-alike letters of a number become
// its digits, and Latin and Cyrillic look-alike letters inside a word take
// the script of the word's other letters. UTF-8 in and out.
#pragma once

#include <string>

namespace brv::ocr {

// Digits and separators of a number with look-alike letters replaced; empty
// when the text does not look like a number (no digit and no separator, or
// two or more stray letters).
std::string foldDigits(const std::string& text);
std::string foldLookalikes(const std::string& text);

}  // namespace brv::ocr
