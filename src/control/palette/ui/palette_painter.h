// How the palette's result list paints its rows: group headers, the message
// row and item rows with an icon square, the label with its matched
// characters in bold, a second line and a badge. The rows carry their data
// under the roles below.
#pragma once

#include <QStyledItemDelegate>

namespace brv {

namespace paletterole {
inline constexpr int Kind = Qt::UserRole + 1;  // 0 header, 1 item, 2 message
inline constexpr int Label = Qt::UserRole + 2;
inline constexpr int Detail = Qt::UserRole + 3;
inline constexpr int Hint = Qt::UserRole + 4;
inline constexpr int Positions = Qt::UserRole + 5;  // QList<int>
inline constexpr int Icon = Qt::UserRole + 6;
inline constexpr int Colour = Qt::UserRole + 7;
inline constexpr int Index = Qt::UserRole + 8;  // place in the results
}  // namespace paletterole

inline constexpr int kPaletteHeaderRow = 0;
inline constexpr int kPaletteItemRow = 1;
inline constexpr int kPaletteMessageRow = 2;

class PaletteRowPainter : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  ~PaletteRowPainter() override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace brv
