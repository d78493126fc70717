// The "Select Function" dialog: listing, filtering and what it returns.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "control/editors/function_help.h"
#include "control/editors/ui/function_picker.h"
#include "editors_fixture.h"
#include "engine/catalog/function_catalog.h"

namespace brv::test {
namespace {

// Opens the function picker through pickFunction and answers it from lambdas that run while the
// dialog is up. They type into the search field, change the category and read the list, the count
// and the help text; the name pickFunction returns is checked after the dialog has closed. The
// last test calls FunctionFilter directly, without a dialog, for the order and matching behind the
// list.
QStringList pickerRows(QWidget& picker) {
  QStringList rows;
  auto* list = child<QListWidget>(picker, "functionList");
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

TEST(FunctionPicker, OpensOnTheCurrentFunctionAndFilters) {
  QString current, help, count, noMatch, noMatchAudio;
  QStringList zoom;
  bool greyed = false;
  ModalAnswers answers({[&](QWidget& picker) {
    auto* list = child<QListWidget>(picker, "functionList");
    auto* search = child<QLineEdit>(picker, "functionSearch");
    // With no row selected currentItem() is null, so the text is read only when there is one.
    current = list->currentItem() ? list->currentItem()->text() : QString();
    help = child<QPlainTextEdit>(picker, "functionHelp")->toPlainText();
    count = child<QLabel>(picker, "functionCount")->text();
    // Blanks around the search text and its case must not matter: " ZOOM " has to find both Zoom
    // and CrossZoom.
    search->setText(" ZOOM ");
    zoom = pickerRows(picker);
    search->setText("qqqzzz");
    noMatch = child<QLabel>(picker, "functionCount")->text();
    // The notice is itself a row, so the list holds one item while the label says 0 functions.
    // Having no item flags keeps it from being selected and returned as a function.
    greyed = list->count() == 1 && list->item(0)->text() == "No matching functions" &&
             list->item(0)->flags() == Qt::NoItemFlags;
    child<QListWidget>(picker, "categoryList")->setCurrentRow(2);  // Audio, search kept
    noMatchAudio = child<QLabel>(picker, "functionCount")->text();
    // A filter that hides the selection keeps it: OK returns it.
    buttonText(picker, "OK")->click();
  }});
  EXPECT_EQ(pickFunction(nullptr, "CrossZoom"), "CrossZoom");
  EXPECT_EQ(current, "CrossZoom");
  EXPECT_EQ(help, functionHelp("CrossZoom"));
  // The expected number comes from the catalog, so functions added there don't break the test.
  EXPECT_EQ(count, QString("%1 functions").arg(functionsInCategory("All").size()));
  EXPECT_TRUE(zoom.contains("Zoom") && zoom.contains("CrossZoom"));
  for (const QString& row : zoom) EXPECT_TRUE(row.contains("zoom", Qt::CaseInsensitive));
  EXPECT_TRUE(greyed);
  EXPECT_EQ(noMatch, "0 functions");
  EXPECT_EQ(noMatchAudio, "0 functions in Audio");
}

TEST(FunctionPicker, EmptyUnlistedAndDoubleClick) {
  bool stayed = false;
  ModalAnswers empty({[&](QWidget& picker) {
    // With nothing selected OK must leave the dialog open; it takes Cancel to close it, and the
    // result is then the empty name passed in.
    buttonText(picker, "OK")->click();
    stayed = picker.isVisible();
    EXPECT_TRUE(child<QPlainTextEdit>(picker, "functionHelp")->toPlainText().isEmpty());
    buttonText(picker, "Cancel")->click();
  }});
  EXPECT_EQ(pickFunction(nullptr, ""), "");
  EXPECT_TRUE(stayed);

  QString help;
  ModalAnswers unlisted({[&](QWidget& picker) {
    // A name outside the catalog selects no row, yet the dialog keeps it: its help comes from the
    // name rules and OK returns it unchanged.
    EXPECT_EQ(child<QListWidget>(picker, "functionList")->currentItem(), nullptr);
    help = child<QPlainTextEdit>(picker, "functionHelp")->toPlainText();
    buttonText(picker, "OK")->click();
  }});
  EXPECT_EQ(pickFunction(nullptr, "NoSuchThingOn"), "NoSuchThingOn");
  EXPECT_EQ(help, "Turn no such thing on.");

  ModalAnswers twice({[&](QWidget& picker) {
    child<QLineEdit>(picker, "functionSearch")->setText("cutdirect");
    auto* list = child<QListWidget>(picker, "functionList");
    list->setCurrentRow(0);
    // The signal is emitted directly instead of simulating two clicks, so the row is made current
    // first, as a real double-click would do. It must close the dialog with that row, without OK.
    Q_EMIT list->itemDoubleClicked(list->item(0));
  }});
  EXPECT_EQ(pickFunction(nullptr, "Fade"), "CutDirect");

  // Return in the search field presses OK.
  ModalAnswers enter({[&](QWidget& picker) {
    auto* search = child<QLineEdit>(picker, "functionSearch");
    search->setText("fade");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &press);
  }});
  EXPECT_EQ(pickFunction(nullptr, "Fade"), "Fade");
}

// A search that leaves one function selects it, so Return picks it, for a
// new shortcut and in place of another function alike.
TEST(FunctionPicker, ReturnWithASingleMatchPicksIt) {
  // An empty name opens the picker with no selection and "Fade" opens it with one that the search
  // hides. The single match must win in both cases.
  for (const char* current : {"", "Fade"}) {
    QStringList rows;
    ModalAnswers enter({[&](QWidget& picker) {
      auto* search = child<QLineEdit>(picker, "functionSearch");
      search->setText("cutdir");
      // The rows are read before Return is sent, because the key closes the dialog.
      rows = pickerRows(picker);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(search, &press);
    }});
    EXPECT_EQ(pickFunction(nullptr, current), "CutDirect") << current;
    EXPECT_EQ(rows, QStringList{"CutDirect"});
  }
}

TEST(FunctionFilter, KeepsCatalogOrderAndMatchesAnyCase) {
  FunctionFilter filter;
  filter.setCategory("All");
  const auto all = filter.matching("");
  // The checks below read index 19, so the test stops here if the catalog has fewer than 20
  // entries.
  ASSERT_GE(all.size(), 20u);
  EXPECT_EQ(*all[0], "Fade");
  EXPECT_EQ(*all[19], "Cut");
  for (const std::string* name : filter.matching("  VoLuMe "))
    EXPECT_NE(QString::fromStdString(*name).toLower().indexOf("volume"), -1);
  // An unknown category matches nothing; it must not fall back to the full list.
  filter.setCategory("NoSuchCategory");
  EXPECT_TRUE(filter.matching("").empty());
}

}  // namespace
}  // namespace brv::test
