// The big preview window; its view needs OpenGL, so it runs under Xvfb.
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

#include "../ui/cards/cards_support.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/cards/big_preview.h"

namespace brv {

namespace {

using BigPreviewTest = test::CardsFixture;

}  // namespace

TEST_F(BigPreviewTest, PlacementAndToggling) {
  EXPECT_EQ(bigPreviewRect(QSize(1920, 1080), QRect(0, 25, 1440, 875)), QRect(72, 98, 1296, 729));
  addInputs(2);
  QWidget* a = openBigPreview(Engine::get(), "k1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->windowTitle(), "Input Preview");
  EXPECT_EQ(bigPreviewKey(), "k1");
  EXPECT_EQ(openBigPreview(Engine::get(), "k1"), nullptr);  // the same key closes it
  test::processPending();
  EXPECT_EQ(bigPreviewKey(), "");
  QPointer<QWidget> b = openBigPreview(Engine::get(), "k2");
  ASSERT_TRUE(b);
  QWidget* c = openBigPreview(Engine::get(), "k1");  // another key replaces it
  test::processPending();
  EXPECT_FALSE(b);
  EXPECT_EQ(bigPreviewKey(), "k1");

  // Escape in full screen returns to the window, a second Escape closes.
  const QRect windowed = c->geometry();
  auto* corner = c->findChild<QPushButton*>();
  ASSERT_NE(corner, nullptr);
  corner->click();
  EXPECT_EQ(corner->toolTip(), "Back to the window");
  QPointer<QWidget> guard = c;
  auto* escape = c->findChild<QShortcut*>();
  ASSERT_NE(escape, nullptr);
  ASSERT_EQ(escape->key(), QKeySequence(Qt::Key_Escape));
  Q_EMIT escape->activated();
  EXPECT_EQ(corner->toolTip(), "Show on the whole screen");
  EXPECT_EQ(c->geometry(), windowed);
  Q_EMIT escape->activated();
  test::processPending();
  EXPECT_FALSE(guard);
}

}  // namespace brv
