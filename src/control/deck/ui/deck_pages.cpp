/*
 * Changes the page list of the shared Deck and sets which page is current. Edits to an existing
 * page find it by position through pageAt, change deck.data and finish with deck.save(); a
 * position out of range leaves the deck alone. The page menu fixes its position when it opens and
 * hands the chosen entry to these same functions. Other events can run while a question or menu is
 * open, so a page is looked up again afterwards instead of keeping the old pointer.
 */
#include "control/deck/ui/deck_pages.h"

#include <QInputDialog>
#include <QMenu>
#include <QWidget>
#include <utility>

#include "control/deck/deck.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// The pointer leads into the pages vector, so it holds only until a page is inserted or erased.
DeckPage* pageAt(int p) {
  Deck& deck = Deck::get();
  if (p < 0 || p >= static_cast<int>(deck.data.pages.size())) return nullptr;
  return &deck.data.pages[p];
}

// Rebuilds a page's grid at rows × cols, keeping every button that still
// has its row and column.
void regrid(DeckPage& page, int rows, int cols) {
  // Index i is row-major, so a new column count moves nearly every button. From 3 × 6 to 2 × 4,
  // old index 7 is row 1, column 1 and lands at 1 * 4 + 1 = 5, while old index 4 (column 4) is
  // dropped. Dropped buttons do not return when the grid grows again.
  const std::vector<DeckButton> old = std::move(page.buttons);
  // Keeps the division and remainder below defined for a page stored with 0 columns.
  const int oldCols = std::max(1, page.cols);
  page.buttons.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), DeckButton{});
  for (int i = 0; i < static_cast<int>(old.size()); ++i) {
    const int row = i / oldCols;
    const int col = i % oldCols;
    if (row < rows && col < cols) page.buttons[static_cast<std::size_t>(row * cols + col)] = old[i];
  }
  page.rows = rows;
  page.cols = cols;
}

}  // namespace

void addDeckPage() {
  Deck& deck = Deck::get();
  DeckPage page;
  page.name = "Page " + std::to_string(deck.data.pages.size() + 1);
  page.rows = 3;
  page.cols = 6;
  deck.data.pages.push_back(std::move(page));
  deck.data.page = static_cast<int>(deck.data.pages.size()) - 1;
  deck.save();
}

void setDeckPageRows(int p, int rows) {
  DeckPage* page = pageAt(p);
  if (!page) return;
  regrid(*page, rows, page->cols);
  Deck::get().save();
}

void setDeckPageCols(int p, int cols) {
  DeckPage* page = pageAt(p);
  if (!page) return;
  regrid(*page, page->rows, cols);
  Deck::get().save();
}

void duplicateDeckPage(int p) {
  DeckPage* page = pageAt(p);
  if (!page) return;
  // Copied before the insert, which may reallocate the vector and leave `page` dangling.
  DeckPage copy = *page;
  copy.name += " Copy";
  Deck& deck = Deck::get();
  deck.data.pages.insert(deck.data.pages.begin() + p + 1, std::move(copy));
  deck.data.page = p + 1;
  deck.save();
}

// Checking the neighbour too makes a move past either end do nothing. The moved page becomes the
// current one.
void moveDeckPage(int p, int step) {
  if (!pageAt(p) || !pageAt(p + step)) return;
  Deck& deck = Deck::get();
  std::swap(deck.data.pages[p], deck.data.pages[p + step]);
  deck.data.page = p + step;
  deck.save();
}

bool deleteDeckPage(int p) {
  const DeckPage* page = pageAt(p);
  Deck& deck = Deck::get();
  // The last page cannot be deleted, so the deck keeps at least one.
  if (!page || deck.data.pages.size() < 2) return false;
  const QString name = QString::fromStdString(page->name);
  if (!askYesNo(QStringLiteral("Delete the page \"%1\" and its buttons?").arg(name),
                QStringLiteral("Button Deck")))
    return false;
  // The deck may have changed while the question was open.
  if (!pageAt(p) || deck.data.pages.size() < 2) return false;
  deck.data.pages.erase(deck.data.pages.begin() + p);
  // The left neighbour becomes current; after deleting page 0 it is the page that slid into its
  // place.
  deck.data.page = p > 0 ? p - 1 : 0;
  deck.save();
  return true;
}

void renameDeckPage(int p, QWidget* parent) {
  const DeckPage* page = pageAt(p);
  if (!page) return;
  QInputDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Rename Page"));
  dialog.setLabelText(QStringLiteral("Page name"));
  dialog.setTextValue(QString::fromStdString(page->name));
  if (runModal(dialog) != QDialog::Accepted) return;
  const QString name = dialog.textValue().trimmed();
  // The dialog ran an event loop, so the page is fetched anew. A name of blanks only keeps the old
  // one.
  DeckPage* now = pageAt(p);
  if (name.isEmpty() || !now) return;
  now->name = name.toStdString();
  Deck::get().save();
}

void showDeckPageMenu(QWidget* anchor) {
  Deck& deck = Deck::get();
  const int p = deck.data.page;
  const DeckPage& page = deck.page(p);
  const int count = static_cast<int>(deck.data.pages.size());
  QMenu menu(anchor);
  QAction* rename = menu.addAction(QStringLiteral("Rename Page…"));
  QMenu* rowsMenu = menu.addMenu(QStringLiteral("Rows"));
  // Pairs each entry with its number, so the chosen action can be matched by pointer after the
  // menu closes.
  std::vector<std::pair<QAction*, int>> rowEntries, colEntries;
  for (int n = 1; n <= 8; ++n) {
    QAction* a = rowsMenu->addAction(QString::number(n));
    a->setCheckable(true);
    a->setChecked(n == page.rows);
    rowEntries.emplace_back(a, n);
  }
  QMenu* colsMenu = menu.addMenu(QStringLiteral("Columns"));
  for (int n = 1; n <= 12; ++n) {
    QAction* a = colsMenu->addAction(QString::number(n));
    a->setCheckable(true);
    a->setChecked(n == page.cols);
    colEntries.emplace_back(a, n);
  }
  menu.addSeparator();
  QAction* add = menu.addAction(QStringLiteral("Add Page"));
  QAction* duplicate = menu.addAction(QStringLiteral("Duplicate Page"));
  QAction* left = menu.addAction(QStringLiteral("Move Left"));
  // Left and Right are enabled just when moveDeckPage would find a neighbour.
  left->setEnabled(p > 0);
  QAction* right = menu.addAction(QStringLiteral("Move Right"));
  right->setEnabled(p + 1 < count);
  menu.addSeparator();
  QAction* remove = menu.addAction(QStringLiteral("Delete Page"));
  remove->setEnabled(count > 1);

  const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint();
  QAction* chosen = runMenu(menu, at);
  if (!chosen) return;
  if (chosen == rename) return renameDeckPage(p, anchor);
  for (const auto& [a, n] : rowEntries)
    if (chosen == a) return setDeckPageRows(p, n);
  for (const auto& [a, n] : colEntries)
    if (chosen == a) return setDeckPageCols(p, n);
  if (chosen == add) return addDeckPage();
  if (chosen == duplicate) return duplicateDeckPage(p);
  if (chosen == left) return moveDeckPage(p, -1);
  if (chosen == right) return moveDeckPage(p, 1);
  if (chosen == remove) deleteDeckPage(p);
}

}  // namespace brv
