// How a deck button looks on the desktop: its colours, the label fitted to
// the space, tally borders, the light, a short flash after a press and, in
// edit mode, its number and a summary of its actions. The grid, the
// dragged ghost and the editor's preview all draw with it.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <string>

class QPainter;

namespace brv {

struct DeckButton;

// The colour a text names, or `fallback` when it names none.
QColor deckColour(const std::string& text, const QColor& fallback);

// `label` is the label as shown (placeholders resolved); `tally` 0 none,
// 1 program, 2 preview; `number` is the 1-based number edit mode shows.
void paintDeckButton(QPainter& painter, const QRectF& rect, const DeckButton& button,
                     const QString& label, int tally, bool lit, bool editMode, bool flash,
                     int number, bool dropTarget);

// The automatic label size for a text area: from min(0.17 w, 0.24 h),
// clamped to 9..30, down 1 px at a time while the wrapped text overflows,
// never below 8.
int deckFitFontSize(const QString& text, const QRectF& rect, const QRectF& textArea);

}  // namespace brv
