/*
 * Builds the menus for transition effects, output sources and inputs, with checkable rows that
 * hand a string value to the caller's callback. The transition menu also holds a text field for
 * the duration and a switch that writes mergeOnTop straight to the store. A typed duration passes
 * through parseDuration: an accepted one is kept as a property of the field and reported, and a
 * refused one is replaced by the kept one with a message. The field's signals and the
 * DurationReturn filter work together here, the filter stopping Return on a bad text before the
 * field can close the menu.
 */
#include "ui/transitions/transition_menus.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>
#include <climits>

#include "app/store.h"
#include "state/vocab/picture_tables.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

QAction* addChoice(QMenu* menu, const QString& text, const std::string& value,
                   const std::string& current, std::function<void(const std::string&)> pick) {
  QAction* a = menu->addAction(text);
  a->setCheckable(true);
  a->setChecked(value == current);
  // An empty callback is allowed; the row is then shown but does nothing.
  QObject::connect(a, &QAction::triggered, menu, [pick = std::move(pick), value] {
    if (pick) pick(value);
  });
  return a;
}

// The duration the menu's field last took (the one it opened with at
// first), which a refused text gives way to.
constexpr const char* kHeldDuration = "brvHeldDuration";

// Puts the duration the field holds back into it, selected so that typing
// replaces it, and says beside it why the typed text was refused.
void refuseDuration(QLineEdit* field) {
  // Signals are held back so that putting the old text back does not look like an edit to
  // listeners. The earlier blocking state is restored, not simply switched off.
  const bool blocked = field->blockSignals(true);
  field->setText(field->property(kHeldDuration).toString());
  field->selectAll();
  field->blockSignals(blocked);
  showFieldToast(
      QStringLiteral("Invalid duration: type whole milliseconds from 0 to %1").arg(INT_MAX), 2500,
      field);
}

// Return in the duration field closes the menu only on a value it takes: on
// a refused one the menu stays open, the field shows the duration it holds
// and the reason is shown.
class DurationReturn : public QObject {
 public:
  using QObject::QObject;

  // The returnPressed handler closes the menu without looking at the text, so a bad text has to be
  // caught here. Returning true keeps the key from the field; all other events take the normal
  // path.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* field = qobject_cast<QLineEdit*>(watched);
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && field &&
          !parseDuration(field->text())) {
        refuseDuration(field);
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// "250" gives 250. An empty text, "2.5" and "-1" give nothing, and so does "3000000000", which
// fits the 64-bit integer but exceeds INT_MAX.
std::optional<double> parseDuration(const QString& text) {
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok, 10);
  if (!ok || n < 0 || n > INT_MAX) return std::nullopt;
  return double(n);
}

QMenu* transitionMenu(const std::string& current, double duration,
                      std::function<void(const std::string&)> onEffect,
                      std::function<void(double)> onDuration, bool withStingers) {
  auto* menu = new QMenu;
  menu->setToolTipsVisible(true);
  for (const std::string& name : kTransitionEffects.list())
    if (name != "Cut") addChoice(menu, QString::fromStdString(name), name, current, onEffect);
  if (withStingers)
    for (int i = 1; i <= 8; ++i)
      addChoice(menu, QString("Stinger %1").arg(i), "Stinger" + std::to_string(i), current,
                onEffect);
  menu->addSeparator();
  QAction* merge = menu->addAction("Merge: inputs that stay over the ones that go");
  merge->setCheckable(true);
  merge->setChecked(Store::get().production.mergeOnTop);
  merge->setToolTip(
      "On: a box that leaves never covers one that stays. Off: each box keeps its layer while "
      "it fades, as in zAro (zAro presets open with it off)");
  // Connected after setChecked, so that showing the stored state does not write it back to the
  // store.
  QObject::connect(merge, &QAction::toggled, menu, [](bool on) {
    Store::get().update([on](ProductionState& p) { p.mergeOnTop = on; }, true);
  });
  menu->addSeparator();
  QAction* caption = menu->addAction("Duration Milliseconds");
  caption->setEnabled(false);
  QFont bold = caption->font();
  bold.setWeight(QFont::Bold);
  caption->setFont(bold);
  auto* holder = new QWidget(menu);
  auto* box = new QHBoxLayout(holder);
  box->setContentsMargins(26, 2, 8, 2);
  // The cast drops a fraction: 500.9 is shown as 500.
  auto* field = new QLineEdit(QString::number(static_cast<long long>(duration)), holder);
  field->setObjectName("duration");
  field->setFixedWidth(80);
  box->addWidget(field);
  auto* item = new QWidgetAction(menu);
  item->setDefaultWidget(holder);
  menu->addAction(item);
  // Has to be set before the field can finish an edit, since refuseDuration reads the property to
  // restore the text.
  field->setProperty(kHeldDuration, field->text());
  // Also runs when the field is left without Return, a case the key filter does not see; a bad
  // text is refused here too and onDuration is not called.
  QObject::connect(field, &QLineEdit::editingFinished, menu, [field, onDuration] {
    const auto d = parseDuration(field->text());
    if (!d) {
      refuseDuration(field);
      return;
    }
    field->setProperty(kHeldDuration, field->text());
    if (onDuration) onDuration(*d);
  });
  field->installEventFilter(new DurationReturn(field));
  QObject::connect(field, &QLineEdit::returnPressed, menu, [menu] { menu->close(); });
  return menu;
}

void addOutputSourceItems(QMenu* menu, const std::string& current,
                          std::function<void(const std::string&)> pick, bool withViews) {
  if (withViews)
    for (const char* view : {"Output", "Preview", "MultiView", "MultiView2", "Replay", "Mix1"})
      addChoice(menu, view, view, current, pick);
  const ProductionState& p = Store::get().production;
  // Mix1 is among the fixed views, so inputs of type Mix count from 2 in list order. Inputs with
  // virtualOf set are skipped and use up no number: a Mix, a virtual Mix and another Mix give Mix2
  // and Mix3.
  int mix = 2;
  for (const InputState& in : std::as_const(p.inputs))
    if (in.type == "Mix" && in.virtualOf.empty()) {
      const std::string value = "Mix" + std::to_string(mix++);
      addChoice(menu, QString::fromStdString(value), value, current, pick);
    }
  for (const InputState& in : std::as_const(p.inputs)) {
    // The value holds just the number; the title is for display, so a changed title does not alter
    // what is passed on.
    const std::string value = "Input" + std::to_string(in.number);
    addChoice(menu, QString::fromStdString(value + " " + in.title), value, current, pick);
  }
}

void addInputItems(QMenu* menu, const std::string& current,
                   std::function<void(const std::string&)> pick, bool withNone) {
  // "None" stands for the empty string, so it is ticked when current is empty. The input rows pass
  // the input's key, not its number.
  if (withNone) addChoice(menu, "None", std::string(), current, pick);
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    addChoice(menu, QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)), in.key,
              current, pick);
}

}  // namespace brv
