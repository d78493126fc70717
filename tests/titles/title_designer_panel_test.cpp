// The Title Designer's property panel and layer list: the rows of each layer
// type, edits from the panel as patches and undo steps, renaming, colours
// typed as text, and the list that shows the topmost layer first.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "title_designer_support.h"
#include "titles/title_json.h"
#include "ui/kit/theme.h"

namespace brv::titledesign {
namespace {

TEST(DesignerPanel, RowsPerType) {
  const QStringList common = {"Name", "Type", "X", "Y", "Width", "Height", "Rotation", "Opacity"};
  const QStringList tail = {"Animation", "Delay"};
  const struct {
    const char* type;
    QStringList own;
  } cases[] = {
      {"text", {"Text", "Font", "Size", "Colour", "Align", "Fit"}},
      {"ticker", {"Text", "Font", "Size", "Colour", "Speed"}},
      {"rect", {"Fill", "Stroke", "Stroke Width", "Radius"}},
      {"ellipse", {"Fill", "Stroke", "Stroke Width"}},
      {"image", {"Image"}},
      {"triangle", {}},
  };
  for (const auto& c : cases) {
    const json doc{{"layers", json::array({json{{"type", c.type}, {"name", "L"}}})}};
    PropertyPanel panel(doc, 0);
    EXPECT_EQ(panel.captions(), common + c.own + tail) << c.type;
  }
  // No layer named: the placeholder alone, no editors.
  const json doc{{"layers", json::array()}};
  PropertyPanel empty(doc, 0);
  EXPECT_TRUE(empty.captions().isEmpty());
  EXPECT_EQ(empty.xSpin, nullptr);
}

// Under the program's theme every number box of the panel shows its widest
// value whole beside its step buttons (the Opacity box read "1.0(").
TEST(DesignerPanel, NumberBoxesShowTheirWidestValueWhole) {
  qApp->setStyleSheet(theme::styleSheet());
  const json doc{{"layers", json::array({json{{"type", "text"}, {"name", "T"}, {"opacity", 1}}})}};
  {
    PropertyPanel panel(doc, 0);
    panel.show();
    test::processPending();
    const QList<QAbstractSpinBox*> boxes = panel.findChildren<QAbstractSpinBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    for (QAbstractSpinBox* box : boxes) {
      QStringList texts;
      if (auto* d = qobject_cast<QDoubleSpinBox*>(box))
        texts << d->textFromValue(d->minimum()) << d->textFromValue(d->maximum());
      else if (auto* i = qobject_cast<QSpinBox*>(box))
        texts << QString::number(i->minimum()) << QString::number(i->maximum());
      auto* edit = box->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      const QFontMetrics metrics(edit->font());
      // The field's text area: its rectangle less the frame and margins
      // the style keeps around the text.
      const int room = edit->contentsRect().width() - 4;
      for (const QString& text : texts)
        EXPECT_GE(room, metrics.horizontalAdvance(text + box->property("suffix").toString()))
            << panel.captions().join(",").toStdString() << " " << text.toStdString() << " in "
            << box->width();
    }
  }
  qApp->setStyleSheet(QString());
}

TEST(DesignerPanel, StoredValuesTheEditorsCannotShow) {
  const json doc{{"layers", json::array({json{{"type", "text"}, {"name", "T"}, {"weight", "bold"},
                                              {"animation", "Spiral"}, {"rotation", 270}, {"opacity", 0.5}}})}};
  PropertyPanel panel(doc, 0);
  // Shown as stored, added to their lists, rather than another choice.
  EXPECT_EQ(panel.weightCombo->currentText(), "bold");
  EXPECT_EQ(panel.animationCombo->currentText(), "Spiral");
  EXPECT_EQ(panel.rotationSpin->value(), 270);
  EXPECT_EQ(panel.rotationSlider->value(), 180);
  EXPECT_EQ(panel.opacitySlider->value(), 50);
  EXPECT_EQ(colourFromText(" ff8800 "), "#FF8800");
  EXPECT_EQ(colourFromText(""), "#");
}

TEST_F(TitleDesignerWindowTest, PanelEditsAreLayerPatches) {
  ASSERT_TRUE(window);
  QTest::mouseClick(button("Rectangle"), Qt::LeftButton);
  ASSERT_EQ(selected(), 3);
  PropertyPanel* p = panel();
  ASSERT_TRUE(p && p->xSpin && p->fillEdit);
  EXPECT_EQ(p->captions().value(8), "Fill");

  // A spin change patches the layer and opens one step.
  p->xSpin->setValue(100);
  p->xSpin->setValue(120);
  EXPECT_EQ(titles::jsonNumber(doc()["layers"][3], "x", 0), 120);
  // A colour typed without "#" is stored upper-cased with one.
  p->fillEdit->setText("ff8800");
  p->fillEdit->editingFinished();
  EXPECT_EQ(doc()["layers"][3]["fill"], "#FF8800");
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(titles::jsonNumber(doc()["layers"][3], "x", 0), 660);  // the burst undone at once
  EXPECT_EQ(doc()["layers"][3]["fill"], "#1F4FA8");

  // Renaming: the name of another layer gets a number, an empty one keeps the old.
  const std::string other = doc()["layers"][0]["name"];
  panel()->layerNameEdit->setText(QString::fromStdString(other));
  panel()->layerNameEdit->editingFinished();
  EXPECT_EQ(doc()["layers"][3]["name"], other + "1");
  EXPECT_EQ(panel()->layerNameEdit->text().toStdString(), other + "1");
  panel()->layerNameEdit->setText("  ");
  panel()->layerNameEdit->editingFinished();
  EXPECT_EQ(doc()["layers"][3]["name"], other + "1");
  EXPECT_EQ(panel()->layerNameEdit->text().toStdString(), other + "1");  // shown again at once
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc()["layers"][3]["name"], "Rectangle1");  // a rename is a step of its own

  // The font box never sends an empty name; the text box sends every change.
  QTest::mouseClick(button("Text"), Qt::LeftButton);
  p = panel();
  ASSERT_TRUE(p->fontCombo && p->textEdit);
  p->fontCombo->setEditText("");
  EXPECT_EQ(doc()["layers"][selected()]["font"], "Segoe UI");
  p->fontCombo->setEditText("Georgia");
  EXPECT_EQ(doc()["layers"][selected()]["font"], "Georgia");
  p->textEdit->setPlainText("Hello");
  EXPECT_EQ(doc()["layers"][selected()]["text"], "Hello");
}

TEST_F(TitleDesignerWindowTest, ImageRowBrowsesAndTheStatusBarReports) {
  ASSERT_TRUE(window);
  QTest::mouseClick(button("Image"), Qt::LeftButton);
  PropertyPanel* p = panel();
  ASSERT_TRUE(p && p->srcEdit);
  QPushButton* browse = nullptr;
  for (QPushButton* b : p->findChildren<QPushButton*>())
    if (b->text() == "Browse") browse = b;
  ASSERT_TRUE(browse);
  QTemporaryDir dir;
  const QString logo = QDir(dir.path()).filePath("logo.png");
  QImage(4, 4, QImage::Format_RGB32).save(logo);
  {
    ModalAnswers answers({test::fileAnswer(logo)});
    browse->click();
  }
  EXPECT_EQ(doc()["layers"][selected()]["src"], logo.toStdString());
  {
    ModalAnswers answers({test::fileAnswer("")});  // cancelled: nothing changes
    browse->click();
  }
  EXPECT_EQ(doc()["layers"][selected()]["src"], logo.toStdString());

  const auto labels = window->findChildren<QLabel*>();
  const auto shows = [&](const QString& text) {
    for (QLabel* l : labels)
      if (l->text() == text) return true;
    return false;
  };
  EXPECT_TRUE(shows("HD1080"));
  EXPECT_TRUE(shows("Image1: 760, 340 · 400 x 400"));
  EXPECT_TRUE(shows("X: -  Y: -"));
  EXPECT_TRUE(shows(QString("Zoom %1%").arg(std::lround(canvas->scale() * 100))));
}

TEST_F(TitleDesignerWindowTest, ListShowsTopmostFirstAndHides) {
  ASSERT_TRUE(window);
  auto* list = window->findChild<QListWidget*>("tdLayers");
  const json& layers = doc()["layers"];
  ASSERT_EQ(list->count(), 3);
  EXPECT_TRUE(list->item(0)->text().startsWith(QString::fromStdString(layers[2]["name"])));
  list->setCurrentRow(0);
  EXPECT_EQ(selected(), 2);
  EXPECT_EQ(panel()->index(), 2);
  // Another layer of the same type: the panel shows it and edits it.
  list->setCurrentRow(1);
  ASSERT_EQ(selected(), 1);
  EXPECT_EQ(panel()->index(), 1);
  EXPECT_EQ(panel()->layerNameEdit->text().toStdString(), layers[1]["name"]);
  EXPECT_EQ(panel()->textEdit->toPlainText().toStdString(), layers[1]["text"]);
  panel()->sizeSpin->setValue(50);
  EXPECT_EQ(doc()["layers"][1]["size"], 50);
  EXPECT_NE(doc()["layers"][2]["size"], 50);
  list->setCurrentRow(0);

  // Unticking a row hides the layer as its own step; the selection stays.
  list->item(0)->setCheckState(Qt::Unchecked);
  QCoreApplication::processEvents();
  EXPECT_FALSE(titles::jsonFlag(doc()["layers"][2], "visible", true));
  EXPECT_EQ(selected(), 2);
  QPointF handle;
  EXPECT_FALSE(canvas->handlePoint(&handle));  // hidden: no outline, no handle

  // A document without layers: the one disabled row and the placeholder.
  {
    ModalAnswers answers({press("No")});
    QTest::keyClick(canvas, Qt::Key_N, Qt::ControlModifier);
  }
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "No layers. Use the + buttons to add layers.");
  EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
  EXPECT_TRUE(panel()->captions().isEmpty());
}

TEST_F(TitleDesignerWindowTest, CanvasDragsShowInThePanel) {
  ASSERT_TRUE(window);
  window->resize(1260, 780);
  window->show();
  QCoreApplication::processEvents();
  ASSERT_EQ(selected(), 0);
  const json before = doc()["layers"][0];
  const double s = canvas->scale();
  const QRectF page = canvas->pageRect();
  const QPoint at = (page.topLeft() + QPointF(titles::jsonNumber(before, "x", 0) + 5,
                                              titles::jsonNumber(before, "y", 0) + 5) * s).toPoint();
  QTest::mousePress(canvas, Qt::LeftButton, Qt::AltModifier, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(40, 30)), canvas->mapToGlobal(QPointF(at + QPoint(40, 30))),
                   Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
  QApplication::sendEvent(canvas, &move);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::AltModifier, at + QPoint(40, 30));
  const json& after = doc()["layers"][0];
  EXPECT_EQ(titles::jsonNumber(after, "x", 0), std::round(titles::jsonNumber(before, "x", 0) + 40 / s));
  EXPECT_EQ(panel()->xSpin->value(), int(titles::jsonNumber(after, "x", 0)));
  EXPECT_EQ(panel()->ySpin->value(), int(titles::jsonNumber(after, "y", 0)));
}

}  // namespace
}  // namespace brv::titledesign
