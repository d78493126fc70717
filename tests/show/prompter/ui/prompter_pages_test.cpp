// The teleprompter's Add Input page (its builder and the loader) and the
// diagnostic shift and contact-sheet functions.
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "../../../ui/ui_kit_support.h"
#include "../../scoreboard/scoreboard_prompter_fixture.h"
#include "show/prompter/prompter_script.h"
#include "show/prompter/prompter_test_hook.h"
#include "show/prompter/ui/prompter_ui.h"
#include "state/test_hooks.h"

namespace brv {
namespace {

// Drives the Add Input page the way a user would, then checks the two image functions behind the
// test hook. The page hands back a build function that turns the editor's present text into a new
// input, or returns none and sets the error text. Loading a file changes both the editor and the
// title of the input built afterwards. The shift cases compare drawn stripe images of known
// offset, first directly, then as PNG files named in a hook call. The hook answers only while the
// global harness flag is set.
TEST(PrompterPage, BuilderNeedsAScriptAndNamesTheLoadedFile) {
  std::function<std::vector<NewInput>(QString&)> build;
  std::unique_ptr<QWidget> page(prompter::prompterInputPage(build));
  auto* editor = page->findChild<QPlainTextEdit*>("prompterScript");
  ASSERT_NE(editor, nullptr);
  QString error;
  auto inputs = build(error);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].title, "Teleprompter");
  EXPECT_EQ(inputs[0].type, "Teleprompter");
  EXPECT_EQ((*inputs[0].source.params)["text"], prompter::defaultScript().toStdString());
  // A full record has 25 keys; those left out here read back as their defaults.
  EXPECT_EQ(inputs[0].source.params->size(), 22u);  // 21 fields and the text

  editor->setPlainText("");
  EXPECT_TRUE(build(error).empty());
  EXPECT_EQ(error, "Please enter or load a script.");

  QTemporaryDir dir;
  const QString path = dir.filePath("Intro Script.md");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Intro\nHello *there*");
  }
  QPushButton* load = nullptr;
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->text() == "Load .txt / .md...") load = b;
  ASSERT_NE(load, nullptr);
  {
    // The answers must be in place before the click, since the file dialog runs its own event loop
    // inside click().
    test::ModalAnswers answers({test::fileAnswer(path)});
    load->click();
  }
  EXPECT_EQ(editor->toPlainText(), "# Intro\nHello there");
  editor->appendPlainText("more");  // an edit after loading keeps the file
  // The message of the refused build is still in here.
  error.clear();
  inputs = build(error);
  ASSERT_EQ(inputs.size(), 1u);
  // The title takes the file's base name without its suffix, while "file" keeps the whole path.
  EXPECT_EQ(inputs[0].title, "Teleprompter - Intro Script");
  EXPECT_EQ((*inputs[0].source.params)["file"], path.toStdString());
  EXPECT_EQ((*inputs[0].source.params)["text"], "# Intro\nHello there\nmore");
}

QImage stripes(int offset) {
  QImage image(200, 300, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  // The bands differ in thickness, from 4 to 11 rows, so a shift by one whole step of 37 does not
  // match as well as the true one. They start above the image and run past its foot, so no edge is
  // left bare.
  for (int y = -40; y < 340; y += 37)
    painter.fillRect(0, y - offset, 200, 5 + (y / 37) % 7, Qt::white);
  return image;
}

TEST(PrompterShift, MeasuresHowFarTheContentMovedUp) {
  EXPECT_EQ(prompter::verticalShift(stripes(0), stripes(0), 400), 0);
  EXPECT_NEAR(prompter::verticalShift(stripes(0), stripes(12), 100), 12, 0.5);
  EXPECT_EQ(prompter::verticalShift(stripes(0), stripes(12), 12), 12);  // at the end: whole
  // These pixels are never filled in, so the 0 must follow from the size of the images, not from
  // their content.
  EXPECT_EQ(prompter::verticalShift(QImage(1, 50, QImage::Format_RGB32),
                                    QImage(1, 50, QImage::Format_RGB32), 10),
            0);
}

TEST(PrompterShift, HookAnswersOnlyWithTheHarness) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.png"), b = dir.filePath("b.png");
  ASSERT_TRUE(stripes(0).save(a));
  ASSERT_TRUE(stripes(12).save(b));
  // The hook hands its measurement over as the text of an ApiError, so "shift=..." arrives through
  // the catch branch.
  const auto run = [](const std::string& name, const std::string& value) {
    try {
      return prompter::prompterTestHook(name, makeCall(name, "", value)) ? std::string("ok")
                                                                         : std::string("no");
    } catch (const ApiError& e) {
      return std::string(e.what());
    }
  };
  const std::string pair = (a + "|" + b).toStdString();
  EXPECT_EQ(run("__PresenterShift", pair), "no");
  // The flag is global to the process and is put back at the end for the tests that follow.
  TestHooks::harnessActive() = true;
  const std::string measured = run("__PresenterShift", pair);
  ASSERT_EQ(measured.substr(0, 6), "shift=");
  EXPECT_NEAR(std::stod(measured.substr(6)), 12, 0.5);
  // A limit below 1, or one that is no number, counts as 1, which then caps the real shift of 12.
  for (const char* max : {"0", "1", "x"})
    EXPECT_EQ(run("__PresenterShift", pair + "|" + max), "shift=1.000000") << max;
  EXPECT_EQ(run("__PresenterShift", a.toStdString()), "missing image");
  EXPECT_EQ(run("__presentershift", pair), "no");

  const QString sheet = dir.filePath("sheet.png");
  EXPECT_EQ(run("__PresenterSheet", (sheet + "|0,0,0,0|32|2").toStdString()), "ok");
  EXPECT_FALSE(QFile::exists(sheet));  // four fields: nothing
  // Five images in two columns take three rows, so the sheet is 152 wide and 3 x 122 + 8 = 374
  // high.
  const QString list = QStringList{a, b, a, b, a}.join(',');
  EXPECT_EQ(run("__PresenterSheet", (sheet + "|0,0,0,0|32|2|" + list).toStdString()), "ok");
  const QImage written(sheet);
  // Cells of 64 (32 is raised), 3 rows of 64 x 300 / 200 + 26.
  EXPECT_EQ(written.size(), QSize(2 * 72 + 8, 3 * (96 + 26) + 8));
  EXPECT_NE(run("__PresenterSheet", ("/nonexistent/dir/s.png|0,0,0,0|64|1|" + a).toStdString()),
            "ok");
  TestHooks::harnessActive() = false;
}

}  // namespace
}  // namespace brv
