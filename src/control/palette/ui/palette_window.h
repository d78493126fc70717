// The command palette: a frameless window over the main window with a
// search field, the result list and an error bar. At most one exists; it
// builds its items when it opens and is deleted when it closes. GUI thread
// only.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace brv {

// Opens the palette (or keeps the visible one) and, when `query` is not
// empty, puts it into the search field.
void openCommandPalette(const QString& query);

// The palette's geometry for its height under a reference rectangle (the
// main window's frame, else the screen's available area).
QRect palettePlacement(const QRect& reference, int height);
// Sizes and places the palette under the main window or on the screen.
void placePalette(QWidget* palette);

// The palette window while it exists, or null.
QWidget* commandPalette();
// The palette exists and is visible.
bool commandPaletteOpen();

// For the test functions and the harness: the search text and the current
// item's label ("cut 3 | Cut"), the error bar's text ("(none)"), each
// "(closed)" while no palette is open.
QString paletteQueryAnswer();
QString paletteErrorAnswer();
// Sets the search field's text (and the focus) of the existing palette.
void setPaletteText(const QString& text);
// Hands a key press to the palette as if typed into its search field;
// false when no palette is open.
bool sendPaletteKey(int key);

}  // namespace brv
