#include "meetings/kit/ui/form_parts.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/store.h"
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
  selectText(c, current);
  return c;
}

namespace {

// Puts a window's body in a scroll area of its own, once, so that the
// window can be made lower than its content while its footer stays.
void scrollBody(Window& w) {
  QWidget* body = w.bodyWidget;
  auto* outer = qobject_cast<QBoxLayout*>(w.layout());
  if (!body || !outer || outer->indexOf(body) < 0) return;
  auto* area = new QScrollArea(&w);
  area->setObjectName(QStringLiteral("scrolledBody"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  delete outer->replaceWidget(body, area);
  area->setWidget(body);
  outer->activate();
}

}  // namespace

void fitOnScreen(QWidget* w) {
  QWidget* anchor = MainWindow::instance() ? static_cast<QWidget*>(MainWindow::instance()) : w;
  if (QScreen* screen = anchor->screen()) fitOnScreen(w, screen->availableGeometry());
}

void fitOnScreen(QWidget* w, const QRect& area) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->wordWrap() && l->isVisible() && l->width() > 0)
      if (const int h = l->heightForWidth(l->width()); h >= 0) l->setMinimumHeight(h);
  // The dialog was built as wide as it is meant to be: its content's hint
  // is no reason to make it narrower.
  const int width = w->width();
  w->adjustSize();
  const int height = std::min(w->height(), area.height() - 60);
  if (height < w->minimumSizeHint().height())
    if (auto* window = qobject_cast<Window*>(w)) scrollBody(*window);
  w->resize(std::max(width, w->minimumWidth()), height);
  w->move(area.left() + (area.width() - w->frameGeometry().width()) / 2, area.top() + 30);
}

QAction* addCheck(QMenu* menu, const QString& text, bool checked, std::function<void()> run) {
  auto* action = new QAction(text, menu);
  action->setCheckable(true);
  action->setChecked(checked);
  QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
    if (run) run();
  });
  menu->addAction(action);
  return action;
}

std::uint64_t changeKey(std::uint64_t version) {
  return version ^ (Store::get().changeCount() << 20);
}

std::string textParam(const nlohmann::json& params, const char* key, const std::string& fallback) {
  if (!params.is_object()) return fallback;
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::vector<ParticipantChoice> participantChoices(const std::vector<std::string>& names,
                                                  const std::string& stored) {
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
