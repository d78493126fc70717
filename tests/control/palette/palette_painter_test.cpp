/*
 * Paints single palette rows into an off-screen image and compares chosen pixels with fixed
 * colours, after checking the height reported for three row kinds. The data reaches the painter
 * through the roles set on one item, and paintedRow renders that item with a fresh model, image
 * and painter per call. The selected, hovered and plain pictures therefore differ only in the
 * state flag.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "control/palette/ui/palette_painter.h"

namespace brv {
namespace {

QImage paintedRow(const QStandardItem& row, QStyle::State state, int height) {
  QStandardItemModel model;
  // The model deletes the rows it owns, so it gets a clone and the caller's stack item can be
  // painted again.
  model.appendRow(row.clone());
  QImage image(400, height, QImage::Format_ARGB32);
  // A new QImage has undefined content; the black fill is what the plain row check later reads
  // back.
  image.fill(Qt::black);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 400, height);
  option.state = state;
  PaletteRowPainter rows;
  rows.paint(&painter, option, model.index(0, 0));
  // The painter has to let go of the image before the image is handed out.
  painter.end();
  return image;
}

TEST(PaletteRowPainter, RowSizesAndASelectedItemsBarBadgeAndIcon) {
  QStandardItemModel model;
  PaletteRowPainter rows;
  for (const auto& [kind, height] : {std::pair{kPaletteHeaderRow, 24}, {kPaletteItemRow, 38}, {kPaletteMessageRow, 44}}) {
    auto* item = new QStandardItem;
    item->setData(kind, paletterole::Kind);
    model.appendRow(item);
    EXPECT_EQ(rows.sizeHint(QStyleOptionViewItem(), model.index(model.rowCount() - 1, 0)).height(), height);
  }

  QStandardItem item;
  item.setData(kPaletteItemRow, paletterole::Kind);
  item.setData(QString("A label long enough to be cut before the badge at the right end of the row"),
               paletterole::Label);
  item.setData(QString("Run"), paletterole::Hint);
  item.setData(QString("@gear"), paletterole::Icon);
  item.setData(QColor("#0A4F8F"), paletterole::Colour);
  item.setData(QVariantList{0, 1}, paletterole::Positions);
  const QImage selected = paintedRow(item, QStyle::State_Selected, 38);
  EXPECT_EQ(selected.pixelColor(1, 19), QColor("#0087FF"));   // the bar
  EXPECT_EQ(selected.pixelColor(200, 2), QColor("#16395E"));  // the row
  EXPECT_EQ(selected.pixelColor(14, 10), QColor("#0A4F8F"));  // the icon square
  EXPECT_EQ(selected.pixelColor(400 - 16, 12), QColor("#1E4D7A"));  // inside the badge
  const QImage hovered = paintedRow(item, QStyle::State_MouseOver, 38);
  EXPECT_EQ(hovered.pixelColor(1, 19), QColor("#252B31"));
  EXPECT_EQ(hovered.pixelColor(400 - 16, 12), QColor("#1A1F24"));
  const QImage plain = paintedRow(item, QStyle::State_None, 38);
  EXPECT_EQ(plain.pixelColor(200, 2), QColor(Qt::black));  // nothing behind a plain row
}

}  // namespace
}  // namespace brv
