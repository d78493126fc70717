#include "ui/cards/input_card_list.h"

#include <QEvent>
#include <QLayoutItem>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "app/store.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/input_card.h"
#include "ui/kit/flow_layout.h"

namespace brv {

namespace {

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

std::function<QWidget*(const std::string&, QWidget*)>& InputCardList::afterCard() {
  static std::function<QWidget*(const std::string&, QWidget*)> hook;
  return hook;
}

InputCardList::InputCardList(Engine& engine, QWidget* parent)
    : QScrollArea(parent), engine_(engine) {
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  container_ = new QWidget;
  // The flow places from the container's contents rectangle, so the border
  // is the container's own margin.
  container_->setContentsMargins(4, 4, 4, 4);
  flow_ = new FlowLayout(container_);
  // The placement ignores the layout's own margins; so must the height the
  // scroll area asks of it, or the list is made taller than its rows.
  flow_->setContentsMargins(0, 0, 0, 0);
  flow_->setSpacing(4);
  setWidget(container_);
  // The cards' placement changes with the width, with the cards and with
  // a card's own height (its PTZ panel): each time whole rows are worked
  // out again, and on every scroll.
  container_->installEventFilter(this);
  viewport()->installEventFilter(this);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showWholeRows(); });
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    rebuild();
    refresh(change);
  });
  rebuild();
}

namespace {

// The rows of cards as the flow placed them: tops in the list's content,
// heights (a card's extra widget counts in its row).
void cardRows(const FlowLayout& flow, std::vector<int>& tops, std::vector<int>& heights) {
  for (int i = 0; i < flow.count(); ++i) {
    const QLayoutItem* item = flow.itemAt(i);
    if (item->isEmpty()) continue;
    const QRect at = item->geometry();
    if (tops.empty() || at.top() > tops.back()) {
      tops.push_back(at.top());
      heights.push_back(at.height());
    } else {
      heights.back() = std::max(heights.back(), at.height());
    }
  }
}

}  // namespace

bool InputCardList::fitPictures() {
  // The height each card would have with its whole picture, against the
  // list's room for one row.
  const QMargins border = container_->contentsMargins();
  const int room = contentsRect().height() - border.top() - border.bottom();
  int tallest = 0;
  for (const InputCard* card : cards_) tallest = std::max(tallest, card->wholeHeight());
  const int wanted = std::max(0, tallest - room);
  bool changed = false;
  for (InputCard* card : cards_) {
    const int before = card->pictureShortening();
    changed = card->shortenPicture(wanted) != before || changed;
  }
  return changed;
}

void InputCardList::showWholeRows() {
  if (fitting_) return;
  fitting_ = true;
  // A list lower than its cards shortens their pictures first: the flow
  // places them again and asks for this once more.
  if (fitPictures()) {
    fitting_ = false;
    return;
  }
  std::vector<int> tops, heights;
  cardRows(*flow_, tops, heights);
  const int available = contentsRect().height();
  const WholeRowView view = wholeRowView(tops, heights, container_->contentsMargins().bottom(),
                                         available, verticalScrollBar()->value());
  setViewportMargins(0, 0, 0, available - view.height);
  if (heights.size() > 1) verticalScrollBar()->setSingleStep(tops[1] - tops[0]);
  verticalScrollBar()->setValue(view.scroll);
  fitting_ = false;
}

bool InputCardList::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == container_ && (type == QEvent::LayoutRequest || type == QEvent::Resize)) ||
      (watched == viewport() && type == QEvent::Resize))
    showWholeRows();
  return QScrollArea::eventFilter(watched, event);
}

void InputCardList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  showWholeRows();
}

// The wheel moves a row for every notch (120 eighths of a degree).
void InputCardList::wheelEvent(QWheelEvent* event) {
  std::vector<int> tops, heights;
  cardRows(*flow_, tops, heights);
  if (tops.size() < 2 || verticalScrollBar()->maximum() == 0) {
    QScrollArea::wheelEvent(event);
    return;
  }
  wheelRest_ += event->angleDelta().y();
  const int notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  event->accept();
  if (notches == 0) return;
  const std::vector<int> scrolls =
      rowScrolls(tops, heights, container_->contentsMargins().top(), contentsRect().height());
  const int value = verticalScrollBar()->value();
  int row = 0;
  for (int i = 1; i < int(scrolls.size()); ++i)
    if (std::abs(scrolls[std::size_t(i)] - value) < std::abs(scrolls[std::size_t(row)] - value))
      row = i;
  row = std::clamp(row - notches, 0, int(scrolls.size()) - 1);
  verticalScrollBar()->setValue(scrolls[std::size_t(row)]);
}

void InputCardList::refresh() {
  for (InputCard* card : cards_) card->refresh();
}

void InputCardList::refresh(const StoreChange& change) {
  // A change of some inputs' own fields (a volume, a title) and nothing
  // else is shown by their cards only, and by the Mix cards, whose
  // choosers list every input: controllers make such changes many times a
  // frame, and the other cards are left alone. Anything else (the tally,
  // the overlays, the frame loop's values, the settings) may change every
  // card.
  if (change.sections != StoreChange::Inputs || change.allInputs) {
    refresh();
    return;
  }
  for (InputCard* card : cards_)
    if (card->mixPanel || change.touchesInput(card->key())) card->refresh();
}

void InputCardList::rebuild() {
  const ProductionState& p = Store::get().production;
  const AppSettings& s = Store::get().settings;
  std::string styleKey = s.display.inputSize + "|" + (p.ui.basic ? "B" : "A");
  std::string sig = styleKey + std::to_string(p.ui.categoryFilter) + p.ui.search;
  const std::string search = lowered(p.ui.search);
  struct Shown {
    const InputState* input;
    std::string cardKey;
  };
  std::vector<Shown> shown;
  for (const InputState& in : std::as_const(p.inputs)) {
    if (p.ui.categoryFilter != 0 && in.category != p.ui.categoryFilter) continue;
    if (!search.empty() && lowered(in.title).find(search) == std::string::npos) continue;
    shown.push_back({&in, cardKey(in)});
    sig += "|" + shown.back().cardKey;
  }
  if (sig == signature_) return;
  signature_ = sig;
  const bool sameStyle = styleKey == styleKey_;
  styleKey_ = styleKey;

  using Built = std::pair<InputCard*, QWidget*>;  // a card and its extra widget
  std::map<std::string, Built> old;
  for (std::size_t i = 0; i < cards_.size(); ++i) old[cardKeys_[i]] = {cards_[i], extras_[i]};
  while (QLayoutItem* item = flow_->takeAt(0)) delete item;
  cards_.clear();
  cardKeys_.clear();
  extras_.clear();
  const auto drop = [](const Built& built) {
    built.first->hide();
    built.first->deleteLater();
    if (built.second) {
      built.second->hide();
      built.second->deleteLater();
    }
  };

  // The cards that stay for their own input, then those whose input went:
  // each of these is handed to a new input its build shows before a card is
  // made, so a show opened over another of as many inputs of the same kinds
  // builds no card at all.
  std::vector<Built> kept(shown.size(), Built{nullptr, nullptr});
  if (sameStyle)
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (const auto it = old.find(shown[i].cardKey); it != old.end()) {
        kept[i] = it->second;
        old.erase(it);
      }
  std::vector<Built> spare;
  for (const auto& [ck, built] : old) {
    if (sameStyle)
      spare.push_back(built);
    else
      drop(built);
  }

  const int width = cardWidth(s.display.inputSize);
  const auto& hook = afterCard();
  int made = 0;
  bool unmade = false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::string& key = shown[i].input->key;
    InputCard* card = kept[i].first;
    QWidget* extra = kept[i].second;
    if (!card)
      for (Built& spareCard : spare)
        if (spareCard.first && spareCard.first->canShow(*shown[i].input)) {
          card = spareCard.first;
          card->rebind(key);
          // The extra widget stood for the input that went.
          if (spareCard.second) {
            spareCard.second->hide();
            spareCard.second->deleteLater();
          }
          if (hook) extra = hook(key, container_);
          spareCard = {nullptr, nullptr};
          break;
        }
    if (!card && made == kCardsMadeATurn) {
      unmade = true;
      continue;
    }
    if (!card) {
      card = new InputCard(engine_, key, width, container_);
      ++made;
      if (hook) extra = hook(key, container_);
    }
    flow_->addWidget(card);
    if (extra) flow_->addWidget(extra);
    cards_.push_back(card);
    cardKeys_.push_back(shown[i].cardKey);
    extras_.push_back(extra);
  }
  for (const Built& spareCard : spare)
    if (spareCard.first) drop(spareCard);
  container_->updateGeometry();
  if (unmade) {
    // The next turn builds on: what is built stays, by its card key.
    signature_.clear();
    if (!continuing_) {
      continuing_ = true;
      QTimer::singleShot(0, this, [this] {
        continuing_ = false;
        rebuild();
      });
    }
  }
}

}  // namespace brv
