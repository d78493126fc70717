// Text rules shared by the XML state document, the XML document model and
// the XPath evaluator: escaping of content and attribute values, one
// attribute, and the number format.
#pragma once

#include <string>
#include <string_view>

namespace brv::net {

// `text` escaped for XML content and attribute values: the double quote,
// "&", "<" and ">" become entity references; control bytes below 0x20 other
// than tab, line feed and carriage return are dropped; the apostrophe stays.
// Valid UTF-8 passes unchanged; a byte that does not belong to a valid UTF-8
// sequence is written as U+FFFD, so a document never carries malformed text.
std::string xmlEscape(std::string_view text);

// Appends xmlEscape(text) to `out`.
void appendXmlEscaped(std::string& out, std::string_view text);

// One attribute: a blank, the name, "=" and the escaped value in double
// quotes.
std::string xmlAttr(std::string_view name, std::string_view value);

// A number as the documents write it: "0" for zero, infinities and NaN; a
// whole number of magnitude below 1e15 as a plain integer; anything else
// with `digits` significant digits ("%.*g") and the exponent letter as "E".
std::string xmlNumber(double value, int digits);

}  // namespace brv::net
