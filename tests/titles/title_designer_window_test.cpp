// The Title Designer window driven like an operator: the sample document,
// adding layers, keys and undo, picking and dragging on the canvas, and
// the save prompt on closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "title_designer_support.h"
#include "titles/designer/ui/design_canvas.h"
#include "titles/designer/ui/title_designer.h"
#include "titles/designer/ui/title_designer_module.h"
#include "titles/title_json.h"
#include "titles/title_state_ops.h"
#include "titles/titles_module.h"
#include "ui/kit/window.h"
#include "ui/ui_kit_support.h"

namespace brv::titledesign {
namespace {

TEST_F(TitleDesignerWindowTest, SampleLayersKeysAndUndo) {
  ASSERT_TRUE(window && canvas);
  EXPECT_EQ(window->windowTitle(), "Brivane Title Designer - Untitled");
  EXPECT_EQ(selected(), 0);
  ASSERT_EQ(doc()["layers"].size(), 3u);
  EXPECT_EQ(showTitleDesigner(Engine::get().inputList(), "/elsewhere.brvptitle"), window);  // raised, same document

  QTest::mouseClick(button("Text"), Qt::LeftButton);
  EXPECT_EQ(doc()["layers"][3]["name"], "Text1");
  EXPECT_EQ(selected(), 3);
  EXPECT_EQ(window->windowTitle(), "Brivane Title Designer - Untitled *");

  // Shift+Right moves 10 units; a burst of nudges is one step.
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(canvas, Qt::Key_Right);
  EXPECT_EQ(titles::jsonNumber(doc()["layers"][3], "x", 0), 571);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(titles::jsonNumber(doc()["layers"][3], "x", 0), 560);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc()["layers"].size(), 3u);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(doc()["layers"].size(), 4u);
  // Ctrl+D works even while typing in a field.
  auto* name = window->findChild<QLineEdit*>("tdName");
  name->setFocus();
  QTest::keyClick(name, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(doc()["layers"].size(), 5u);
  EXPECT_EQ(doc()["layers"][4]["name"], "Text2");
}

TEST_F(TitleDesignerWindowTest, CanvasPicksRotatedLayersAndDragsConstrained) {
  ASSERT_TRUE(canvas);
  window->resize(1260, 780);
  // One wide layer turned by 90 degrees about its centre (960, 540).
  doc()["layers"] = json::array({json{{"name", "Bar"}, {"type", "rect"}, {"x", 660}, {"y", 490},
                                      {"w", 600}, {"h", 100}, {"rotation", 90}, {"fill", "#FF0000"}}});
  EXPECT_EQ(canvas->layerAt({960, 780}), 0);   // inside once turned
  EXPECT_EQ(canvas->layerAt({1200, 540}), -1);  // inside only unturned
  doc()["layers"][0]["rotation"] = 0;
  doc()["layers"][0]["visible"] = false;
  EXPECT_EQ(canvas->layerAt({960, 540}), -1);  // hidden layers are never picked
  doc()["layers"][0]["visible"] = true;

  // A drag with Shift keeps the larger axis.
  canvas->resize(980, 560);
  const double s = canvas->scale();
  const QPointF centre = canvas->toPage({0, 0});
  const QPoint start(int((960 - centre.x()) * s), int((540 - centre.y()) * s));
  QTest::mousePress(canvas, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(int(100 * s), int(30 * s))),
                   QPointF(canvas->mapToGlobal(start + QPoint(int(100 * s), int(30 * s)))), Qt::NoButton,
                   Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(canvas, &move);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, start + QPoint(int(100 * s), int(30 * s)));
  EXPECT_NEAR(titles::jsonNumber(doc()["layers"][0], "x", 0), 760, 2);
  EXPECT_EQ(titles::jsonNumber(doc()["layers"][0], "y", 0), 490);
}

TEST_F(TitleDesignerWindowTest, ClosingWithChangesAsks) {
  ASSERT_TRUE(window);
  QTest::mouseClick(button("Ellipse"), Qt::LeftButton);
  {
    ModalAnswers answers({press("Cancel")});
    window->close();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("Do you want to save changes to Untitled?"));
  }
  test::flushDeletes();
  ASSERT_TRUE(titleDesignerWindow());
  {
    // Yes for a never-saved title asks for a file; cancelling keeps it open.
    ModalAnswers answers({press("Yes"), test::fileAnswer("")});
    window->close();
    EXPECT_EQ(answers.count(), 2);
  }
  test::flushDeletes();
  EXPECT_TRUE(titleDesignerWindow());
  {
    ModalAnswers answers({press("No")});
    window->close();
  }
  test::flushDeletes();
  EXPECT_FALSE(titleDesignerWindow());
}

// A saved title's design reaches the inputs on it, but each input keeps its
// own field values, which win on air: after the bar's fill changes, the
// input still draws its own colour, and the window says so and where to
// change it.
TEST_F(TitleDesignerWindowTest, SavingSaysThatAnInputsOwnColourWins) {
  ASSERT_TRUE(window);
  QTemporaryDir dir;
  const QString file = dir.filePath("lower.brvptitle");
  {
    ModalAnswers answers({test::fileAnswer(file)});
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
  }
  ASSERT_TRUE(QFileInfo::exists(file));
  const std::string id = "custom:" + file.toStdString();
  InputState& in = test::addInput("t", "Title", "Lower");
  in.gt = titleStateForTemplate(id);
  Store::get().touch();
  test::processPending();
  test::clearToasts();
  QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(test::toastTexts().filter("keep their own").size(), 0) << "nothing kept apart yet";

  doc()["layers"][0]["fill"] = "#00FF00";
  test::clearToasts();
  QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
  test::processPending();
  const auto field = [&](const std::string& name) {
    for (const TitleField& f : Store::get().input("t")->gt->fields)
      if (f.name == name) return f.value;
    return std::string("missing");
  };
  EXPECT_EQ(field("Bar.Fill.Color"), "#1F4FA8") << "the input's own value stays";
  const QStringList said = test::toastTexts().filter("keep their own Bar.Fill.Color");
  ASSERT_EQ(said.size(), 1) << test::toastTexts().join("|").toStdString();
  EXPECT_TRUE(said[0].contains("Title Editor"));
  test::clearToasts();
}

}  // namespace
}  // namespace brv::titledesign
