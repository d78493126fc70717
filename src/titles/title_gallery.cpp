// The Add Input dialog's title gallery lives in the application's picture
// catalogue, which this file alone fills.
#include <QImage>

#include "app/registries/catalog.h"
#include "titles/title_state_ops.h"
#include "titles/titles_module.h"

namespace brv::titles {

void fillTitleGallery() {
  Catalog::titles() = [] {
    std::vector<Catalog::TitleInfo> list;
    for (const TitleTemplateInfo& t : titleTemplates(320, 180))
      list.push_back({t.id, t.name, t.category, std::make_shared<const QImage>(t.thumbnail)});
    return list;
  };
}

void clearTitleGallery() { Catalog::titles() = nullptr; }

}  // namespace brv::titles
