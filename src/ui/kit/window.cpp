#include "ui/kit/window.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/screen_keeper.h"
#include "ui/kit/wheel_guard.h"

namespace brv {

namespace {

constexpr const char* kReturnPressesDefault = "brvReturnPressesDefault";

// A widget the operator types a value into: a line edit, a spin box or an
// editable combo box (whose line edit hands its focus to the box).
bool isTextField(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return true;
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

// The text field the last Return or Enter was typed into. Its own handler
// runs before the window sees the key and may move the focus (a refused
// value, a rebuilt form), so the window judges by this field rather than
// by the focus at that moment.
QPointer<QWidget>& returnField() {
  static QPointer<QWidget> field;
  return field;
}

// The item view a key typed into `widget` lands in: the view itself or its
// viewport, not a cell's editor (which handles Return itself).
QAbstractItemView* itemViewOf(QWidget* widget) {
  if (auto* view = qobject_cast<QAbstractItemView*>(widget)) return view;
  return widget ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
}

// Return or Enter in a view that edits on its edit key opens the current
// cell's editor, as a view's edit key does: Qt's views take only F2 for it
// here and hand Return up, where the window would press its default button
// (a table window's "Close") under the cell the operator meant to edit.
bool returnEditsCell(QAbstractItemView* view) {
  if (!view || !(view->editTriggers() & QAbstractItemView::EditKeyPressed)) return false;
  const QModelIndex current = view->currentIndex();
  if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable)) return false;
  view->edit(current);
  const QWidget* editor = view->window()->focusWidget();
  return editor && editor != view && view->isAncestorOf(editor);
}

class ReturnWatch : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* press = static_cast<QKeyEvent*>(event);
      const int key = press->key();
      auto* widget = qobject_cast<QWidget*>(watched);
      const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
      if (enter && widget && isTextField(widget)) returnField() = widget;
      if (enter && widget && (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
          returnEditsCell(qobject_cast<QAbstractItemView*>(widget)))
        return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

void installReturnWatch() {
  static ReturnWatch* watch = nullptr;
  if (watch || !qApp) return;
  watch = new ReturnWatch(qApp);
  qApp->installEventFilter(watch);
}

}  // namespace

Window::Window(const QString& title, int width, int height, QWidget* parent, bool modeless)
    : QDialog(parent) {
  installWheelGuard();
  installReturnWatch();
  setWindowTitle(title);
  setModal(!modeless);
  if (modeless) setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  bodyWidget = new QWidget(this);
  bodyLayout = new QVBoxLayout(bodyWidget);
  bodyLayout->setContentsMargins(12, 12, 12, 12);
  bodyLayout->setSpacing(8);
  outer->addWidget(bodyWidget, 1);

  footer = new QWidget(this);
  footer->setObjectName("dlgFooter");
  footer->setStyleSheet("#dlgFooter{background:#0A0F14;}");
  footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(10, 8, 10, 8);
  footerLayout->setSpacing(6);
  footerLayout->addStretch(1);
  outer->addWidget(footer, 0);

  if (width > 0) {
    resize(width, height > 0 ? height : sizeHint().height());
    setMinimumWidth(std::min(width, 320));
    // The body is filled after this: its height is known once shown.
    fitHeight_ = height <= 0;
  }
  keepOnScreen(*this);
}

void Window::showEvent(QShowEvent* event) {
  if (fitHeight_ && !event->spontaneous()) {
    fitHeight_ = false;
    if (QLayout* outer = layout()) outer->activate();
    const int needed =
        std::max(sizeHint().height(), hasHeightForWidth() ? heightForWidth(width()) : 0);
    if (height() < needed) resize(width(), needed);
  }
  QDialog::showEvent(event);
}

Btn* Window::addFooterButton(const QString& text, bool isDefault, bool atLeft) {
  auto* button = new Btn(text, QString(), footer);
  button->setMinimumSize(80, 24);
  if (atLeft)
    footerLayout->insertWidget(leftButtons_++, button);
  else
    footerLayout->addWidget(button);
  if (isDefault) button->setDefault(true);
  return button;
}

void Window::hideFooter() { footer->hide(); }

void Window::letReturnPressDefault(QWidget* field) {
  if (field) field->setProperty(kReturnPressesDefault, true);
}

void Window::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* field = focusWidget();
  if (enter) {
    QWidget* typedInto = returnField().data();
    returnField() = nullptr;
    if (typedInto && isAncestorOf(typedInto)) field = typedInto;
  }
  // A list or table of a window that stays open beside the work keeps
  // Return for its own rows (an editable cell opened its editor before this;
  // a row is activated by the view): the window's default button is
  // pressed by Return on that button or a field that asks for it only.
  if (const QAbstractItemView* view = enter && !isModal() ? itemViewOf(field) : nullptr;
      view && !view->property(kReturnPressesDefault).toBool()) {
    event->accept();
    return;
  }
  // A field that ignores Return hands it up here, where the dialog would
  // press its default button and close the window under the typing.
  if (enter && field && isTextField(field) && !field->property(kReturnPressesDefault).toBool()) {
    const QLineEdit* line = qobject_cast<const QLineEdit*>(field);
    if (!line) line = field->findChild<QLineEdit*>();
    if (!line || !line->property(kReturnPressesDefault).toBool()) {
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

bool Window::event(QEvent* event) {
  if (event->type() == QEvent::DeferredDelete && deleteOnceModalsReturn(*this)) return true;
  return QDialog::event(event);
}

void Window::done(int result) {
  QPointer<QWidget> parentWindow;
  if (windowModality() != Qt::NonModal && parentWidget()) parentWindow = parentWidget()->window();
  const bool wasActive = isActiveWindow();
  QDialog::done(result);
  if (!wasActive || !parentWindow || !parentWindow->isVisible()) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal == parentWindow) {
    parentWindow->raise();
    parentWindow->activateWindow();
  }
}

TabbedWindow::TabbedWindow(const QString& title, int width, int height, QWidget* parent,
                           bool modeless, bool lightPages)
    : Window(title, width, height, parent, modeless), lightPages_(lightPages) {
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  auto* columns = new QHBoxLayout;
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  tabColumn_ = new QWidget(bodyWidget);
  tabColumn_->setObjectName("tabColumn");
  tabColumn_->setStyleSheet("#tabColumn{background:#0A0F14;}");
  tabColumn_->setFixedWidth(170);
  tabLayout_ = new QVBoxLayout(tabColumn_);
  tabLayout_->setContentsMargins(0, 6, 0, 6);
  tabLayout_->setSpacing(1);
  tabLayout_->addStretch(1);
  stack_ = new QStackedWidget(bodyWidget);
  columns->addWidget(tabColumn_, 0);
  columns->addWidget(stack_, 1);
  bodyLayout->addLayout(columns, 1);
  if (lightPages_) stack_->setStyleSheet("QStackedWidget > QWidget { background:#FFFFFF; }");
}

namespace {

QScrollArea* newArea() {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

}  // namespace

QWidget* TabbedWindow::addPage(const QString& name, QWidget* page, const QString& iconName) {
  if (!page) page = new QWidget;
  QScrollArea* area = newArea();
  install(area, page);
  addTab(name, area, iconName);
  return page;
}

QPushButton* TabbedWindow::addLazyPage(const QString& name, std::function<QWidget*()> factory,
                                       const QString& iconName, std::function<void()> onShow) {
  QScrollArea* area = newArea();
  area->setStyleSheet(lightPages_ ? "QScrollArea{background:#FFFFFF;}"
                                  : "QScrollArea{background:#1E2328;}");
  lazyPages_[static_cast<int>(tabs_.size())] = {std::move(factory), std::move(onShow)};
  return addTab(name, area, iconName);
}

QPushButton* TabbedWindow::addTab(const QString& name, QWidget* widget, const QString& iconName) {
  stack_->addWidget(widget);
  auto* button = new QPushButton(name);
  button->setCheckable(true);
  button->setFocusPolicy(Qt::NoFocus);
  if (!iconName.isEmpty()) button->setIcon(icon(iconName, Qt::white, 14));
  button->setStyleSheet(
      "QPushButton{background:transparent;border:none;color:#D8DADD;text-align:left;padding:6px "
      "12px;font-size:12px;} QPushButton:checked{background:#006400;color:#fff;} "
      "QPushButton:hover:!checked{background:#1E2328;}");
  const int index = static_cast<int>(tabs_.size());
  tabLayout_->insertWidget(index, button);
  tabs_.push_back({name, button});
  connect(button, &QPushButton::clicked, this, [this, index] { select(tabs_[index].name); });
  if (index == 0) select(name);
  return button;
}

namespace {

// Takes the "light" mark off a page and everything in it, so that it is
// drawn in the theme's colours like the rest of its window.
void clearLight(QWidget* page) {
  QList<QWidget*> widgets = page->findChildren<QWidget*>();
  widgets.prepend(page);
  for (QWidget* w : widgets)
    if (w->property("light").isValid()) w->setProperty("light", QVariant());
}

}  // namespace

void TabbedWindow::install(QScrollArea* area, QWidget* page) {
  const bool dark = page->property("dark").toBool();
  const bool light = lightPages_ && !dark;
  if (light) {
    page->setProperty("light", true);
    page->setAutoFillBackground(true);
  } else {
    // A page that a feature marked light (it is also shown on a light
    // dialog) follows this window's theme.
    clearLight(page);
  }
  if (dark) {
    page->setObjectName("darkPage");
    page->setStyleSheet(
        "#darkPage{background:#1E2328;} QComboBox{color:#000;background:#FFFFFF;} QComboBox "
        "QAbstractItemView{background:#FFFFFF;color:#000;selection-background-color:#0078D7;"
        "selection-color:#fff;}");
  }
  area->setWidget(page);
  // The viewport's rule names the viewport alone: a rule without a selector
  // would also paint every field and list on the page in the page colour,
  // under text meant for a white field.
  area->viewport()->setObjectName("pageViewport");
  if (light) {
    area->setStyleSheet("QScrollArea{background:#FFFFFF;}");
    area->viewport()->setStyleSheet("#pageViewport{background:#FFFFFF;}");
  } else {
    area->setStyleSheet("QScrollArea{background:#1E2328;}");
    area->viewport()->setStyleSheet("#pageViewport{background:#1E2328;}");
  }
}

void TabbedWindow::select(const QString& name) {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    const bool match = tabs_[i].name == name;
    tabs_[i].button->setChecked(match);
    if (!match) continue;
    const int index = static_cast<int>(i);
    if (auto it = lazyPages_.find(index); it != lazyPages_.end()) {
      LazyPage lazy = std::move(it->second);
      lazyPages_.erase(it);
      QWidget* page = lazy.factory ? lazy.factory() : nullptr;
      if (!page) page = new QWidget;
      if (auto* area = qobject_cast<QScrollArea*>(stack_->widget(index))) install(area, page);
      if (lazy.onShow) lazy.onShow();
    }
    stack_->setCurrentIndex(index);
  }
  if (onSelect) onSelect(name);
}

void TabbedWindow::setTabWidth(int width) { tabColumn_->setFixedWidth(width); }

QString TabbedWindow::current() const {
  const int index = stack_->currentIndex();
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return {};
  return tabs_[index].name;
}

QList<QPushButton*> TabbedWindow::tabButtons() const {
  QList<QPushButton*> out;
  for (const Tab& tab : tabs_) out << tab.button;
  return out;
}

bool onLightPage(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property("light").toBool()) return true;
  return false;
}

QHBoxLayout* row(QWidget* parent) {
  auto* layout = new QHBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  return layout;
}

QLabel* lbl(const QString& text, int width) {
  auto* label = new QLabel(text);
  if (width != 0) label->setFixedWidth(width);
  return label;
}

QFrame* sectionTitle(const QString& text) {
  auto* frame = new QFrame;
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 8, 0, 2);
  auto* label = new QLabel(text);
  QFont f = label->font();
  f.setWeight(QFont::Bold);
  label->setFont(f);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color:#C8C8C8;");
  layout->addWidget(label);
  layout->addWidget(line, 1);
  return frame;
}

}  // namespace brv
