// The Scoreboard OCR window: regions drawn, moved and resized with the mouse
// on the picture view, the status line, and the region table's read cells.
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "ocr_module_fixture.h"
#include "show/scoreocr/ui/ocr_window.h"
#include "show/scoreocr/ui/picture_view.h"

using namespace brv;
using namespace brv::ocr;
using namespace brv::ocr::test;

namespace {

// A 808 x 458 view shows a 16:9 picture at (4, 4), 800 x 450 pixels.
struct ViewFixture {
  PictureView view;
  std::vector<QRectF> created;
  std::vector<std::pair<std::string, QRectF>> changed;
  std::vector<std::string> deleted;
  ViewFixture() {
    view.resize(808, 458);
    view.picture = flat(1600, 900, 40);
    view.onCreate = [this](const QRectF& r) { created.push_back(r); };
    view.onChange = [this](const std::string& id, const QRectF& r) { changed.push_back({id, r}); };
    view.onDelete = [this](const std::string& id) { deleted.push_back(id); };
  }
  QPoint at(double fx, double fy) const { return QPoint(4 + int(fx * 800), 4 + int(fy * 450)); }
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, (from + to) / 2);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
  }
};

bool near(const QRectF& a, const QRectF& b) {
  const double e = 0.003;
  return std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
         std::abs(a.height() - b.height()) < e;
}

}  // namespace

TEST(OcrPictureView, DrawingMovingAndResizingRegions) {
  ViewFixture f;
  EXPECT_EQ(f.view.pictureRect(), QRectF(4, 4, 800, 450));
  // Either way round the same rectangle.
  f.drag(f.at(0.1, 0.2), f.at(0.4, 0.6));
  f.drag(f.at(0.4, 0.6), f.at(0.1, 0.2));
  ASSERT_EQ(f.created.size(), 2u);
  EXPECT_TRUE(near(f.created[0], QRectF(0.1, 0.2, 0.3, 0.4)));
  EXPECT_TRUE(near(f.created[1], f.created[0]));
  // Cut at the picture's edge; under 6 pixels a side nothing is made.
  f.drag(f.at(0.9, 0.9), QPoint(900, 600));
  ASSERT_EQ(f.created.size(), 3u);
  EXPECT_NEAR(f.created[2].right(), 1.0, 1e-9);
  EXPECT_NEAR(f.created[2].bottom(), 1.0, 1e-9);
  f.drag(f.at(0.5, 0.5), f.at(0.5, 0.5) + QPoint(5, 40));
  EXPECT_EQ(f.created.size(), 3u);

  f.view.regions = {{"a", "A", "", QRectF(0.1, 0.1, 0.2, 0.2), 1, {}},
                    {"b", "B", "", QRectF(0.2, 0.2, 0.2, 0.2), 0, {}}};
  // The overlap belongs to the region drawn last.
  std::string picked;
  f.view.onSelect = [&picked](const std::string& id) { picked = id; };
  f.drag(f.at(0.25, 0.25), f.at(0.25, 0.25));
  EXPECT_EQ(picked, "b");
  EXPECT_TRUE(f.changed.empty());  // not moved: nothing reported
  // A move stops at the edge with its size kept.
  f.drag(f.at(0.3, 0.3), f.at(0.95, 0.3));
  ASSERT_EQ(f.changed.size(), 1u);
  EXPECT_EQ(f.changed[0].first, "b");
  EXPECT_TRUE(near(f.changed[0].second, QRectF(0.8, 0.2, 0.2, 0.2)));
  EXPECT_TRUE(near(f.view.regions[1].rect, QRectF(0.8, 0.2, 0.2, 0.2)));
  // The top-left handle dragged past the opposite corner flips the rectangle.
  f.drag(f.at(0.8, 0.2), f.at(0.9, 0.5));
  ASSERT_EQ(f.changed.size(), 2u);
  EXPECT_TRUE(near(f.changed[1].second, QRectF(0.9, 0.4, 0.1, 0.1)));
  // The handles react 6 pixels off the corner although drawn 7 wide: a
  // resize, not a new region.
  f.drag(f.at(0.9, 0.4) - QPoint(6, 6), f.at(0.9, 0.4) - QPoint(26, 6));
  ASSERT_EQ(f.changed.size(), 3u);
  EXPECT_TRUE(near(f.changed[2].second, QRectF(0.875, 0.4, 0.125, 0.1)));
  EXPECT_EQ(f.created.size(), 3u);
  // A resize to under 4 pixels is not reported.
  f.drag(f.at(1.0, 0.5), f.at(0.875, 0.5) + QPoint(3, 0));
  EXPECT_EQ(f.changed.size(), 3u);

  QTest::keyClick(&f.view, Qt::Key_Delete);
  ASSERT_EQ(f.deleted.size(), 1u);
  EXPECT_EQ(f.deleted[0], "b");
  f.view.selected.clear();
  QTest::keyClick(&f.view, Qt::Key_Backspace);
  EXPECT_EQ(f.deleted.size(), 1u);
}

TEST_F(OcrModuleTest, WindowShowsTheReaderAndItsReads) {
  EXPECT_EQ(confidenceText(-1), "\u2014");
  EXPECT_EQ(confidenceText(0.873), "87%");
  EXPECT_EQ(fieldLabel("Title"), "Scoreboard Title");

  setRecogniserTable({{"s", "12"}});
  addStill("cam", flat(320, 180, 30));
  OcrRegion s = region("s", "Number", 0.1, 0.1, 0.3, 0.3, "Home Score");
  OcrReader r = addReaderFor("cam", {s});
  openOcrWindow(r.id);
  QWidget* window = ocrWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(runtime().watchers(r.id), 1);
  QLabel* status = nullptr;
  for (QLabel* label : window->findChildren<QLabel*>())
    if (label->text().startsWith("Stopped")) status = label;
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().endsWith("  \u00B7  Data Source: Scoreboard OCR"));
  EXPECT_EQ(status->styleSheet(), "color:#FFB300;font-weight:600;");

  // The watched reader is read for the table: Read "12", Conf. "90%".
  advance(600);
  ASSERT_TRUE(tickAndDeliver(r.id));
  // The window shows the reads at its next refresh, every 150 ms.
  QTableWidget* table = nullptr;
  ASSERT_TRUE(brv::test::waitFor(
      [&] {
        table = window->findChild<QTableWidget*>();
        return table && table->rowCount() == 1 && table->item(0, 3) &&
               table->item(0, 3)->text() == "12";
      },
      20000));
  EXPECT_EQ(table->item(0, 3)->text(), "12");
  EXPECT_EQ(table->item(0, 4)->text(), "90%");
  EXPECT_TRUE(table->item(0, 0)->text().contains("\u2192 Home Score \u26A0"));  // no scoreboard

  setFrozen(r.id, true);
  setRunning(r.id, true);
  brv::test::waitFor(
      [&] { return status->text().startsWith("FROZEN picture \u00B7 Reading \u00B7 "); }, 20000);
  EXPECT_TRUE(status->text().startsWith("FROZEN picture \u00B7 Reading \u00B7 ")) << status->text().toStdString();
  EXPECT_EQ(status->styleSheet(), "color:#AEB4BA;");

  removeReader(r.id);
  brv::test::waitFor([&] { return status->text() == "Add a reader"; }, 20000);
  EXPECT_EQ(status->text(), "Add a reader");
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ocrWindow(), nullptr);
}

// A reader's inputs no input has and a region's choices of another build
// show as stored; showing them writes nothing back.
TEST_F(OcrModuleTest, StoredChoicesTheListsLackShowAsStored) {
  OcrRegion s = region("s", "Roman", 0.1, 0.1, 0.3, 0.3, "Home Fouls Extra");
  s.channel = "Infrared";
  s.polarity = "Sideways";
  s.language = "Klingon";
  OcrReader r = addReaderFor("gone", {s});
  editReader(
      r.id, [](OcrReader& reader) { reader.scoreboard = "board-gone"; }, false);
  openOcrWindow(r.id);
  QWidget* window = ocrWindow();
  ASSERT_NE(window, nullptr);
  QStringList shown;
  for (QComboBox* c : window->findChildren<QComboBox*>()) shown << c->currentText();
  for (const char* text : {"gone (no such input)", "board-gone (no such input)", "Roman",
                           "Infrared", "Sideways", "Klingon", "Home Fouls Extra"})
    EXPECT_TRUE(shown.contains(text)) << text << " in " << shown.join(" | ").toStdString();
  OcrReader after;
  ASSERT_TRUE(findReader(r.id, after));
  EXPECT_EQ(after.input, "gone");
  EXPECT_EQ(after.scoreboard, "board-gone");
  ASSERT_EQ(after.regions.size(), 1u);
  EXPECT_EQ(after.regions[0].kind, "Roman");
  EXPECT_EQ(after.regions[0].field, "Home Fouls Extra");
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
