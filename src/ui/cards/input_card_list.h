// The scrolling area of the main window with one input card per shown
// input, in production order, flowing left to right and wrapping. It
// rebuilds its cards only when the shown set or the cards' build changes
// (a signature), keeps cards whose identity stayed, hands the cards of
// inputs that went to new inputs of the same build, and otherwise just
// refreshes them. Where not every row fits its height it shows whole rows
// only (the rest of its height stays blank) and scrolls from row to row, so
// no card shows with its buttons cut off; lower than a card, it shortens the
// cards' pictures so that a row still shows whole. A card takes a few milliseconds
// to make, so a rebuild makes at most kCardsMadeATurn of them and the rest
// in the next turns of the event loop, the first of the list first: a show
// of a hundred new inputs holds the GUI thread a little at a time.
#pragma once

#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

namespace brv {

class Engine;
class FlowLayout;
class InputCard;
struct StoreChange;

class InputCardList : public QScrollArea {
 public:
  static constexpr int kCardsMadeATurn = 8;

  InputCardList(Engine& engine, QWidget* parent);

  // Builds the cards the shown inputs lack (those past kCardsMadeATurn new
  // ones in a later turn) and lets go of those of inputs no longer shown.
  void rebuild();
  void refresh();
  // Refreshes the cards a change may have altered.
  void refresh(const StoreChange& change);
  // Shows whole rows from the one nearest to the scroll position.
  void showWholeRows();
  // Shortens the cards' pictures where a card is taller than the list, so
  // that one row shows whole (down to a picture a quarter of its height;
  // below that a row shows its lower part, where the buttons are). True
  // when a card changed height.
  bool fitPictures();

  // A widget a feature places after each newly built card; may be null.
  static std::function<QWidget*(const std::string& key, QWidget* parent)>& afterCard();

  const std::vector<InputCard*>& cards() const { return cards_; }
  const std::vector<QWidget*>& extras() const { return extras_; }
  const std::string& signature() const { return signature_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Engine& engine_;
  QWidget* container_;
  FlowLayout* flow_;
  std::string signature_;
  std::string styleKey_;
  std::vector<InputCard*> cards_;
  std::vector<std::string> cardKeys_;
  std::vector<QWidget*> extras_;
  bool fitting_ = false;
  bool continuing_ = false;  // a rebuild is queued for the cards still to make
  int wheelRest_ = 0;  // wheel turn not yet a whole row
};

}  // namespace brv
