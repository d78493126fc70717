/*
 * Drives the view with real and hand-made mouse events and reads its public fields, checking where
 * the picture is fitted and how a corner handle is grabbed, dragged and let go.
 */
#include <QMouseEvent>
#include <QTest>

#include "workspace/colourmatch/ui/chart_view.h"

using namespace brv;

TEST(ChartView, PictureRectAndHandleGrabbing) {
  ChartView view;
  view.resize(1000, 1000);
  view.picture = QImage(1920, 1080, QImage::Format_RGB888);
  // The width limits the fit: 1000 * 1080 / 1920 = 562.5 high, leaving (1000 - 562.5) / 2 = 218.75
  // above.
  EXPECT_EQ(view.pictureRect(), QRectF(0, 218.75, 1000, 562.5));
  view.picture = QImage();
  EXPECT_EQ(view.pictureRect(), QRectF(0, 0, 1000, 1000));

  // Four x, y pairs as fractions of the picture, so handle 0 lies at pixel (200, 200).
  view.corners = {0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8};
  int moved = 0, released = 0;
  view.onMoved = [&] { ++moved; };
  view.onReleased = [&] { ++released; };
  // 21.9 px from handle 0 grabs it; 22 px does not.
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 222));
  EXPECT_EQ(view.dragged, -1);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 222));
  EXPECT_EQ(released, 0);
  // Built by hand because QTest takes whole pixels only.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 221.9), QPointF(200, 221.9), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &press);
  EXPECT_EQ(view.dragged, 0);
  // Dragged beyond the picture, the handle stays on its edge.
  QMouseEvent move(QEvent::MouseMove, QPointF(-50, 1200), QPointF(-50, 1200), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &move);
  // -50 and 1200 would be -0.05 and 1.2; both are clamped to 0..1.
  EXPECT_EQ(view.corners[0], 0.0);
  EXPECT_EQ(view.corners[1], 1.0);
  EXPECT_EQ(moved, 1);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(0, 1000));
  EXPECT_EQ(view.dragged, -1);
  EXPECT_EQ(released, 1);
  // The right button grabs nothing.
  QTest::mousePress(&view, Qt::RightButton, {}, QPoint(800, 200));
  EXPECT_EQ(view.dragged, -1);
}
