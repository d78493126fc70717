// The panel beside a Mix input's card: its own Preview and Output
// choosers, Cut, and its transition with the transition menu.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/cards/input_card.h"
#include "ui/cards/mix_chooser.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/theme.h"
#include "ui/transitions/transition_menus.h"

namespace brv {

namespace {

// Gives the input key stored with a chooser's entry. An entry without data, or an index of -1,
// gives nullopt, meaning no input chosen.
std::optional<std::string> keyOf(const QComboBox* chooser, int index) {
  const QString data = chooser->itemData(index).toString();
  if (data.isEmpty()) return std::nullopt;
  return data.toStdString();
}

}  // namespace

// Creates the panel's widgets once; their contents come later from refreshMixPanel(), which finds
// them by object name. Renaming "mixPreview", "mixActive" or "mixTrans" here alone would silently
// stop their updates.
void InputCard::buildMixPanel() {
  mixPanel = new QWidget(this);
  mixPanel->setFixedWidth(125);
  auto* box = new QVBoxLayout(mixPanel);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(2);
  const auto caption = [&](const QString& text, const QColor& colour) {
    auto* l = new QLabel(text, mixPanel);
    l->setStyleSheet(QString("background:%1;color:#fff;padding:1px 4px;").arg(colour.name()));
    box->addWidget(l);
  };
  // The handlers below capture this copy of the key and the switcher, not the card's members, so
  // they do not read the card when they run.
  const std::string key = key_;
  Switcher& switcher = engine_.switcher();
  caption("Preview", theme::preview);
  auto* preview = new QComboBox(mixPanel);
  preview->setObjectName("mixPreview");
  box->addWidget(preview);
  // `activated` fires on a user's choice and not when the entries or the current index are set by
  // code, so refreshing the chooser does not switch anything. `currentIndexChanged` would.
  connect(preview, &QComboBox::activated, this, [&switcher, key, preview](int index) {
    switcher.previewInput(keyOf(preview, index), key);
  });
  caption("Output", theme::output);
  auto* active = new QComboBox(mixPanel);
  active->setObjectName("mixActive");
  box->addWidget(active);
  connect(active, &QComboBox::activated, this,
          [&switcher, key, active](int index) { switcher.cut(key, keyOf(active, index)); });
  auto* cut = new Btn("Cut", QString(), mixPanel);
  // Passes no target input, unlike the Output chooser above, which names the one to cut to.
  connect(cut, &QPushButton::clicked, this, [&switcher, key] { switcher.cut(key, std::nullopt); });
  box->addWidget(cut);
  auto* fade = new SplitBtn("Fade", QString(), mixPanel);
  fade->setObjectName("mixTrans");
  connect(fade, &SplitBtn::clicked, this, [&switcher, key] {
    // Transition and duration are read at the click, so a change made through the menu counts at
    // once without rebuilding the panel. Nothing happens if the input or its mix is gone.
    const InputState* in = std::as_const(Store::get()).input(key);
    if (in && in->mix)
      switcher.transition(key, in->mix->transition, in->mix->duration, std::nullopt);
  });
  connect(fade, &SplitBtn::menuRequested, this, [key](QPoint at) {
    const InputState* in = std::as_const(Store::get()).input(key);
    if (!in || !in->mix) return;
    // Shared by both menu callbacks: it looks the input up by key at the time of the change and
    // skips one that no longer has a mix. `fn` is copied into the update so that it does not refer
    // to a temporary.
    const auto change = [key](const std::function<void(MixState&)>& fn) {
      Store::get().updateInput(
          key,
          [fn](InputState& i) {
            if (i.mix) fn(*i.mix);
          },
          true);
    };
    // The pointer owns the menu and deletes it after runMenu() returns. The start values are those
    // of this moment; picks are written through `change`.
    std::unique_ptr<QMenu> menu(transitionMenu(
        in->mix->transition, in->mix->duration,
        [change](const std::string& e) { change([e](MixState& m) { m.transition = e; }); },
        [change](double d) { change([d](MixState& m) { m.duration = d; }); }, true));
    runMenu(*menu, at);
  });
  box->addWidget(fade);
  box->addStretch(1);
}

// Brings the panel in line with the store. It needs buildMixPanel() to have run, since mixPanel is
// used without a test; an input without a mix returns before that.
void InputCard::refreshMixPanel() {
  const InputState* in = std::as_const(Store::get()).input(key_);
  if (!in || !in->mix) return;
  // isVisibleTo() tells whether the panel would show along with its card. Plain isVisible() is
  // false whenever the card itself is hidden, which would look like a difference each time.
  if (mixPanel->isVisibleTo(this) != in->mix->controls) mixPanel->setVisible(in->mix->controls);
  const ProductionState& p = Store::get().production;
  if (auto* c = mixPanel->findChild<QComboBox*>("mixPreview"))
    fillMixChooser(*c, p, key_, in->mix->preview);
  if (auto* c = mixPanel->findChild<QComboBox*>("mixActive"))
    fillMixChooser(*c, p, key_, in->mix->active);
  // The button's caption is the transition's name, replacing the "Fade" it was built with.
  if (auto* fade = mixPanel->findChild<SplitBtn*>("mixTrans"))
    fade->main->setText(QString::fromStdString(in->mix->transition));
}

}  // namespace brv
