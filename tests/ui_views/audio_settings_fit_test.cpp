// The Audio Settings dialog on a real 1920 x 1080 screen: every page shows
// without sideways scrolling, the EQ page's band row with it. The X server
// can answer the window's first size after the size it was grown to, so
// each page's check waits for the window to settle before it looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include "app/store.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/kit/window.h"
#include "ui/mixer/settings/audio_settings.h"

namespace brv {
namespace {

TEST(AudioSettingsFit, EveryPageShowsWithoutSidewaysScrolling) {
  Store::get().production = ProductionState();
  Store::get().settings = AppSettings();
  openAudioSettings(Engine::get(), "master");
  TabbedWindow* w = audioSettingsWindow("master");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
  for (QPushButton* tab : w->tabButtons()) {
    const QString name = tab->text().trimmed();
    w->select(name);
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(w->pages()->currentWidget());
    ASSERT_TRUE(area && area->widget()) << name.toStdString();
    test::waitFor(
        [&] {
          return area->widget()->minimumSizeHint().width() <= area->viewport()->width() &&
                 !area->horizontalScrollBar()->isVisible();
        },
        30000);
    EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
        << name.toStdString() << " in a window " << w->width() << " wide";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << name.toStdString();
    for (QPushButton* b : area->widget()->findChildren<QPushButton*>()) {
      if (!b->isVisible()) continue;
      const QRect at(b->mapTo(area->viewport(), QPoint()), b->size());
      EXPECT_LE(at.right(), area->viewport()->width()) << name.toStdString() << " " << b->text().toStdString();
    }
  }
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace brv
