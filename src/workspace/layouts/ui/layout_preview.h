// Pictures of a multi-box layout: the thumbnail that serves the layout
// list's icons and the preview, and the preview widget, which fits the
// picture into a 16:9 area with the chosen background between the boxes.
#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include "workspace/layouts/layout_catalog.h"

namespace brv::workspace {

// Each box in its palette colour with its number (and label, when given).
QImage layoutThumbnail(const LayoutDef& layout, int width, int height, const QStringList& labels);
// The 16:9 area inside a widget of this size.
QRect previewArea(const QSize& size);

class PreviewBox : public QWidget {
 public:
  explicit PreviewBox(QWidget* parent = nullptr);
  ~PreviewBox() override;

  LayoutDef layout;
  QStringList labels;
  QColor background{"#202830"};

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brv::workspace
