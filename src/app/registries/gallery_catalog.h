// Picture catalogues that features offer to the Add Input dialog's gallery
// pages: the title templates and the virtual sets. An unset slot offers
// nothing. Filled while modules start; GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace brv {

struct GalleryCatalog {
  struct TitleInfo {
    std::string id;        // what the created input refers to
    std::string name;      // shown under the picture
    std::string category;  // for the category filter
    std::shared_ptr<const QImage> thumbnail;  // may be null
  };
  static std::function<std::vector<TitleInfo>()>& titles();
  static std::function<std::vector<TitleInfo>()>& virtualSets();
};

}  // namespace brv
