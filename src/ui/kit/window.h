// The base of every dialog and tool window: a body the subclass fills and a
// dark footer bar for buttons. `TabbedWindow` puts a column of tab buttons
// left of a stack of scrollable pages, some built only when first shown.
// `row`, `lbl` and `sectionTitle` give every form the same spacing.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QFrame;
class QKeyEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QStackedWidget;
class QVBoxLayout;

namespace brv {

class Btn;

class Window : public QDialog {
  Q_OBJECT
 public:
  // A width above 0 sizes the window (height from the size hint when 0) and
  // sets a minimum width of at most 320.
  Window(const QString& title, int width, int height, QWidget* parent, bool modeless);

  // A footer button, left of the stretch with `atLeft` (in call order),
  // else right of it; `isDefault` makes it the dialog's default button.
  Btn* addFooterButton(const QString& text, bool isDefault = false, bool atLeft = false);
  void hideFooter();
  // Return in `field` presses the default button, for a field whose window
  // is answered by it (a search that picks the highlighted entry). Without
  // it a text field keeps the key: its own handler runs, the window stays.
  // So does a list or table of a modeless window, whose Return opens the
  // current cell's editor where the view edits on its edit key (in every
  // window) and otherwise activates the row.
  static void letReturnPressDefault(QWidget* field);

  QVBoxLayout* bodyLayout;
  QWidget* bodyWidget;
  QHBoxLayout* footerLayout;
  QWidget* footer;

 public Q_SLOTS:
  // Closes the dialog and gives the focus back to the window a modal
  // dialog was opened from.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A window deleted later (closed when what it shows is gone) while a
  // dialog opened over it runs waits for that dialog, which it ends.
  bool event(QEvent* event) override;
  // A window sized by its width alone grows, as it first shows, to the
  // height its content needs at that width (wrapped texts included).
  void showEvent(QShowEvent* event) override;

 private:
  int leftButtons_ = 0;
  bool fitHeight_ = false;  // sized by its width alone, not yet shown
};

class TabbedWindow : public Window {
  Q_OBJECT
 public:
  TabbedWindow(const QString& title, int width, int height, QWidget* parent, bool modeless,
               bool lightPages);

  // Called with the requested name at the end of every select().
  std::function<void(const QString&)> onSelect;

  // A page that exists now (a null page becomes an empty one).
  QWidget* addPage(const QString& name, QWidget* page, const QString& iconName = QString());
  // A page built by `factory` when first selected; `onShow` runs after.
  QPushButton* addLazyPage(const QString& name, std::function<QWidget*()> factory,
                           const QString& iconName = QString(), std::function<void()> onShow = {});
  // A tab whose stacked widget is `widget` itself.
  QPushButton* addTab(const QString& name, QWidget* widget, const QString& iconName = QString());
  void install(QScrollArea* area, QWidget* page);
  void select(const QString& name);
  void setTabWidth(int width);
  QString current() const;

  // The tab buttons, in insertion order.
  QList<QPushButton*> tabButtons() const;
  QStackedWidget* pages() const { return stack_; }

 private:
  struct Tab {
    QString name;
    QPushButton* button;
  };
  struct LazyPage {
    std::function<QWidget*()> factory;
    std::function<void()> onShow;
  };

  QVBoxLayout* tabLayout_;
  QWidget* tabColumn_;
  QStackedWidget* stack_;
  std::vector<Tab> tabs_;
  std::map<int, LazyPage> lazyPages_;
  bool lightPages_;
};

// True when `widget` or one of its parents is marked light (drawn white
// whatever the theme): a text colour that must read on its background
// picks by it.
bool onLightPage(const QWidget* widget);

// A horizontal row on `parent` (may be null): margins 0, spacing 6.
QHBoxLayout* row(QWidget* parent = nullptr);
// A label; a width other than 0 fixes its width.
QLabel* lbl(const QString& text, int width = 0);
// A bold heading followed by a thin line.
QFrame* sectionTitle(const QString& text);

}  // namespace brv
