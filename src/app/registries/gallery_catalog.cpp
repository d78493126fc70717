/*
 * Keeps each gallery callback in a function-local static handed out by reference: assigning to the
 * result fills the slot, and the slot exists from its first use on.
 */
#include "app/registries/gallery_catalog.h"

namespace brv {

std::function<std::vector<GalleryCatalog::TitleInfo>()>& GalleryCatalog::titles() {
  static std::function<std::vector<TitleInfo>()> slot;
  return slot;
}

std::function<std::vector<GalleryCatalog::TitleInfo>()>& GalleryCatalog::virtualSets() {
  static std::function<std::vector<TitleInfo>()> slot;
  return slot;
}

}  // namespace brv
