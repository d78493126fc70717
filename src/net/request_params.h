// Parameters of control requests: canonical parameter names, URL decoding
// and the parsing of a URL query into a function call. Pure functions; any
// thread.
#pragma once

#include <functional>
#include <string>

#include "state/function_call.h"

namespace brv::net {

// The canonical spelling of a parameter name: the listed names in any
// letter case ("input" -> "Input", "xpath" -> "XPath"); any other name with
// its first ASCII letter upper-cased ("foo" -> "Foo").
std::string canonicalParam(const std::string& name);

// Decodes "%XX" escapes and "+" (a space); a "%" without two hexadecimal
// digits after it is kept as it is.
std::string urlDecode(const std::string& text);

// Calls `fn` with the decoded name and value of every name=value pair of a
// URL query, in their order; pairs without a name are skipped.
void forEachQueryPair(const std::string& query,
                      const std::function<void(std::string, std::string)>& fn);

// Adds the name=value pairs of a URL query to `call`, under their canonical
// names; a later value replaces an earlier one of the same name.
void parseQuery(const std::string& query, FunctionCall& call);

}  // namespace brv::net
