// The Layers page on a real store: its rows, layouts, adding and removing,
// and the layers file's export and import.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>

#include "../ui/ui_kit_support.h"
#include "input_settings_support.h"
#include "picture_tabs_support.h"
#include "state/input_state.h"

namespace brv::test {
namespace {

using LayersPage = InputSettingsFixture;

QPushButton* presetButton(QWidget* page, const QString& name) {
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->toolTip() == name && b->text().isEmpty()) return b;
  return nullptr;
}

TEST_F(LayersPage, RowsChooseAddRemoveAndPlaceLayouts) {
  InputSettingsWindow* w = open("a", "Layers");
  QWidget* page = w->pages()->currentWidget();
  const auto frames = page->findChildren<QFrame*>("layerRow");
  ASSERT_EQ(frames.size(), 10);
  auto lists = page->findChildren<QComboBox*>();
  ASSERT_EQ(lists.size(), 10);
  EXPECT_EQ(lists[0]->currentText(), "None");
  EXPECT_EQ(lists[0]->count(), 3);  // None and the two other inputs
  EXPECT_FALSE(frames[0]->styleSheet().isEmpty());
  EXPECT_TRUE(frames[1]->styleSheet().isEmpty());

  // Choosing an input turns the layer on; "None" leaves the switch alone.
  store.updateInput("a", [](InputState& s) { s.layers[2].enabled = false; }, true);
  settle();
  Q_EMIT lists[2]->activated(1);
  settle();
  EXPECT_EQ(store.input("a")->layers[2].input, "b");
  EXPECT_TRUE(store.input("a")->layers[2].enabled);
  EXPECT_EQ(lists[2]->currentText(), "2 Input b");
  store.updateInput("a", [](InputState& s) { s.layers[2].enabled = false; }, true);
  settle();
  Q_EMIT lists[2]->activated(0);
  settle();
  EXPECT_FALSE(store.input("a")->layers[2].input);
  EXPECT_FALSE(store.input("a")->layers[2].enabled);

  // Add fills the lowest empty slot; Remove clears the pressed row only.
  store.updateInput("a", [](InputState& s) {
    for (int i : {0, 1, 4}) s.layers[i].input = "c";
  }, true);
  settle();
  {
    ModalAnswers answers({pick("2 Input b")});
    pushButton(page, "Add")->click();
  }
  settle();
  EXPECT_EQ(store.input("a")->layers[2].input, "b");
  QTest::mouseClick(frames[4], Qt::LeftButton, {}, QPoint(frames[4]->width() - 2, 2));
  EXPECT_FALSE(frames[4]->styleSheet().isEmpty());
  pushButton(page, "Remove")->click();
  settle();
  EXPECT_FALSE(store.input("a")->layers[4].input);
  EXPECT_EQ(store.input("a")->layers[1].input, "c");
  // Every slot full: the toast, nothing changes.
  store.updateInput("a", [](InputState& s) {
    for (auto& l : s.layers) l.input = "c";
  }, true);
  settle();
  const InputState before = *store.input("a");
  {
    ModalAnswers answers({pick("2 Input b")});
    pushButton(page, "Add")->click();
  }
  settle();
  EXPECT_EQ(store.input("a")->layers, before.layers);
  EXPECT_TRUE(toastTexts().contains("All 10 layers are in use"));
  clearToasts();

  // Picture in Picture moves layers 1 and 2 only.
  presetButton(page, "Picture in Picture")->click();
  settle();
  EXPECT_DOUBLE_EQ(store.input("a")->layers[1].position.zoom, 0.3);
  EXPECT_EQ(store.input("a")->layers[0].position, Position());
  EXPECT_EQ(store.input("a")->layers[2].position, before.layers[2].position);

  // "Edit" hands the layer to the Position page.
  const auto edits = page->findChildren<QPushButton*>();
  int seen = 0;
  for (QPushButton* b : edits)
    if (b->text() == "Edit" && ++seen == 3) b->click();
  settle();
  EXPECT_EQ(w->positionTarget(), 3);
  EXPECT_EQ(w->current(), "Position");
}

TEST_F(LayersPage, ExportWritesTheDocumentAndImportFindsInputsAgain) {
  store.updateInput("a", [](InputState& s) {
    s.layers[0].input = "b";
    s.layers[1].input = "gone";
    s.layers[2].input = "c";
    s.layers[2].enabled = false;
    s.layers[2].cropping = true;
    s.layers[2].position.zoom = 0.5;
    s.layers[2].position.panX = -0.25;
    s.layers[2].border = {"#FF0000", 3, 8};
  }, true);
  InputSettingsWindow* w = open("a", "Layers");
  QWidget* page = w->pages()->currentWidget();
  const QString file = dir.filePath("l.json");
  {
    ModalAnswers answers({fileAnswer(file)});
    pushButton(page, "Export")->click();
  }
  QFile written(file), golden(dataPath("layers_export.json"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly) && golden.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), golden.readAll());

  // An unwritable place: the message, no file.
  {
    ModalAnswers answers({fileAnswer("/nonexistent/l.json"), press("OK")});
    pushButton(page, "Export")->click();
    ASSERT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.seen[1].startsWith("Brivane | ")) << answers.seen[1].toStdString();
  }
  EXPECT_FALSE(QFile::exists("/nonexistent/l.json"));

  // Into another production: keys differ, so titles and numbers find the
  // inputs; a layer naming this input stays empty.
  const auto import = [&](const QByteArray& text) {
    writeFile(dir.filePath("in.json"), text);
    ModalAnswers answers({fileAnswer(dir.filePath("in.json")), press("OK")});
    pushButton(page, "Import")->click();
    settle();
    return answers.count();
  };
  store.updateInput("a", [](InputState& s) {
    s.layers = std::vector<LayerState>(10);
    s.layers[5].input = "c";
  }, true);
  settle();
  const QByteArray doc = R"({"layers":[
      {"input":"k1","inputTitle":"Input c","inputNumber":2},
      {"input":"k2","inputTitle":"Renamed","inputNumber":2.7,"position":{"zoom":0.5,"panX":"x"}},
      {"input":"a"},
      {"inputTitle":"Input a"},
      {"enabled":false,"border":{"thickness":4}},
      7]})";
  EXPECT_EQ(import(doc), 1);
  const auto& layers = store.input("a")->layers;
  EXPECT_EQ(layers[0].input, "c");  // by title
  EXPECT_EQ(layers[1].input, "b");  // by number
  EXPECT_DOUBLE_EQ(layers[1].position.zoom, 0.5);
  EXPECT_DOUBLE_EQ(layers[1].position.panX, 0);
  EXPECT_FALSE(layers[2].input);  // this input, by key
  EXPECT_FALSE(layers[3].input);  // this input, by title
  EXPECT_FALSE(layers[4].enabled);
  EXPECT_EQ(layers[4].border.thickness, 4);
  EXPECT_EQ(layers[5], LayerState());  // not an object: a default layer
  EXPECT_EQ(layers[6], LayerState());

  // Files refused with a message, and empty lists: nothing changes.
  const InputState before = *store.input("a");
  const QByteArray refused[] = {"not json", R"({"format":"x"})", R"({"layers":{"a":1}})",
                                R"({"layers":"abc"})", R"([1,2])",
                                QByteArray(2 << 20, ' ') + "{}"};
  for (const QByteArray& text : refused) EXPECT_EQ(import(text), 2) << text.left(40).toStdString();
  for (const QByteArray& text : {QByteArray(R"({"layers":null})"), QByteArray(R"({"layers":{}})")})
    EXPECT_EQ(import(text), 1);
  EXPECT_EQ(store.input("a")->layers, before.layers);
}

}  // namespace
}  // namespace brv::test
