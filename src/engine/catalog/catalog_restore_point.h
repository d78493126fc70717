// Puts the function catalog back as it was: for tests that register
// functions of their own and must leave none behind for the next test in
// the same process.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"

namespace brv {

// Keeps the catalog as it is when made (its entries with their handlers,
// the categories and the clashes of names) and restores it when it goes. GUI thread.
class FunctionCatalogRestorePoint {
 public:
  FunctionCatalogRestorePoint();
  ~FunctionCatalogRestorePoint();
  FunctionCatalogRestorePoint(const FunctionCatalogRestorePoint&) = delete;
  FunctionCatalogRestorePoint& operator=(const FunctionCatalogRestorePoint&) = delete;

 private:
  std::vector<FunctionDef> entries_;
  std::vector<std::string> categories_;
  std::vector<FunctionNameClash> clashes_;
};

}  // namespace brv
