/*
 * Connects the buttons and the T-bar of the monitors panel to the switcher, and shows the T-bar
 * position the engine is at. The click handlers read the production from the store when they run,
 * so one wiring serves whatever the slots and the preview become later. They hold a reference to
 * the switcher, which must outlive the panel. A drag travels from the bar to the switcher through
 * moved, while showTbarPosition brings the value back without emitting that signal, so the two
 * directions do not feed each other.
 */
#include "ui/transitions/transition_controls.h"

#include <QEvent>
#include <QMenu>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/cards/card_support.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/monitors/monitors_panel.h"
#include "ui/transitions/tbar.h"
#include "ui/transitions/transition_menus.h"

namespace brv {

namespace {

// Tells the switcher of every new press on the T-bar before the bar handles
// it, so a drag that starts after a pull to the end can start the next
// transition wherever the pointer takes hold of the handle.
class TbarGrabWatcher : public QObject {
 public:
  TbarGrabWatcher(Switcher& switcher, QObject* parent) : QObject(parent), switcher_(switcher) {}

 protected:
  // An event filter runs before the bar's own press handler, which emits moved at once;
  // tbarGrabbed therefore reaches the switcher ahead of the drag's first setTbar. The press is
  // passed on, not swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) switcher_.tbarGrabbed(kMainMix);
    return QObject::eventFilter(watched, event);
  }

 private:
  Switcher& switcher_;
};

}  // namespace

void wireTransitionControls(Engine& engine, MonitorsPanel& panel) {
  Switcher& switcher = engine.switcher();
  QObject::connect(panel.quickPlayButton, &QPushButton::clicked, &panel, [&switcher] {
    if (const auto& preview = Store::get().production.preview) switcher.quickPlay(*preview);
  });
  QObject::connect(panel.cutButton, &QPushButton::clicked, &panel,
                   [&switcher] { switcher.cut(kMainMix, std::nullopt); });
  for (int i = 0; i < int(panel.transitionButtons.size()); ++i) {
    SplitBtn* b = panel.transitionButtons[std::size_t(i)];
    QObject::connect(b, &SplitBtn::clicked, &panel, [&switcher, i] {
      const auto& slots = Store::get().production.transitions;
      // The store may hold fewer slots than the panel has buttons; a button without a slot does
      // nothing.
      if (i >= int(slots.size())) return;
      const TransitionSlot slot = slots[std::size_t(i)];
      switcher.transition(kMainMix, slot.effect, slot.duration, std::nullopt);
    });
    QObject::connect(b, &SplitBtn::menuRequested, &panel, [i](QPoint at) {
      const auto& slots = Store::get().production.transitions;
      if (i >= int(slots.size())) return;
      // Captures the index and tests it again inside the update, because the slots may have
      // changed while the menu was open.
      const auto change = [i](const std::function<void(TransitionSlot&)>& fn) {
        Store::get().update([i, fn](ProductionState& p) {
          if (i < int(p.transitions.size())) fn(p.transitions[std::size_t(i)]);
        }, true);
      };
      // The menu comes without a parent, so the unique_ptr deletes it when this handler ends.
      std::unique_ptr<QMenu> menu(transitionMenu(
          slots[std::size_t(i)].effect, slots[std::size_t(i)].duration,
          [change](const std::string& e) { change([e](TransitionSlot& s) { s.effect = e; }); },
          [change](double d) { change([d](TransitionSlot& s) { s.duration = d; }); }, true));
      runMenu(*menu, at);
    });
  }
  QObject::connect(panel.ftbButton, &QPushButton::clicked, &panel,
                   [&switcher] { switcher.fadeToBlack(); });
  for (int i = 0; i < int(panel.overlayButtons.size()); ++i)
    QObject::connect(panel.overlayButtons[std::size_t(i)], &QPushButton::clicked, &panel,
                     [&switcher, i] { switcher.overlays().last(i); });
  // The bar is the watcher's parent and deletes it.
  panel.tbar->installEventFilter(new TbarGrabWatcher(switcher, panel.tbar));
  QObject::connect(panel.tbar, &TBar::moved, &panel,
                   [&switcher](double v) { switcher.setTbar(kMainMix, v); });
}

void showTbarPosition(const Engine& engine, TBar& tbar) {
  const auto status = runTimeStatus(engine);
  const ProductionState& p = Store::get().production;
  // The production's flag says whether one runs; the progress comes from
  // the status the frame loop published.
  const double value = p.transitionActive ? status->transitionProgress : p.tbar;
  if (tbar.value != value) {
    tbar.value = value;
    tbar.update();
  }
}

}  // namespace brv
