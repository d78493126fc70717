#include <QMouseEvent>
#include <gtest/gtest.h>

#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "main_window_support.h"
#include "state/picture.h"
#include "ui/monitors/browser_view_forwarder.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/monitor_view.h"

namespace brv {

namespace {

using BrowserForwardFixture = test::MainWindowFixture;

Position zoomed(double zoom, double panX = 0, double panY = 0) {
  Position p;
  p.zoom = zoom;
  p.panX = panX;
  p.panY = panY;
  return p;
}

}  // namespace

TEST(BrowserPagePoint, MapsMonitorPointsOntoThePage) {
  const QRectF picture(10, 20, 800, 450);
  struct Case {
    const char* what;
    QPointF at;
    QSize page, output;
    Position position;
    QPointF expected;
  };
  const Case cases[] = {
      {"same aspect, centre", {410, 245}, {1280, 720}, {1920, 1080}, zoomed(1), {0.5, 0.5}},
      {"same aspect, corner", {10, 20}, {1280, 720}, {1920, 1080}, zoomed(1), {0, 0}},
      // A 16:9 page on a 4:3 output fills the width, letterboxed top and
      // bottom: its top edge sits at 1/8 of the picture.
      {"letterboxed top bar", {410, 20 + 450 * 0.0625}, {1920, 1080}, {1440, 1080}, zoomed(1),
       {0.5, -1.0 / 12}},
      {"letterboxed page top", {410, 20 + 450 * 0.125}, {1920, 1080}, {1440, 1080}, zoomed(1),
       {0.5, 0}},
      // A 4:3 page on a 16:9 output: pillarboxed, its left edge at 1/8.
      {"pillarboxed left", {10 + 800 * 0.125, 245}, {1440, 1080}, {1920, 1080}, zoomed(1), {0, 0.5}},
      {"half zoom, centre", {410, 245}, {1920, 1080}, {1920, 1080}, zoomed(0.5), {0.5, 0.5}},
      {"half zoom, beside", {10 + 800 * 0.2, 245}, {1920, 1080}, {1920, 1080}, zoomed(0.5),
       {-0.1, 0.5}},
      {"pan up", {410, 20}, {1920, 1080}, {1920, 1080}, zoomed(0.5, 0, 1), {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    const QPointF p = pagePoint(c.at, picture, c.page, c.output, c.position);
    EXPECT_NEAR(p.x(), c.expected.x(), 1e-9) << c.what;
    EXPECT_NEAR(p.y(), c.expected.y(), 1e-9) << c.what;
  }
  // Zoom 0: the page's size falls back to 1e-6 and every point is outside.
  const QPointF far = pagePoint({400, 240}, picture, {1920, 1080}, {1920, 1080}, zoomed(0));
  EXPECT_GT(std::abs(far.x() - 0.5) + std::abs(far.y() - 0.5), 1.0);
}

TEST_F(BrowserForwardFixture, ForwardsOnlyBrowserInputsAndNeverTheRightButton) {
  addTypedInput("web", "Browser", "Page");
  addTypedInput("red", "Colour", "Red");
  Store::get().production.preview = "web";
  struct Sent {
    std::string key;
    QEvent::Type type;
    QPointF at;
  };
  std::vector<Sent> sent;
  Catalog::browserInput() = [&sent](const std::string& key, QEvent* e, QPointF at) {
    sent.push_back({key, e->type(), at});
    return true;
  };
  ViewKind preview;
  preview.kind = ViewKind::kPreview;
  MonitorView view(Engine::get(), preview, 1, nullptr);
  view.resize(640, 360);
  BrowserViewForwarder forwarder(&view, false);
  EXPECT_TRUE(view.hasMouseTracking());  // hover moves come without a button
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
    QMouseEvent e(type, at, view.mapToGlobal(at), button, button, Qt::NoModifier);
    return forwarder.eventFilter(&view, &e);
  };
  const QRect r = view.videoRect();
  const QPointF centre = QRectF(r).center();
  EXPECT_TRUE(send(QEvent::MouseButtonPress, centre, Qt::LeftButton));
  EXPECT_FALSE(send(QEvent::MouseButtonRelease, centre, Qt::LeftButton));  // the view sees it too
  EXPECT_TRUE(send(QEvent::MouseMove, centre, Qt::NoButton));              // hover
  EXPECT_FALSE(send(QEvent::MouseButtonPress, centre, Qt::RightButton));
  EXPECT_FALSE(send(QEvent::MouseButtonDblClick, centre, Qt::LeftButton));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].key, "web");
  EXPECT_NEAR(sent[0].at.x(), 0.5, 0.01);
  // A press beside the page stays with the view; a drag leaving it goes on.
  Store::get().input("web")->positionMain.zoom = 0.5;
  EXPECT_FALSE(send(QEvent::MouseButtonPress, QPointF(r.left() + 2, centre.y()), Qt::LeftButton));
  EXPECT_TRUE(send(QEvent::MouseMove, QPointF(r.left() + 2, centre.y()), Qt::LeftButton));
  EXPECT_EQ(sent.size(), 4u);
  // The pointer leaving the monitor ends the page's hover; the view keeps
  // the leave too.
  QEvent leave(QEvent::Leave);
  EXPECT_FALSE(forwarder.eventFilter(&view, &leave));
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[4].type, QEvent::Leave);
  EXPECT_EQ(sent[4].key, "web");
  // Another type of input leaves every event to the view.
  Store::get().production.preview = "red";
  EXPECT_FALSE(send(QEvent::MouseButtonPress, centre, Qt::LeftButton));
  EXPECT_EQ(sent.size(), 5u);
  Catalog::browserInput() = nullptr;
  Store::get().production.preview = "web";
  EXPECT_FALSE(send(QEvent::MouseButtonPress, centre, Qt::LeftButton));
}

}  // namespace brv
