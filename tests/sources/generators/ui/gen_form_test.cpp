// The generators' settings form: a stored choice its list does not know.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <memory>

#include "app/store.h"
#include "sources/generators/clock_schema.h"
#include "sources/generators/ui/gen_form.h"
#include "sources/generators/ui/gen_pages.h"
#include "test_support.h"
#include "ui/kit/theme.h"

namespace brv::gen {
namespace {

// A stored value of a fixed list that the list lacks shows as stored, as
// one of a computed list does; showing it reports nothing, and a value the
// list has takes its place.
TEST(GenForm, AStoredChoiceTheListLacksShowsAsStored) {
  Field fixed = combo("quality", "Quality", {"Low", "High"}, "Low", "Picture");
  Field computed = combo("source", "Source", {}, "", "Picture");
  computed.optionsFn = [] {
    return std::vector<std::pair<QString, std::string>>{{"Output 1", "Output1"}};
  };
  std::vector<std::string> reported;
  Form form = buildForm(
      {fixed, computed}, json{{"quality", "Ultra"}, {"source", "Output9"}},
      [&](const std::string& key, const json&) { reported.push_back(key); }, nullptr);
  std::unique_ptr<QWidget> owner(form.widget);
  const auto boxes = form.widget->findChildren<QComboBox*>();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0]->currentText(), "Ultra");
  EXPECT_EQ(boxes[1]->currentText(), "Output9");
  form.update(json{{"quality", "High"}, {"source", "Output1"}});
  EXPECT_EQ(boxes[0]->currentText(), "High");
  EXPECT_EQ(boxes[1]->currentText(), "Output 1");
  EXPECT_TRUE(reported.empty());
}

// A text field with a list reads its placeholder whole (the Clock's Label,
// "optional text above the time") on the Add Input page and on the input's
// tab, however narrow their window: the form scrolls rather than cut it.
TEST(GenForm, AListedTextFieldShowsItsPlaceholderWhole) {
  qApp->setStyleSheet(theme::styleSheet());
  const auto placeholdersWhole = [](QWidget& shown) {
    shown.resize(320, 600);
    shown.show();
    test::processPending();
    int checked = 0;
    for (QComboBox* box : shown.findChildren<QComboBox*>()) {
      QLineEdit* edit = box->lineEdit();
      if (!edit || edit->placeholderText().isEmpty() || !box->isVisible()) continue;
      ++checked;
      // The text's room: the edit's rectangle less its frame and margins.
      const int room =
          edit->width() - 2 * 2 - edit->textMargins().left() - edit->textMargins().right();
      EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->placeholderText()))
          << edit->placeholderText().toStdString();
    }
    EXPECT_GE(checked, 1);
  };
  InputPageRegistry::NewInputs builder;
  std::unique_ptr<QWidget> page(inputPage(
      "hint", clockSchema(), nullptr, false, "Clock",
      [](const json&) { return std::string("Clock"); }, builder, nullptr));
  placeholdersWhole(*page);
  InputState clock;
  clock.key = "clock1";
  clock.type = "Clock";
  clock.title = "Clock";
  Store::get().production.inputs.push_back(clock);
  std::unique_ptr<QWidget> tab(settingsTab("clock1", clockSchema(), nullptr));
  placeholdersWhole(*tab);
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace brv::gen
