// UTF-8 for the caption and teletext coders: a lenient decoder, an encoder
// and the Cyrillic-to-Latin transliteration both encoders share.
#pragma once

#include <string>

namespace brv::sdi {

// A continuation byte without a lead byte is skipped, continuation bytes
// are not checked, a sequence cut off by the end yields the bits read.
std::u32string decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::u32string& text);
void appendUtf8(std::string& out, char32_t c);
// The Latin spelling of a Cyrillic letter ("Shch" for Щ, "" for Ъ), or
// null for any other character.
const char* transliteration(char32_t c);

}  // namespace brv::sdi
