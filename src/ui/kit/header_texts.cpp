#include "ui/kit/header_texts.h"

#include <QHeaderView>

namespace brv {

void widenForHeaderTexts(QHeaderView& header) {
  // The style sheet's font and padding count only once the header is
  // polished.
  header.ensurePolished();
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section) ||
        header.sectionResizeMode(section) == QHeaderView::Stretch)
      continue;
    const int needed = header.sectionSizeHint(section);
    if (needed > header.sectionSize(section)) header.resizeSection(section, needed);
  }
}

}  // namespace brv
