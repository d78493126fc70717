#pragma once
// Small builders for the long lists of names the catalog and the control
// vocabulary spell out: plain names and numbered families.
#include <initializer_list>
#include <string>
#include <vector>

namespace brv::namelists {

using Names = std::vector<std::string>;

inline void add(Names& out, std::initializer_list<const char*> names) {
  for (const char* n : names) out.emplace_back(n);
}

// prefix + N + suffix for N = first .. last.
inline void numbered(Names& out, const std::string& prefix, int first, int last,
                     const std::string& suffix = {}) {
  for (int n = first; n <= last; ++n) out.push_back(prefix + std::to_string(n) + suffix);
}

}  // namespace brv::namelists
