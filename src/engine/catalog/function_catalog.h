// The function catalog: every named function an operator can call, bind to
// a shortcut or put in a macro, with its canonical name, its category and a
// line of help. It starts with the built-in names and grows while module
// initialisers register their own functions; afterwards it is read-only.
//
// Names are matched without regard to ASCII letter case: the catalog maps
// each name's lower-case form to the spelling its definer used.
#pragma once

#include <string>
#include <vector>

#include "state/vocab/table.h"

namespace brv {

struct FunctionDef {
  std::string name;         // canonical spelling ("SetVolume")
  std::string category;     // picker category ("Audio"); empty = the registration's
  std::string description;  // one line of help; may be empty
};

namespace vocab {
const std::vector<std::string>& functionCategories();
}  // namespace vocab

// The category names the function pickers offer: "All" (every function),
// then the sixteen built-in categories, then those added by registration.
inline constexpr Table<std::string> FUNCTION_CATEGORIES{&vocab::functionCategories};

// The catalog: the built-in entries in their group order, then registered
// entries in registration order.
const std::vector<FunctionDef>& functions();

// Adds a module's functions. `category` joins FUNCTION_CATEGORIES when it is
// new (also for an empty list); a definition without a category takes it. A
// name already in the catalog in any letter case is skipped: the first
// registration wins and built-in names cannot be taken over.
void registerFunctions(const std::string& category, const std::vector<FunctionDef>& definitions);

// The catalog's spelling of `name` given in any letter case; `name` itself
// when the catalog does not list it.
std::string canonicalFunction(const std::string& name);

// The help text of a built-in function (exact spelling), composed for the
// overlay and delay families; empty when there is none. Registered
// functions keep their text in their catalog entry.
std::string describeFunction(const std::string& name);

// "All": the twenty transition effects in their fixed order, then every
// other name sorted case-insensitively. Any other category: its entries in
// catalog order. Unknown categories give an empty list.
std::vector<std::string> functionsInCategory(const std::string& category);

// True for the transition effects and the other switching functions that
// accept the "Mix" parameter.
bool functionTakesMix(const std::string& name);

}  // namespace brv
