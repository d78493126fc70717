// The scrolling area of the main window with one input card per shown
// input, in production order, flowing left to right and wrapping. It
// rebuilds its cards only when the shown set or the cards' build changes
// (a signature), keeps cards whose identity stayed, and otherwise just
// refreshes them.
#pragma once

#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

namespace brv {

class Engine;
class FlowLayout;
class InputCard;

class InputCardList : public QScrollArea {
 public:
  InputCardList(Engine& engine, QWidget* parent);

  void rebuild();
  void refresh();

  // A widget a feature places after each newly built card; may be null.
  static std::function<QWidget*(const std::string& key, QWidget* parent)>& afterCard();

  const std::vector<InputCard*>& cards() const { return cards_; }
  const std::vector<QWidget*>& extras() const { return extras_; }
  const std::string& signature() const { return signature_; }

 private:
  Engine& engine_;
  QWidget* container_;
  FlowLayout* flow_;
  std::string signature_;
  std::string styleKey_;
  std::vector<InputCard*> cards_;
  std::vector<std::string> cardKeys_;
  std::vector<QWidget*> extras_;
};

}  // namespace brv
