// Managing the deck's pages from the Button Deck window: the page menu
// (rename, rows, columns, add, duplicate, move, delete) and the "+" button.
// Every change is saved at once. GUI thread only.
#pragma once

class QWidget;

namespace brv {

// Pops the page menu for the current page up under `anchor`.
void showDeckPageMenu(QWidget* anchor);
// Appends "Page N", makes it current and saves.
void addDeckPage();

// The menu's entries, on page `p`; each does nothing when the page (or
// for a move its neighbour) no longer exists.
void setDeckPageRows(int p, int rows);
void setDeckPageCols(int p, int cols);
void duplicateDeckPage(int p);
void moveDeckPage(int p, int step);  // -1 left, +1 right
// Asks first; true when the page was deleted.
bool deleteDeckPage(int p);
void renameDeckPage(int p, QWidget* parent);

}  // namespace brv
