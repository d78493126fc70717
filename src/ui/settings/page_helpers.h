// The building blocks of a settings page: the page body, section headings,
// labelled rows, grey hints, index tabs that choose which list entry a
// page's controls edit, and the small On/Off toggle buttons.
#pragma once

#include <QComboBox>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabBar;
class QVBoxLayout;
class QWidget;

namespace brv {

class SettingsWindow;
struct ScreenInfo;

// A combo box that runs `beforePopup` (its refresher) before its list
// opens, so the list follows devices, screens and inputs as they come.
class FreshCombo : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  ~FreshCombo() override;
  void showPopup() override;
  std::function<void()> beforePopup;
};

struct SettingsPage {
  QWidget* widget;
  QVBoxLayout* layout;
};
SettingsPage settingsPage();
void settingsSection(QVBoxLayout* page, const QString& title);
QHBoxLayout* settingsRow(QVBoxLayout* parent, const QString& label, int labelWidth);
QLabel* settingsHint(const QString& text);
QList<QString> toQStringList(const std::vector<std::string>& items);
QTabBar* settingsIndexTabs(SettingsWindow* window, const QList<QString>& labels,
                           std::shared_ptr<int> index);
QPushButton* toggleButton(const QString& fixedLabel, int width);
void setToggleState(QPushButton* button, bool on);
// Sets a style sheet only when it differs: refreshing runs after every
// edit, and restyling a widget is far dearer than comparing two texts.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);
// The geometry of screen n (counted from 1) named by the text, or a null
// rectangle when the text names no screen.
QRect screenGeometryFor(const std::vector<ScreenInfo>& screens, const std::string& display);
// Small labels of the Outputs page.
QLabel* columnHeading(const QString& text);
QLabel* sectionBanner(const QString& text);

}  // namespace brv
