// The Add Input dialog's title gallery lives in the application's picture
// catalogue, which this file alone fills.
#include <QImage>

#include "app/registries/gallery_catalog.h"
#include "titles/title_state_ops.h"
#include "titles/titles_module.h"

namespace brv::titles {

void fillTitleGallery() {
  GalleryCatalog::titles() = [] {
    std::vector<GalleryCatalog::TitleInfo> list;
    for (const TitleTemplateInfo& t : titleTemplates(320, 180))
      list.push_back({t.id, t.name, t.category, std::make_shared<const QImage>(t.thumbnail)});
    return list;
  };
}

void clearTitleGallery() { GalleryCatalog::titles() = nullptr; }

}  // namespace brv::titles
