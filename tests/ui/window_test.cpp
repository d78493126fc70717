// The dialog bases: sizes, footer order, tabbed pages built once, and the
// layout helpers.
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>

#include "test_support.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/screen_keeper.h"
#include "ui/kit/theme.h"
#include "ui/kit/window.h"
#include "ui_kit_support.h"

namespace brv::test {
namespace {

TEST(Window, SizesAndMinimumWidths) {
  struct Case {
    int width, height, minimumWidth;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{200, 150, 200}, Case{900, 500, 320}}) {
    Window w("T", c.width, c.height, nullptr, false);
    EXPECT_EQ(w.minimumWidth(), c.minimumWidth) << c.width;
    if (c.width > 0) {
      EXPECT_EQ(w.size(), QSize(c.width, c.height));
    }
  }
  Window hinted("T", 420, 0, nullptr, false);
  EXPECT_EQ(hinted.width(), 420);
  EXPECT_GT(hinted.height(), 0);
  Window modeless("T", 100, 100, nullptr, true);
  EXPECT_TRUE(modeless.testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_FALSE(modeless.isModal());
  modeless.setAttribute(Qt::WA_DeleteOnClose, false);
}

TEST(Window, FooterButtonsStandInCallOrderAroundTheStretch) {
  Window w("T", 300, 200, nullptr, false);
  w.addFooterButton("R1");
  w.addFooterButton("L1", false, true);
  Btn* r2 = w.addFooterButton("R2", true);
  w.addFooterButton("L2", false, true);
  QStringList order;
  for (int i = 0; i < w.footerLayout->count(); ++i) {
    QWidget* widget = w.footerLayout->itemAt(i)->widget();
    order << (widget ? static_cast<QPushButton*>(widget)->text() : "stretch");
  }
  EXPECT_EQ(order, QStringList({"L1", "L2", "stretch", "R1", "R2"}));
  EXPECT_TRUE(r2->isDefault());
  EXPECT_GE(r2->minimumWidth(), 80);
  EXPECT_EQ(w.footer->objectName(), "dlgFooter");
}

TEST(TabbedWindow, LazyPagesAreBuiltOnceAndSelectFollowsNames) {
  TabbedWindow w("T", 600, 400, nullptr, false, true);
  EXPECT_EQ(w.current(), "");
  int built = 0, shown = 0;
  QStringList selected;
  w.onSelect = [&](const QString& name) { selected << name; };
  w.addLazyPage("First", [&] {
    ++built;
    return new QLabel("first");
  });
  EXPECT_EQ(built, 1);  // the first tab is selected and built at once
  w.addLazyPage("Second", [&]() -> QWidget* {
    ++built;
    return nullptr;  // an empty page
  }, "gear", [&] { ++shown; });
  QWidget* dark = new QWidget;
  dark->setProperty("dark", true);
  w.addPage("Dark", dark);
  EXPECT_EQ(built, 1);
  w.select("Second");
  w.select("First");
  w.select("Second");
  EXPECT_EQ(built, 2);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(w.current(), "Second");
  w.tabButtons()[0]->click();
  EXPECT_EQ(w.current(), "First");

  w.select("Nothing");
  EXPECT_EQ(w.current(), "First");
  for (QPushButton* b : w.tabButtons()) EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(selected.last(), "Nothing");

  // A dark page in a light window gets the dark sheets, not "light".
  EXPECT_EQ(dark->objectName(), "darkPage");
  EXPECT_FALSE(dark->property("light").isValid());
  auto* firstArea = qobject_cast<QScrollArea*>(w.pages()->widget(0));
  ASSERT_TRUE(firstArea);
  EXPECT_TRUE(firstArea->widget()->property("light").toBool());
}

// In a window whose pages follow the theme, a page a feature marked light
// loses the mark (with its children), pages are drawn in the theme's window
// colour and a field on them, a dark page's too, keeps the white face its
// black text is written for.
TEST(TabbedWindow, ThemedPagesDropLightMarksAndKeepFieldFaces) {
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");  // whatever an earlier test applied
  qApp->setStyleSheet(theme::styleSheet());
  TabbedWindow w("T", 600, 400, nullptr, false, false);
  auto* marked = new QWidget;
  marked->setProperty("light", true);
  auto* inner = new QWidget(marked);
  inner->setProperty("light", true);
  auto* markedLayout = new QVBoxLayout(marked);
  markedLayout->addWidget(inner);
  auto* markedField = new QLineEdit("1.00");
  markedLayout->addWidget(markedField);
  markedLayout->addStretch(1);
  w.addPage("Marked", marked);
  auto* dark = new QWidget;
  dark->setProperty("dark", true);
  auto* darkLayout = new QVBoxLayout(dark);
  auto* darkField = new QLineEdit("0.00");
  darkLayout->addWidget(darkField);
  darkLayout->addStretch(1);
  w.addPage("Dark", dark);
  w.show();

  EXPECT_FALSE(marked->property("light").toBool());
  EXPECT_FALSE(inner->property("light").toBool());
  EXPECT_FALSE(onLightPage(markedField));
  for (const QString& tab : {QString("Marked"), QString("Dark")}) {
    w.select(tab);
    QApplication::processEvents();
    QLineEdit* field = tab == "Marked" ? markedField : darkField;
    const QImage picture = w.grab().toImage();
    const QPoint fieldAt = field->mapTo(&w, QPoint(field->width() - 6, field->height() / 2));
    EXPECT_EQ(picture.pixelColor(fieldAt), QColor("#FFFFFF")) << tab.toStdString();
    const QPoint pageAt = w.pages()->mapTo(&w, QPoint(w.pages()->width() - 20, w.pages()->height() - 4));
    EXPECT_EQ(picture.pixelColor(pageAt), QColor("#1E2328")) << tab.toStdString();
  }
  w.close();
  qApp->setStyleSheet(QString());

  QWidget lightParent;
  lightParent.setProperty("light", true);
  QLabel child(&lightParent);
  EXPECT_TRUE(onLightPage(&child));
}

TEST(LayoutHelpers, RowLabelAndSectionTitle) {
  QWidget parent;
  QHBoxLayout* r = row(&parent);
  EXPECT_EQ(r->spacing(), 6);
  EXPECT_EQ(r->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(lbl("Name", 90)->width(), 90);
  QFrame* title = sectionTitle("Audio");
  auto* label = title->findChild<QLabel*>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->font().weight(), QFont::Bold);
  EXPECT_EQ(title->layout()->contentsMargins(), QMargins(0, 8, 0, 2));
  delete title;
}

// A window taller than the free area of its screen is cut to it below room
// for a title bar, its body scrolling above a footer in view; one opened
// with its top above the screen is moved inside; one that fits stays.
TEST(Window, IsKeptInsideTheFreeArea) {
  const QRect free(0, 0, 1024, 520);
  Window w("T", 400, 0, nullptr, false);
  auto* tall = new QWidget;
  tall->setMinimumHeight(700);
  w.bodyLayout->addWidget(tall);
  QPushButton* ok = w.addFooterButton("OK", true);
  w.move(10, -80);
  w.show();
  processPending();
  keepInside(w, free);
  processPending();
  // Its frame inside the area, and room for a title bar where no frame was
  // drawn.
  const int titleRoom = w.frameGeometry() == w.geometry() ? 30 : 0;
  EXPECT_TRUE(free.contains(w.frameGeometry()))
      << w.frameGeometry().y() << " " << w.frameGeometry().height();
  EXPECT_GE(w.frameGeometry().top(), titleRoom);
  EXPECT_EQ(w.frameGeometry().bottom(), free.bottom());
  EXPECT_EQ(w.width(), 400);
  auto* scroll = w.findChild<QScrollArea*>("scrolledBody");
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(w.rect().contains(QRect(ok->mapTo(&w, QPoint(0, 0)), ok->size())));

  Window small("S", 300, 200, nullptr, false);
  small.move(40, 60);
  small.show();
  processPending();
  const QRect before = small.frameGeometry();
  keepInside(small, free);
  EXPECT_EQ(small.frameGeometry(), before);
  EXPECT_EQ(small.findChild<QScrollArea*>("scrolledBody"), nullptr);
}

// A window manager still placing a window may answer its resize with the
// size it had: Qt takes in no resize then, and the widget keeps the size it
// asked for while its window stays taller than the screen. The window asks
// again for the size that fits, unless it may not any more.
TEST(Window, AsksAgainWhenTheWindowSystemKeptTheOldSize) {
  const QRect free(0, 0, 1024, 520);
  const QSize tall(400, 700);
  Window w("T", tall.width(), tall.height(), nullptr, false);
  w.move(10, 40);
  w.show();
  processPending();
  QWindow* handle = w.windowHandle();
  ASSERT_NE(handle, nullptr);
  ASSERT_FALSE(keepInside(w, free));
  const QSize fitted = w.size();
  ASSERT_LT(fitted.height(), tall.height());
  // The answer keeping the old size comes before the answer to the resize,
  // which the platform still holds.
  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
      handle, QRect(handle->position(), tall));
  ASSERT_EQ(w.size(), fitted) << "Qt took the answer in as a resize";
  ASSERT_EQ(handle->size(), tall);

  EXPECT_FALSE(keepInside(w, free, false));
  EXPECT_EQ(handle->size(), tall);
  EXPECT_TRUE(keepInside(w, free));
  EXPECT_EQ(handle->size(), fitted);
  processPending();
  EXPECT_EQ(w.size(), fitted);
  EXPECT_EQ(handle->size(), fitted);
  // Once the window has the size, there is nothing to ask.
  EXPECT_FALSE(keepInside(w, free));
}

// A message box draws a frame of its own, whether it came from showMessage
// or was built with buttons of its own and run as one: with no window
// manager to frame it, it would be its text over the window beneath in the
// same colour.
TEST(Window, MessageBoxesDrawTheirFrame) {
  qApp->setStyleSheet(theme::styleSheet());
  const std::function<void()> ways[] = {
      [] {
        showMessage(QMessageBox::Warning, "Brivane", "Unable to open preset: the file is not JSON");
      },
      [] {
        QMessageBox box(QMessageBox::Question, "Import Rundown",
                        "Replace the current rundown or append the imported segments?",
                        QMessageBox::Cancel);
        box.addButton("Replace", QMessageBox::AcceptRole);
        box.addButton("Append", QMessageBox::AcceptRole);
        runModal(box);
      }};
  for (const auto& way : ways) {
    QImage picture;
    ModalAnswers answers({[&picture](QWidget& modal) {
      picture = modal.grab().toImage();
      modal.close();
    }});
    way();
    ASSERT_EQ(answers.count(), 1);
    ASSERT_FALSE(picture.isNull());
    const int mid = picture.height() / 2;
    for (const QPoint p :
         {QPoint(0, mid), QPoint(picture.width() - 1, mid), QPoint(picture.width() / 2, 0),
          QPoint(picture.width() / 2, picture.height() - 1)})
      EXPECT_EQ(QColor(picture.pixel(p)).name(), "#7a8795") << p.x() << "," << p.y();
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, 3)).name(), "#1e2328");
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace brv::test
