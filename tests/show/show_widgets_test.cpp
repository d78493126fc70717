// The show windows' shared helpers: the display font, the input combo box,
// the input-list signature and the function combo box.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QSignalSpy>
#include <QStringListModel>

#include "show/rundown/ui/show_widgets.h"
#include "show_fixture.h"

namespace brv::show {
namespace {

using test::ShowTest;

TEST_F(ShowTest, DisplayFontsAndInputBoxes) {
  // A size of 0 is raised to 1, as QFont does not accept a pixel size of zero or less.
  EXPECT_EQ(displayFont(0, false).pixelSize(), 1);
  EXPECT_EQ(displayFont(48, true).pixelSize(), 48);
  EXPECT_EQ(displayFont(48, true).weight(), QFont::Bold);

  QComboBox box;
  QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
  // A reference may be a number, a key or a title. One that matches no input is shown with a
  // warning sign, and its raw text stays in the item's data, so refilling the box does not lose
  // it.
  const struct {
    std::string ref;
    QString current;
  } cases[] = {{"", "(none)"},
               {"3", "3 Blue"},
               {keyOf(2), "2 Green"},
               {"Red", "1 Red"},
               {"deleted-key", QStringLiteral("\u26A0 deleted-key")}};
  // One box is refilled throughout, so each pass must also replace the previous selection.
  for (const auto& c : cases) {
    fillInputs(&box, c.ref, "(none)");
    EXPECT_EQ(box.currentText(), c.current) << c.ref;
  }
  EXPECT_EQ(changed.count(), 0);  // filling never signals
  EXPECT_EQ(box.currentData().toString(), "deleted-key");

  // The signature ignores the playback position, which changes constantly, but follows a title,
  // which the boxes show.
  const std::string before = inputsSignature();
  Store::get().production.inputs[0].position = 1200;
  EXPECT_EQ(inputsSignature(), before);
  Store::get().production.inputs[0].title = "Crimson";
  EXPECT_NE(inputsSignature(), before);
}

TEST_F(ShowTest, TheFunctionBoxOffersNamesContainingTheText) {
  std::unique_ptr<QComboBox> box(functionCombo());
  EXPECT_TRUE(box->isEditable());
  EXPECT_EQ(box->itemText(0), "");
  EXPECT_NE(box->findText("RundownNext"), -1);
  box->completer()->setCompletionPrefix("next");
  QStringList offered;
  // setCurrentRow returns false past the last match, which ends the loop.
  for (int i = 0; box->completer()->setCurrentRow(i); ++i) offered << box->completer()->currentCompletion();
  EXPECT_TRUE(offered.contains("RundownNext"));
  // One name ends with the typed text and the other begins with it, so matching by prefix alone
  // would miss RundownNext.
  EXPECT_TRUE(offered.contains("NextPlayListEntry"));
  for (const QString& name : offered) EXPECT_TRUE(name.contains("next", Qt::CaseInsensitive)) << name.toStdString();
}

}  // namespace
}  // namespace brv::show
