// The Add Input dialog: its category list with favourites and hidden
// pages, where registered pages go and which builder serves a name, and the
// OK sequence on a real production.
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QStackedWidget>

#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "inputselect_support.h"
#include "state/production_state.h"
#include "ui/inputselect/tables.h"

namespace brv::test {
namespace {

InputPageRegistry::Page registered(const QString& name, const QString& after = QString(),
                                   std::string type = "Clock") {
  InputPageRegistry::Page page;
  page.name = name;
  page.icon = "camera";
  page.after = after;
  page.build = [type](InputPageRegistry::NewInputs& result) {
    result = [type](QString&) { return std::vector<NewInput>{{type, InputSource(), "Made"}}; };
    return new QLabel("registered");
  };
  return page;
}

TEST_F(InputSelectTest, CategoryListGroupsFavouritesAndHiddenPages) {
  writeSetting("inputSelect/favourites", {"Colour", "Nothing Such"});
  writeSetting("inputSelect/hidden", {"DVD", "Audio Monitor"});
  InputPageRegistry::add(registered("Clock"));
  InputPageRegistry::add(registered("Scoreboard Pro"));
  InputSelect dialog(Engine::get(), "", "");
  const QStringList list = rows(dialog);
  // The favourite leads and is not listed again; hidden pages are left out;
  // a registered page without a group goes under "Other".
  EXPECT_EQ(list.mid(0, 3), QStringList({"★ FAVOURITES", "Colour", "VIDEO AND PICTURES"}));
  EXPECT_EQ(list.count("Colour"), 1);
  EXPECT_FALSE(list.contains("DVD"));
  EXPECT_EQ(list.indexOf("Clock") > list.indexOf("GRAPHICS AND TOOLS"), true);
  EXPECT_EQ(list.mid(list.size() - 2), QStringList({"OTHER", "Scoreboard Pro"}));
  EXPECT_EQ(dialog.currentName(), "Colour");  // no page named: the first page row

  // Showing hidden types lists them again.
  dialog.showHidden = true;
  dialog.fill("DVD");
  EXPECT_EQ(dialog.currentName(), "DVD");
  // A hidden page asked for while hidden types are not shown: the first page.
  InputSelect other(Engine::get(), "DVD", "");
  EXPECT_EQ(other.currentName(), "Colour");
}

TEST_F(InputSelectTest, RegisteredPagesArePlacedAndBeatBuiltInsButNotFilePages) {
  InputPageRegistry::add(registered("Syphon", "Camera"));
  InputPageRegistry::add(registered("Colour", "", "Placeholder"));   // takes the built-in's place
  InputPageRegistry::add(registered("Video", "", "Placeholder"));    // a file page stays
  InputPageRegistry::add(registered("Late", "Not A Page"));
  InputSelect dialog(Engine::get(), "Colour", "");
  std::vector<QString> order;
  for (const auto& e : dialog.order) order.push_back(e.first);
  const auto at = [&](const QString& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  EXPECT_EQ(at("Syphon"), at("Camera") + 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), QString("Colour")), 1);
  EXPECT_EQ(order.back(), "Late");
  EXPECT_EQ(answer(dialog, "Colour").front().type, "Placeholder");
  dialog.selectPage("Video");
  QString error;
  answer(dialog, "Video", &error);
  EXPECT_EQ(error, "Please select a file to open.");  // the built-in file page
}

TEST_F(InputSelectTest, OkFillsAFreePlaceholderThenInsertsAtTheNumber) {
  InputList& list = Engine::get().inputList();
  list.replace(list.add("Colour", InputSource(), "x")->key, "Blank", InputSource(), "Blank", {}, false);
  store.production.inputs[0].userBlank = false;
  list.add("Camera", InputSource(), "Cam");
  const std::string blankKey = store.production.inputs[0].key;
  InputPageRegistry::add(registered("Two", "", "Clock"));
  InputPageRegistry::list().back().build = [](InputPageRegistry::NewInputs& result) {
    result = [](QString&) {
      return std::vector<NewInput>{{"Clock", InputSource(), "A"}, {"QRCode", InputSource(), "B"}};
    };
    return new QWidget;
  };
  InputSelect dialog(Engine::get(), "Two", "");
  EXPECT_EQ(dialog.number->value(), 1);  // the free placeholder
  dialog.ok();
  ASSERT_EQ(store.production.inputs.size(), 3u);
  EXPECT_EQ(store.production.inputs[0].key, blankKey);  // replaced in place
  EXPECT_EQ(types(), (std::vector<std::string>{"Clock", "QRCode", "Camera"}));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  // A number pointing at an input inserts there.
  InputSelect second(Engine::get(), "Two", "");
  EXPECT_EQ(second.number->value(), 4);
  second.number->setValue(2);
  second.ok();
  EXPECT_EQ(types(), (std::vector<std::string>{"Clock", "Clock", "QRCode", "QRCode", "Camera"}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store.production.inputs[i].number, i + 1);
}

TEST_F(InputSelectTest, PageErrorsAreShownAndNothingIsAdded) {
  InputSelect dialog(Engine::get(), "Audio Input", "");
  ModalAnswers answers({press("OK")});
  dialog.ok();
  ASSERT_EQ(answers.count(), 1);
  EXPECT_TRUE(answers.seen[0].startsWith("Brivane | Please select an Audio Device."));
  EXPECT_TRUE(store.production.inputs.empty());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // A page without a result function: OK does nothing.
  InputPageRegistry::add(registered("Silent"));
  InputPageRegistry::list().back().build = [](InputPageRegistry::NewInputs&) { return new QWidget; };
  InputSelect silent(Engine::get(), "Silent", "");
  silent.ok();
  EXPECT_TRUE(store.production.inputs.empty());
}

TEST_F(InputSelectTest, TypesMapToTheirPages) {
  const std::vector<std::pair<std::string, QString>> cases = {
      {"ColourBars", "Colour"}, {"Blank", "Colour"}, {"DeckLink", "Camera"},
      {"AudioFile", "Audio"},   {"Stream", "Stream / SRT"}, {"Mix", ""}};
  for (const auto& [type, page] : cases) EXPECT_EQ(inputSelectPage(type), page) << type;
  EXPECT_EQ(INPUT_SELECT_TYPES.size(), 21);
  EXPECT_EQ(fileFilter("Images", {"png", "jpg"}), "Images (*.png *.jpg);;All Files (*)");
}

}  // namespace
}  // namespace brv::test
