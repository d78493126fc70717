/*
 * Each function hands out its own static slot by reference; it starts empty, and calling it then
 * throws.
 */
#include "app/registries/catalog.h"

namespace brv {

std::function<std::vector<Catalog::TitleInfo>()>& Catalog::titles() {
  static std::function<std::vector<TitleInfo>()> slot;
  return slot;
}

std::function<std::vector<Catalog::TitleInfo>()>& Catalog::virtualSets() {
  static std::function<std::vector<TitleInfo>()> slot;
  return slot;
}

}  // namespace brv
