/*
 * Builds settings-page parts as plain Qt objects and converts stored text for them. Widgets are
 * created without a parent: adding them to a layout that belongs to a page hands them to that
 * page, so a caller that drops a returned widget must delete it. Toggle buttons carry their fixed
 * caption as a dynamic property, which setToggleState reads back on later refreshes. Index tabs
 * share a counter with the page's controls and refresh the window after changing it.
 */
#include "ui/settings/page_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <climits>

#include "ui/settings/settings_window.h"

namespace brv {

FreshCombo::~FreshCombo() = default;

void FreshCombo::showPopup() {
  // The callback must run before the base call, which opens the list from the items present then.
  // The test matters because calling an empty std::function throws.
  if (beforePopup) beforePopup();
  QComboBox::showPopup();
}

SettingsPage settingsPage() {
  auto* widget = new QWidget;
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(4);
  return {widget, layout};
}

void settingsSection(QVBoxLayout* page, const QString& title) {
  page->addSpacing(8);
  // An empty title gives a bare gap with no heading or line.
  if (title.isEmpty()) return;
  auto* label = new QLabel(title);
  label->setStyleSheet("font-weight:600;font-size:12px;");
  page->addWidget(label);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color:#3E4854;");
  page->addWidget(line);
}

QHBoxLayout* settingsRow(QVBoxLayout* parent, const QString& label, int labelWidth) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->setContentsMargins(0, 1, 0, 1);
  auto* text = new QLabel(label);
  text->setFixedWidth(labelWidth);
  row->addWidget(text);
  parent->addLayout(row);
  return row;
}

QLabel* settingsHint(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

QList<QString> toQStringList(const std::vector<std::string>& items) {
  QList<QString> out;
  out.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& item : items) out << QString::fromStdString(item);
  return out;
}

QTabBar* settingsIndexTabs(SettingsWindow* window, const QList<QString>& labels,
                           std::shared_ptr<int> index) {
  auto* bar = new QTabBar;
  for (const QString& label : labels) bar->addTab(label);
  bar->setExpanding(false);
  bar->setDrawBase(false);
  // Connected after the tabs are added, because the first addTab already emits currentChanged and
  // would refresh the window during building. The index is written before refreshAll so that
  // refreshers read the new entry. The captured shared_ptr keeps the counter alive as long as the
  // connection.
  QObject::connect(bar, &QTabBar::currentChanged, window, [window, index](int tab) {
    *index = tab;
    window->refreshAll();
  });
  return bar;
}

QPushButton* toggleButton(const QString& fixedLabel, int width) {
  auto* button = new QPushButton;
  button->setFixedSize(width, 18);
  button->setProperty("fixedLabel", fixedLabel);
  // The property has to be set by now, since this call picks the caption from it.
  setToggleState(button, false);
  return button;
}

void setToggleState(QPushButton* button, bool on) {
  const QString fixed = button->property("fixedLabel").toString();
  const QString text = !fixed.isEmpty() ? fixed : on ? "On" : "Off";
  if (button->text() != text) button->setText(text);
  setStyleSheetIfChanged(
      button,
      on ? "QPushButton{background:#0B7A0B;border:1px solid #1D9A1D;color:#fff;font-size:10px;}"
           " QPushButton:disabled{background:#2F4A2F;border:1px solid #3A4048;color:#8A939C;}"
         : "QPushButton{background:#4A5059;border:1px solid #3A4048;color:#E0E0E0;font-size:10px;}"
           " QPushButton:hover{background:#59606A;}"
           " QPushButton:disabled{background:#33383F;color:#7A8088;}");
}

void setStyleSheetIfChanged(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QRect screenGeometryFor(const std::vector<ScreenInfo>& screens, const std::string& display) {
  bool ok = false;
  const int n = QString::fromStdString(display).toInt(&ok, 10);
  // The range is checked before the cast to an unsigned index. With two screens, "2" gives
  // screens[1], while "0", "3" and "abc" give a null rectangle.
  if (!ok || n < 1 || n > static_cast<int>(screens.size())) return {};
  return screens[static_cast<std::size_t>(n - 1)].geometry;
}

QLabel* columnHeading(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet("font-size:10px;");
  return label;
}

QLabel* sectionBanner(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet("background:#1A3C75;color:#fff;font-weight:600;padding:4px 8px;");
  return label;
}

}  // namespace brv
