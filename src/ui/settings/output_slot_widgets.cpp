/*
 * Builds the small widgets, icons and texts that make up an output row, and runs the overlay menu
 * behind its selection button. The overlay part holds no flags of its own: it calls a
 * caller-supplied function that returns a reference to the list, so label, menu and refresher all
 * work on the same list. A click opens the menu, a choice changes the list, then onChange runs and
 * the button text is rebuilt. The source choices are read from the Store at each call, so they
 * match the inputs of that moment.
 */
#include "ui/settings/output_slot_widgets.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/store.h"
#include "engine/plan/multiview_layouts.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"

namespace brv {

// The label has no parent; the caller takes it over, normally by adding it to a layout.
QLabel* numberBadge(int n) {
  auto* label = new QLabel(QString::number(n));
  label->setFixedSize(18, 18);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("background:#000;color:#fff;font-weight:700;");
  return label;
}

QPushButton* gearButton(const QString& toolTip) {
  auto* button = new QPushButton;
  button->setIcon(icon("gear", Qt::white, 12));
  button->setIconSize(QSize(12, 12));
  button->setFixedSize(22, 18);
  button->setToolTip(toolTip);
  button->setStyleSheet("background:#2A3038;border:1px solid #3E4854;");
  return button;
}

QPixmap multiViewLayoutIcon(int layout, int width) {
  // Height follows from 16:9, so a width of 80 gives 45. At a pixel ratio of 2 the pixmap is 160 x
  // 90, while drawing still uses 80 x 45 because the ratio is set before the painter opens.
  const int height = static_cast<int>(std::lround(width * 9.0 / 16.0));
  const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(static_cast<int>(std::lround(width * ratio)),
                 static_cast<int>(std::lround(height * ratio)));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(QColor("#111"));
  const auto& table = kMultiviewLayouts.list();
  if (table.empty()) return pixmap;
  // The clamp keeps the table index valid for a layout number below zero or past the end; the
  // empty table has to return first, as its upper bound would be -1.
  const int index = std::clamp(layout, 0, static_cast<int>(table.size()) - 1);
  const bool po = multiviewHasPO(layout);
  QPainter painter(&pixmap);
  const auto& cells = table[static_cast<std::size_t>(index)].cells;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const LayoutCell& c = cells[i];
    QColor colour("#8A9099");
    if (po && i == 0) colour = QColor("#C77A1E");
    if (po && i == 1) colour = QColor("#2F7D32");
    // Cells are fractions of the picture. The 1 pixel offset and 2 pixel reduction leave gaps
    // between neighbours: a cell of width 0.5 at x 0 in an 80 pixel icon starts at 1 and is 38
    // wide. The minimum of 1 keeps tiny cells visible.
    painter.fillRect(QRectF(1 + c.x * width, 1 + c.y * height, std::max(c.w * width - 2, 1.0),
                            std::max(c.h * height - 2, 1.0)),
                     colour);
  }
  return pixmap;
}

// The 2 pixel border lies outside the min and max height, hence height - 4: 40 gives 36 plus both
// borders. The off state keeps a transparent border, so switching does not shift the content.
QString styleToggleButton(bool on, int height) {
  return QString(
             "QPushButton{border:2px solid %1;background:transparent;padding:0px;min-height:%2px;"
             "max-height:%2px;}%3")
      .arg(on ? "#0B9A0B" : "transparent")
      .arg(height - 4)
      .arg(on ? "" : " QPushButton:hover{border-color:#9CC9F5;}");
}

std::vector<std::pair<QString, QString>> outputSourceChoices() {
  std::vector<std::pair<QString, QString>> out = {{"Output", "Output"},
                                                  {"Preview", "Preview"},
                                                  {"MultiView", "MultiView"},
                                                  {"MultiView2", "MultiView 2"},
                                                  {"Replay", "Replay"}};
  const auto& inputs = Store::get().production.inputs;
  // Counting starts at 1 and rises before use, so the first input of type Mix becomes "Mix2".
  // Inputs with a virtualOf value are skipped and take no number.
  int mix = 1;
  for (const InputState& input : inputs) {
    if (input.type != "Mix" || !input.virtualOf.empty()) continue;
    ++mix;
    out.emplace_back(QString("Mix%1").arg(mix),
                     QString("Mix %1 - %2").arg(mix).arg(QString::fromStdString(input.title)));
  }
  // Nothing is filtered here, so a Mix input is listed a second time under its own input number.
  for (const InputState& input : inputs)
    out.emplace_back(QString("Input%1").arg(input.number),
                     QString("%1 %2").arg(input.number).arg(QString::fromStdString(input.title)));
  return out;
}

QString overlaysLabel(const std::vector<bool>& flags) {
  const auto on = std::count(flags.begin(), flags.end(), true);
  // With no flags at all, 0 equals the size and the text is "All On".
  const QString word = on == static_cast<long>(flags.size()) ? "All On" : on > 0 ? "Custom"
                                                                                 : "All Off";
  return word + QString::fromUtf8("  ▾");
}

namespace {

// Opens the overlay menu below the button; a choice of one entry opens it
// again on the next turn, so several can be switched in a row.
void openOverlayMenu(QPointer<QPushButton> button, std::function<std::vector<bool>&()> flags,
                     std::function<void()> onChange) {
  if (!button) return;
  QMenu menu(button);
  std::vector<bool>& list = flags();
  std::vector<QAction*> entries;
  for (int i = 0; i < 16; ++i) {
    // The first eight entries read Overlay 1 to 8, the next eight Stinger 1 to 8: i = 8 gives
    // Stinger 1.
    QAction* action =
        menu.addAction(i < 8 ? QString("Overlay %1").arg(i + 1) : QString("Stinger %1").arg(i - 7));
    action->setCheckable(true);
    action->setChecked(i < static_cast<int>(list.size()) && list[static_cast<std::size_t>(i)]);
    entries.push_back(action);
  }
  menu.addSeparator();
  QAction* allOn = menu.addAction("Turn All On");
  QAction* allOff = menu.addAction("Turn All Off");
  QAction* chosen = runMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
  // A null choice ends the chain of reopening. The button is tested again because it can be
  // deleted while the menu is up.
  if (!chosen || !button) return;
  // Fetched anew, since the list may have been moved or replaced while the menu was open.
  std::vector<bool>& now = flags();
  if (chosen == allOn || chosen == allOff) {
    std::fill(now.begin(), now.end(), chosen == allOn);
  } else {
    const auto index = static_cast<std::size_t>(
        std::find(entries.begin(), entries.end(), chosen) - entries.begin());
    if (index >= now.size()) now.resize(index + 1, true);
    now[index] = !now[index];
  }
  if (onChange) onChange();
  // onChange can run code that deletes the button, so the pointer is checked once more.
  if (button) button->setText(overlaysLabel(flags()));
  // The two "Turn All" entries close the menu for good. For a single entry the button is the
  // timer's context, so the call is dropped if the button goes first.
  if (chosen != allOn && chosen != allOff)
    QTimer::singleShot(0, button, [button, flags, onChange] {
      openOverlayMenu(button, flags, onChange);
    });
}

}  // namespace

QPushButton* overlaysButton(std::function<std::vector<bool>&()> flags,
                            std::function<void()> onChange,
                            std::vector<std::function<void()>>& refreshers) {
  auto* button = new QPushButton;
  button->setFixedWidth(86);
  QPointer<QPushButton> guarded(button);
  // The button gets no text here; it appears when the caller runs the refreshers. The guarded
  // pointer lets the refresher outlive the button and then do nothing.
  refreshers.push_back([guarded, flags] {
    if (guarded) guarded->setText(overlaysLabel(flags()));
  });
  QObject::connect(button, &QPushButton::clicked, button, [guarded, flags, onChange] {
    openOverlayMenu(guarded, flags, onChange);
  });
  return button;
}

}  // namespace brv
