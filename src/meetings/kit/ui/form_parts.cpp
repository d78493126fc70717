/*
 * Builds small form widgets and holds the sizing, scrolling and lookup logic that goes with them.
 * Fitting a dialog is the involved part: it settles the labels first, then measures the content,
 * then cuts the height to the screen. The remaining functions turn stored values into list
 * entries, fallbacks or a comparison key and keep no state of their own.
 */
#include "meetings/kit/ui/form_parts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "ui/kit/screen_keeper.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::meet {

QLabel* hintLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:#555;font-size:12px;"));
  return l;
}

QLabel* infoMark(const QString& text, const QString& colour) {
  auto* l = new QLabel(QStringLiteral("\u24D8"));
  // The paragraph tag makes Qt treat the tooltip as rich text, which wraps; escaping keeps a "<"
  // in the text from being read as markup.
  l->setToolTip(QStringLiteral("<p style='white-space:normal'>") + text.toHtmlEscaped() +
                QStringLiteral("</p>"));
  l->setCursor(Qt::WhatsThisCursor);
  l->setStyleSheet(QStringLiteral("color:%1;font-size:15px;font-weight:700;").arg(colour));
  return l;
}

bool selectText(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0) return false;
  combo->setCurrentIndex(i);
  return true;
}

QComboBox* listCombo(const QStringList& items, const QString& current) {
  auto* c = new QComboBox;
  c->addItems(items);
  // The result is not needed: when nothing matches, the combo stays on the first item, which Qt
  // selected as the items were added.
  selectText(c, current);
  return c;
}

void fitOnScreen(QWidget* w) {
  QWidget* anchor = MainWindow::instance() ? static_cast<QWidget*>(MainWindow::instance()) : w;
  if (QScreen* screen = anchor->screen()) fitOnScreen(w, screen->availableGeometry());
}

void fitOnScreen(QWidget* w, const QRect& area) {
  // The dialog was built as wide as it is meant to be: its content's hint
  // is no reason to make it narrower, and its height is the one its content
  // needs at that width (the hint's own width would ask for less, and the
  // layout would then grow the shown window past the cut).
  const int width = std::max(w->width(), w->minimumWidth());
  // Activating the layout gives the labels their widths, which the loop below needs to work out
  // their heights.
  if (QLayout* layout = w->layout()) layout->activate();
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->wordWrap() && l->isVisible() && l->width() > 0)
      if (const int h = l->heightForWidth(l->width()); h >= 0) l->setMinimumHeight(h);
  // In an area 1040 pixels high the limit is 980: content of 700 keeps its height, content of 1100
  // is cut to 980 and its body scrolls.
  const int height = std::min(contentHeight(*w, width), area.height() - 60);
  auto* window = qobject_cast<Window*>(w);
  if (window && height < contentHeight(*w, width)) scrollBody(*window);
  w->resize(width, height);
  // Centres by the frame, borders included: a 620 pixel frame in a 1920 pixel area starts 650
  // pixels from its left edge.
  w->move(area.left() + (area.width() - w->frameGeometry().width()) / 2, area.top() + 30);
}

void showFormMessage(QLabel* message, const QString& text) {
  message->setText(text);
  QPointer<QLabel> label(message);
  // Scrolling waits for the next turn of the event loop, so the layout can take in the new text
  // first. The message is the timer's context, so the call is dropped if the label is destroyed
  // before then.
  QTimer::singleShot(0, message, [label] {
    for (QWidget* up = label ? label->parentWidget() : nullptr; up; up = up->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(up)) {
        area->ensureWidgetVisible(label);
        return;
      }
  });
}

QAction* addCheck(QMenu* menu, const QString& text, bool checked, std::function<void()> run) {
  auto* action = new QAction(text, menu);
  action->setCheckable(true);
  action->setChecked(checked);
  // Qt emits this signal when the user chooses the item, not on setChecked, so ticking it above
  // runs nothing.
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
    if (run) run();
  });
  menu->addAction(action);
  return action;
}

std::uint64_t changeKey(std::uint64_t version) {
  // The shift keeps a version below 2^20 clear of the store's bits: version 5 with a change count
  // of 3 gives 3145733.
  return version ^ (Store::get().changeCount() << 20);
}

std::string textParam(const nlohmann::json& params, const char* key, const std::string& fallback) {
  if (!params.is_object()) return fallback;
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::vector<ParticipantChoice> participantChoices(const std::vector<std::string>& names,
                                                  const std::string& stored) {
  // Names Ann, Ben, Ann with Cy stored give First Participant, Ann, Ben and "Cy (not in the
  // meeting)".
  std::vector<ParticipantChoice> out{{QStringLiteral("First Participant"), std::string(), false}};
  std::vector<std::string> seen;
  for (const std::string& n : names) {
    if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
    seen.push_back(n);
    out.push_back({QString::fromStdString(n), n, false});
  }
  if (!stored.empty() && std::find(seen.begin(), seen.end(), stored) == seen.end())
    out.push_back({QString::fromStdString(stored) + QStringLiteral(" (not in the meeting)"), stored, true});
  return out;
}

}  // namespace brv::meet
