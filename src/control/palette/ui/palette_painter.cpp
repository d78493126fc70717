/*
 * Paints the palette's rows from the data roles that each row carries. paint picks a helper by the
 * row's Kind, and the helpers place their parts at fixed pixel offsets from the row's corner, so a
 * height changed in sizeHint needs the offsets checked too. Nothing is kept between rows: the
 * helpers change font, pen and brush freely because paint saves and restores the painter around
 * them.
 */
#include "control/palette/ui/palette_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <set>

#include "ui/kit/icons.h"

namespace brv {

namespace {

const QColor kMuted(0x8C, 0x94, 0x9C);

QFont sized(const QFont& base, int pixels, bool bold = false) {
  QFont f = base;
  f.setPixelSize(pixels);
  if (bold) f.setWeight(QFont::Bold);
  return f;
}

// The rectangle between two inclusive corners.
QRect between(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

void paintHeader(QPainter& p, const QStyleOptionViewItem& option, const QString& text) {
  const QRect r = option.rect;
  QFont f = sized(option.font, 10, true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  p.setFont(f);
  p.setPen(kMuted);
  p.drawText(between(r.left() + 14, r.top() + 6, r.right() - 14, r.bottom()),
             Qt::AlignLeft | Qt::AlignVCenter, text.toUpper());
}

void paintMessage(QPainter& p, const QStyleOptionViewItem& option, const QString& text) {
  const QRect r = option.rect;
  p.setFont(sized(option.font, 12));
  p.setPen(kMuted);
  p.drawText(between(r.left() + 14, r.top(), r.right() - 14, r.bottom()),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

void paintItem(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) {
  const QRect r = option.rect;
  const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
  const bool selected = option.state & QStyle::State_Selected;
  const QString label = index.data(paletterole::Label).toString();
  const QString detail = index.data(paletterole::Detail).toString();
  const QString hint = index.data(paletterole::Hint).toString();
  const QString icon = index.data(paletterole::Icon).toString();
  const QColor colour = index.data(paletterole::Colour).value<QColor>();
  std::set<int> matched;
  // Indices into the label; in a set, their order and duplicates do not matter to the lookup
  // below.
  for (const QVariant& v : index.data(paletterole::Positions).toList()) matched.insert(v.toInt());

  // The selection wins over the hover colour, and its 3 px stripe comes after the fill, which
  // would cover it otherwise.
  if (selected) {
    p.fillRect(between(left, top, right, bottom), QColor(0x16, 0x39, 0x5E));
    p.fillRect(between(left, top, left + 2, bottom), QColor(0x00, 0x87, 0xFF));
  } else if (option.state & QStyle::State_MouseOver) {
    p.fillRect(between(left, top, right, bottom), QColor(0x25, 0x2B, 0x31));
  }

  // Both corners count, so the square is 22 by 22 px, and the icon is 14 by 14 once 4 px are taken
  // off each side.
  const QRect square = between(left + 12, top + 8, left + 33, top + 29);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(square, 3, 3);
  if (icon.startsWith(QLatin1Char('@'))) {
    drawIcon(p, icon.mid(1), QRectF(square.adjusted(4, 4, -4, -4)), Qt::white);
  } else {
    p.setFont(sized(option.font, icon.size() <= 2 ? 11 : 9, true));
    p.setPen(Qt::white);
    p.drawText(square, Qt::AlignCenter, icon);
  }

  int limit = right - 12;
  if (!hint.isEmpty()) {
    const QFont f = sized(option.font, 10);
    // The badge is the text width plus 12, which leaves 6 px on each side. A hint 30 px wide gives
    // x1 = right - 54 and a badge of 42 px, and the label must then end at right - 64.
    const int x1 = right - QFontMetrics(f).horizontalAdvance(hint) - 24;
    const int y1 = top + (bottom - top - 17) / 2;
    const QRect badge = between(x1, y1, right - 13, y1 + 17);
    p.setPen(QColor(0x3E, 0x48, 0x54));
    p.setBrush(selected ? QColor(0x1E, 0x4D, 0x7A) : QColor(0x1A, 0x1F, 0x24));
    p.drawRoundedRect(badge, 3, 3);
    p.setFont(f);
    p.setPen(QColor(0xAE, 0xB4, 0xBA));
    p.drawText(badge, Qt::AlignCenter, hint);
    limit = x1 - 10;
  }

  const QFont normal = sized(option.font, 13);
  const QFont bold = sized(option.font, 13, true);
  const QFontMetrics normalMetrics(normal), boldMetrics(bold);
  // Without a detail the label is centred: in a 38 px row with an ascent of 12 the baseline is top
  // + 19 + 6 - 1 = top + 24. With a detail it moves up to make room for the line that starts at
  // top + 21.
  const int baseline =
      detail.isEmpty() ? top + (bottom - top + 1) / 2 + normalMetrics.ascent() / 2 - 1 : top + 17;
  const QColor plainColour = selected ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xE6, 0xE8, 0xEA);
  int x = left + 43;
  auto drawRun = [&](const QString& run, bool isMatched) {
    // A run is measured in the font it is drawn in, since bold and normal widths differ and x must
    // end where the next run starts.
    const QFontMetrics& fm = isMatched ? boldMetrics : normalMetrics;
    QString shown = run;
    int width = fm.horizontalAdvance(shown);
    if (x + width > limit) {
      shown = fm.elidedText(run, Qt::ElideRight, std::max(0, limit - x));
      width = fm.horizontalAdvance(shown);
    }
    p.setFont(isMatched ? bold : normal);
    p.setPen(isMatched ? QColor(0x4D, 0xB2, 0xFF) : plainColour);
    p.drawText(QPoint(x, baseline), shown);
    x += width;
  };
  QString run;
  bool runMatched = false;
  // Neighbouring characters of one kind are gathered and drawn together. For "Cut 3" with
  // positions 0, 1 and 2 the runs are "Cut" in bold and " 3" in normal weight; the second is drawn
  // after the loop, because only a change of kind draws inside it.
  for (int i = 0; i < label.size() && x < limit; ++i) {
    const bool m = matched.count(i) != 0;
    if (!run.isEmpty() && m != runMatched) {
      drawRun(run, runMatched);
      run.clear();
      if (x >= limit) break;
    }
    runMatched = m;
    run += label[i];
  }
  if (!run.isEmpty() && x < limit) drawRun(run, runMatched);

  if (!detail.isEmpty()) {
    const QFont f = sized(option.font, 11);
    // Zero when a long hint leaves no room, so that no negative width reaches the rectangle or the
    // eliding.
    const int w = limit > left + 43 ? limit - (left + 43) : 0;
    p.setFont(f);
    p.setPen(kMuted);
    p.drawText(QRect(left + 43, top + 21, w, 34 - 21 + 1), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(detail, Qt::ElideRight, w));
  }
}

}  // namespace

PaletteRowPainter::~PaletteRowPainter() = default;

QSize PaletteRowPainter::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // The palette sums these heights to size its list. A row without a Kind reads as 0 and is
  // treated as a header.
  switch (index.data(paletterole::Kind).toInt()) {
    case kPaletteHeaderRow:
      return {100, 24};
    case kPaletteMessageRow:
      return {100, 44};
    default:
      return {100, 38};
  }
}

void PaletteRowPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QString label = index.data(paletterole::Label).toString();
  switch (index.data(paletterole::Kind).toInt()) {
    case kPaletteHeaderRow:
      paintHeader(*painter, option, label);
      break;
    case kPaletteMessageRow:
      paintMessage(*painter, option, label);
      break;
    default:
      paintItem(*painter, option, index);
      break;
  }
  painter->restore();
}

}  // namespace brv
