#include "ui/cards/input_card_list.h"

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
  flow_->setSpacing(4);
  setWidget(container_);
  connect(&Store::get(), &Store::changed, this, [this] {
    rebuild();
    refresh();
  });
  rebuild();
}

void InputCardList::refresh() {
  for (InputCard* card : cards_) card->refresh();
}

void InputCardList::rebuild() {
  const ProductionState& p = Store::get().production;
  const AppSettings& s = Store::get().settings;
  std::string styleKey = s.display.inputSize + "|" + (p.ui.basic ? "B" : "A");
  std::string sig = styleKey + std::to_string(p.ui.categoryFilter) + p.ui.search;
  const std::string search = lowered(p.ui.search);
  std::vector<std::pair<std::string, std::string>> shown;  // key, card key
  for (const InputState& in : p.inputs) {
    if (p.ui.categoryFilter != 0 && in.category != p.ui.categoryFilter) continue;
    if (!search.empty() && lowered(in.title).find(search) == std::string::npos) continue;
    shown.emplace_back(in.key, cardKey(in));
    sig += "|" + shown.back().second;
  }
  if (sig == signature_) return;
  signature_ = sig;
  const bool sameStyle = styleKey == styleKey_;
  styleKey_ = styleKey;

  std::map<std::string, std::pair<InputCard*, QWidget*>> old;
  for (std::size_t i = 0; i < cards_.size(); ++i) old[cardKeys_[i]] = {cards_[i], extras_[i]};
  while (QLayoutItem* item = flow_->takeAt(0)) delete item;
  cards_.clear();
  cardKeys_.clear();
  extras_.clear();

  const int width = cardWidth(s.display.inputSize);
  for (const auto& [key, ck] : shown) {
    InputCard* card = nullptr;
    QWidget* extra = nullptr;
    const auto it = sameStyle ? old.find(ck) : old.end();
    if (it != old.end()) {
      std::tie(card, extra) = it->second;
      old.erase(it);
    } else {
      card = new InputCard(engine_, key, width, container_);
      if (const auto& hook = afterCard()) extra = hook(key, container_);
    }
    flow_->addWidget(card);
    if (extra) flow_->addWidget(extra);
    cards_.push_back(card);
    cardKeys_.push_back(ck);
    extras_.push_back(extra);
  }
  for (auto& [ck, pair] : old) {
    pair.first->hide();
    pair.first->deleteLater();
    if (pair.second) {
      pair.second->hide();
      pair.second->deleteLater();
    }
  }
  container_->updateGeometry();
}

}  // namespace brv
