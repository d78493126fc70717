// The built-in function names, in their catalog groups, and the fixed help
// texts of some of them. This is the one place where the names are listed;
// the catalog, the API's function list, the pickers and scripts read them
// through the function catalog.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace brv {

struct FunctionGroup {
  std::string category;
  std::vector<std::string> names;
};

// The sixteen built-in groups in catalog order, each with its names in
// display order. Built anew on every call; the catalog calls it once.
std::vector<FunctionGroup> builtinFunctionGroups();

// The fixed descriptions of built-in functions, by exact name. The composed
// descriptions of the overlay and delay families are not in this table.
const std::map<std::string, std::string>& builtinFunctionDescriptions();

}  // namespace brv
