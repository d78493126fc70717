// The generators' settings form: a stored choice its list does not know.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <memory>

#include "sources/generators/ui/gen_form.h"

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

}  // namespace
}  // namespace brv::gen
