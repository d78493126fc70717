// Windows by id, the toast, the audio mixer window and the Tools menu.
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include "ui/kit/shell.h"

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/startup/crash_recovery.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/kit/dialog_capture.h"
#include "ui/kit/toast.h"
#include "ui/kit/tools_menu.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"
#include "ui/mixer/audio_mixer_window.h"
#include "ui_kit_support.h"

namespace brv::test {
namespace {

// Ids are registered in two tables: add() gives the way to open a dialog, addWindow() the way to
// find its window. Opening needs the first alone, while toggling asks the second whether there is
// something visible to close.
TEST(DialogRegistry, OpensTogglesAndToastsForUnknownIds) {
  clearToasts();
  int opened = 0, replaced = 0;
  DialogRegistry::add("overlay", [&] { ++opened; });
  // Adding an id again replaces its opener; the counters show that the first one no longer runs.
  DialogRegistry::add("overlay", [&] { ++replaced; });
  QWidget window;
  DialogRegistry::addWindow("overlay", [&]() -> QObject* { return &window; });

  openDialogByName("overlay");
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(opened, 0);
  toggleDialogByName("overlay");  // exists but hidden: opens
  EXPECT_EQ(replaced, 2);
  window.show();
  toggleDialogByName("overlay");  // visible: closes
  EXPECT_EQ(replaced, 2);
  EXPECT_FALSE(window.isVisible());

  // open() just reports false for an unknown id. The toast comes from the calls by name that
  // follow.
  EXPECT_FALSE(DialogRegistry::open("Overlay"));  // ids are case-sensitive
  EXPECT_TRUE(toastTexts().isEmpty());
  openDialogByName("xyz");
  toggleDialogByName("Overlay");
  QStringList toasts = toastTexts();
  toasts.sort();  // the order of top-level widgets is not their age
  EXPECT_EQ(toasts,
            QStringList({"Overlay: coming in the next build", "xyz: coming in the next build"}));
  clearToasts();
}

TEST(Toast, SitsCentredNinetyPixelsAboveTheBottomAndExpires) {
  clearToasts();
  showToast("Preset saved", 50);
  // Lives much longer than the first toast, so its being left alone at the end shows that each
  // keeps its own time.
  showToast("Another", 5000);
  QWidget* toast = nullptr;
  // Toasts are top-level labels known by their object name. The name is compared first, so the
  // cast is made on toasts alone.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "brvToast" && static_cast<QLabel*>(w)->text() == "Preset saved")
      toast = w;
  ASSERT_TRUE(toast);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // bottom() is the last row inside the area: on a screen of 1920 x 1080 starting at 0 it is 1079,
  // which puts the toast's top at 989. The middle is (0 + 1919) / 2 = 959, less half the toast's
  // width.
  EXPECT_EQ(toast->y(), area.bottom() - 90);
  EXPECT_EQ(toast->x(), (area.left() + area.right()) / 2 - toast->width() / 2);
  EXPECT_TRUE(toast->windowFlags() & Qt::ToolTip);
  EXPECT_EQ(toastTexts().size(), 2);
  // The limit is generous for slow machines; the wait ends as soon as the short toast is gone.
  EXPECT_TRUE(waitFor([] { return toastTexts() == QStringList({"Another"}); }, 30000));
  clearToasts();
}

// A start-up notice waits for the main window to be on the screen, and is
// then shown for its whole time.
TEST(Toast, AStartupNoticeWaitsForTheMainWindowToBeShown) {
  clearToasts();
  // The main window is a setting of the whole process. It is remembered here and put back at the
  // end, before the local window is destroyed.
  QWidget* before = shellWindow();
  QWidget shell;
  shell.resize(800, 500);
  setShellWindow(&shell);
  showStartupToast("Brivane did not close normally twice in a row: it starts empty", 5000);
  // Looks five times over half a second, so a toast that came and went in between would probably
  // be noticed too.
  for (int i = 0; i < 5; ++i) {
    QTest::qWait(100);
    EXPECT_TRUE(toastTexts().isEmpty()) << "shown before the window";
  }
  shell.show();
  EXPECT_TRUE(waitFor([] {
    return toastTexts() ==
           QStringList({"Brivane did not close normally twice in a row: it starts empty"});
  }));
  // Being exposed means the window system really shows the window, which is more than Qt's own
  // visible flag says.
  EXPECT_TRUE(shell.windowHandle()->isExposed());
  setShellWindow(before);
  clearToasts();
}

// Toasts shown at once are stacked, the newest above, so that none hides
// another's text (a file name the operator needs); a place a toast left is
// taken again by the next one.
TEST(Toast, ToastsShownAtOnceStackInsteadOfCoveringEachOther) {
  clearToasts();
  const auto toast = [](const QString& text) -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "brvToast" && static_cast<QLabel*>(w)->text() == text) return w;
    return nullptr;
  };
  // All three live 5 seconds, so they are on the screen together while their places are compared.
  showToast("Saved /home/op/Documents/Brivane/show.brvp", 5000);
  showToast("Unable to write /home/op/Documents/Brivane/show.brvp", 5000);
  showToast("A third", 5000);
  QWidget* first = toast("Saved /home/op/Documents/Brivane/show.brvp");
  QWidget* second = toast("Unable to write /home/op/Documents/Brivane/show.brvp");
  QWidget* third = toast("A third");
  ASSERT_TRUE(first && second && third);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The oldest keeps the usual place, 90 pixels above the bottom, and later ones go above it.
  EXPECT_EQ(first->y(), area.bottom() - 90);
  EXPECT_FALSE(first->geometry().intersects(second->geometry()));
  EXPECT_FALSE(third->geometry().intersects(first->geometry()));
  EXPECT_FALSE(third->geometry().intersects(second->geometry()));
  EXPECT_LT(second->y(), first->y());
  EXPECT_LT(third->y(), second->y());
  // Deleted outright, so its place is free at once while the two above it stay where they are.
  delete first;
  showToast("In the first one's place", 5000);
  QWidget* fourth = toast("In the first one's place");
  ASSERT_TRUE(fourth);
  // The new toast takes the lowest free place, not the one above the stack.
  EXPECT_EQ(fourth->y(), area.bottom() - 90);
  clearToasts();
}

// A notice longer than the window is wide (the crash recovery's, which
// names the places it opened and what could not be read) wraps within the
// window, every line of it readable, and grows upwards from its foot.
TEST(Toast, ANoticeWiderThanItsWindowWrapsWithinIt) {
  clearToasts();
  QWidget window;
  window.setGeometry(100, 100, 1024, 700);
  window.show();
  ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
  // Fills in a recovery that opened the latest preset, misses two things and could not read two
  // places. This gives the longest kind of notice without a crash or any files.
  LastPresetOpened opened;
  opened.read.kind = LastPresetPlace::Kind::Latest;
  opened.read.kept = QDateTime::currentDateTimeUtc();
  opened.withWhatHolds = true;
  opened.missing = {"input 2 (Guest)", "rows 3 of 40 of the \"rundown\" data"};
  // Copies the opened place, so it has to come after kind and kept are set; the second copy is
  // then turned into another kind.
  opened.unreadable = {opened.read, opened.read};
  opened.unreadable[1].kind = LastPresetPlace::Kind::State;
  const QString text = recoverToast(opened);
  // Checks the premise: on one line the text must be wider than the window's 1024 pixels, or
  // nothing would have to wrap.
  ASSERT_GT(QFontMetrics(QFont()).horizontalAdvance(text), 1024);
  showToast(text, 5000, &window);
  // A second toast is put up before the long one is measured, so the checks hold with a neighbour
  // in the stack.
  showToast("Short", 5000, &window);
  QLabel* toast = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "brvToast" && static_cast<QLabel*>(w)->text() == text)
      toast = static_cast<QLabel*>(w);
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->text(), text) << "the whole notice";
  EXPECT_TRUE(toast->wordWrap());
  const QRect frame = window.frameGeometry();
  EXPECT_GE(toast->x(), frame.left());
  EXPECT_LE(toast->geometry().right(), frame.right());
  EXPECT_LE(toast->geometry().bottom(), frame.bottom());
  // Every line of the wrapped text fits inside the toast's padding.
  const QRect inside = toast->contentsRect().adjusted(14, 8, -14, -8);
  // Lays the text out again at the width inside the padding. The height may come out larger than
  // the rectangle given, and that is how a cut-off line would show.
  const QRect needed = toast->fontMetrics().boundingRect(inside, Qt::TextWordWrap, text);
  EXPECT_LE(needed.height(), toast->contentsRect().height()) << needed.height();
  // Guards against a toast that fits the window by keeping to one line and cutting its text.
  EXPECT_GT(toast->height(), 2 * toast->fontMetrics().height()) << "several lines";
  clearToasts();
}

// A notice of several lines (a remote caller's open names what it stops,
// one a line) over a main window as tall as its screen stands within the
// screen, every line of it shown, growing upwards from a one-line toast's
// foot.
TEST(Toast, ANoticeOfSeveralLinesStandsWithinTheScreen) {
  clearToasts();
  QWidget* before = shellWindow();
  QWidget shell;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Covers the whole usable screen, so a toast that leaves the window also leaves the screen.
  shell.setGeometry(area);
  shell.show();
  setShellWindow(&shell);
  ASSERT_TRUE(waitFor([&] { return shell.isVisible(); }));
  // Lines that fit the width: the toast does not wrap, it is the lines
  // themselves that make it tall.
  const QString text =
      QStringList{"A remote caller opens a preset: Undo brings back \"Evening show\"",
                  "The recording stops.",
                  "The stream goes on with the opened preset's program.",
                  "The running play list goes on at its next step with the opened preset's.",
                  "The running rundown (2/3 Interview) stops and gives way to the opened preset's.",
                  "Overlay 1 (Lower third) gives way to the opened preset's overlays.",
                  "Overlay 2 (Logo) gives way to the opened preset's overlays."}
          .join('\n');
  showToast(text, 8000);
  showToast("Short", 8000);
  QLabel* toast = nullptr;
  QWidget* shortOne = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "brvToast") {
      if (static_cast<QLabel*>(w)->text() == text) toast = static_cast<QLabel*>(w);
      if (static_cast<QLabel*>(w)->text() == "Short") shortOne = w;
    }
  ASSERT_TRUE(toast && shortOne);
  // The whole toast must lie in the area. A tall notice placed by its top, as a one-line toast
  // could be, would run over the lower edge.
  EXPECT_TRUE(area.contains(toast->geometry()))
      << toast->geometry().top() << " to " << toast->geometry().bottom() << " on a screen of "
      << area.height() << " lines";
  EXPECT_FALSE(toast->geometry().intersects(shortOne->geometry()));
  // Measured at the width the label really has, so the height needed for all seven lines is
  // compared with the height there is.
  const QRect needed =
      toast->fontMetrics().boundingRect(toast->contentsRect(), Qt::TextWordWrap, text);
  EXPECT_LE(needed.height(), toast->contentsRect().height()) << "every line shown";
  EXPECT_LT(shortOne->y(), toast->y()) << "the next toast stands above it";
  setShellWindow(before);
  clearToasts();
}

// Unlike dialogs that are found again by id, each call makes another mixer window, so the two
// calls must leave two on the screen.
TEST(DialogRegistry, AudioMixerWindowsAreNewEachTime) {
  openAudioMixerWindow(Engine::get());
  openAudioMixerWindow(Engine::get());
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Audio Mixer" && w->isVisible()) {
      ++windows;
      EXPECT_EQ(w->size(), QSize(900, 420));
      EXPECT_TRUE(w->findChild<QWidget*>("audioMixerPanel"));
      // Closed as soon as it is checked. The loop runs over a copy of the window list, so closing
      // does not disturb it.
      w->close();
    }
  EXPECT_EQ(windows, 2);
}

// The Tools menu with its settings in a folder of the test's.
class ToolsMenuTest : public ::testing::Test {
 protected:
  // Settings go to the temporary folder before any test opens the menu, so favourites start at
  // their defaults and the user's own are left alone.
  ToolsMenuTest() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    // The menu's favourites live in the data folder's layout file.
    Paths::setDataDirOverride(dir.path());
    // The registry is one list for the process, so entries from elsewhere are dropped and the
    // menu's contents are known exactly.
    ToolsMenuRegistry::list().clear();
    ToolsMenuRegistry::add({"Rundown", [this] { ++ran; }, "Show Control"});
    ToolsMenuRegistry::add({"Production Clocks", {}, "Show Control"});
    ToolsMenuRegistry::add({QString::fromUtf8("Command Palette  (Ctrl/Cmd+K)"), {}, "Control"});
    ToolsMenuRegistry::add({"Loose End", {}, ""});
    ToolsMenuRegistry::add({"Render Graph", {}, "General"});
  }
  // The Rundown entry's action holds a pointer to this fixture, so the list is emptied before the
  // fixture goes.
  ~ToolsMenuTest() override { ToolsMenuRegistry::list().clear(); }

  // The menu's top section and its submenus, as built for one opening.
  QStringList openMenu(const QString& pick = QString()) {
    QStringList top;
    ModalAnswers answers({[&](QWidget& modal) {
      auto& menu = static_cast<QMenu&>(modal);
      for (QAction* a : menu.actions()) {
        if (a->isSeparator()) {
          top << "-";
          continue;
        }
        QString entry = a->text();
        if (a->menu()) {
          QStringList sub;
          for (QAction* s : a->menu()->actions()) sub << s->text();
          entry += "[" + sub.join(",") + "]";
        }
        top << entry;
      }
      // With nothing to pick, or a path that is not found, the menu is closed here; otherwise it
      // would stay open and showToolsMenu() would not return.
      if (pick.isEmpty() || !chooseMenuPath(menu, pick)) menu.close();
    }});
    showToolsMenu(QPoint(400, 900));
    return top;
  }

  QTemporaryDir dir;
  int ran = 0;
};

TEST_F(ToolsMenuTest, FavouritesInTableOrderThenGroupsThenCustomize) {
  const QStringList menu = openMenu("Show Control|Rundown");
  EXPECT_EQ(ran, 1);
  // The first eight entries are the menu's own, and Render Graph, added by the fixture to the same
  // group, follows them.
  const QString general =
      "General[Data Sources Manager,Triggers Manager,Audio Bus Manager,Title Designer,Video "
      "Tools,Media Converter,Diagnostics,Open Web Controller in Browser,Render Graph]";
  // Favourites come up to the first separator, in the order of the table. Render Graph is missing
  // there because it is no default favourite, and Loose End is gathered under More.
  EXPECT_EQ(menu, QStringList({"Data Sources Manager", "Triggers Manager", "Audio Bus Manager",
                               "Title Designer", "Rundown", "Production Clocks",
                               "Command Palette  (Ctrl/Cmd+K)", "-", general,
                               "Show Control[Rundown,Production Clocks]",
                               "Control[Command Palette  (Ctrl/Cmd+K)]", "More[Loose End]", "-",
                               QString::fromUtf8("Customize Tools Menu…")}));
}

TEST_F(ToolsMenuTest, CustomizeStoresTicksEmptyStaysEmptyAndDefaultRestores) {
  // Opens the dialog and returns its window, or null if none is visible. The cast gives both
  // returns the same type, which the lambda needs.
  auto customize = [] {
    openCustomizeTools();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "Customize Tools Menu" && w->isVisible()) return w;
    return static_cast<QWidget*>(nullptr);
  };
  // Turns null when the dialog is deleted, which is how the test sees that OK also disposes of it.
  QPointer<QWidget> dialog = customize();
  ASSERT_TRUE(dialog);
  auto* list = dialog->findChild<QListWidget*>();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->item(0)->text(), "General");
  // A group's heading is a row without any flags, so it can be neither ticked nor selected. The
  // entries below it are indented by three spaces, which the comparisons have to include.
  EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
  EXPECT_EQ(list->item(1)->text(), "   Data Sources Manager");
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->flags() & Qt::ItemIsUserCheckable)
      list->item(i)->setCheckState(Qt::Unchecked);
  clickModalButton(*dialog, "OK");
  // Runs the deletions put off until later, so that the pointer can be checked right away.
  flushDeletes();
  EXPECT_FALSE(dialog);
  // An empty choice is stored as such and is not mistaken for one never made, which would bring
  // the defaults back.
  EXPECT_TRUE(loadToolFavourites().isEmpty());
  // Without favourites the menu begins with the separator that otherwise follows them.
  EXPECT_EQ(openMenu().first(), "-");

  dialog = customize();
  // The earlier list was deleted with its dialog, so it has to be looked up again.
  list = dialog->findChild<QListWidget*>();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == "   Render Graph" || list->item(i)->text() == "   Rundown")
      list->item(i)->setCheckState(Qt::Checked);
  clickModalButton(*dialog, "OK");
  // Stored in the dialog's grouped order, listed in table order.
  EXPECT_EQ(loadToolFavourites(), QStringList({"Render Graph", "Rundown"}));
  // The fixture registers Rundown first and Render Graph last, and the menu follows that order,
  // not the stored one.
  EXPECT_EQ(openMenu().mid(0, 2), QStringList({"Rundown", "Render Graph"}));

  dialog = customize();
  clickModalButton(*dialog, "Default");
  // Default takes effect without OK, as the favourites are read straight after the click.
  EXPECT_EQ(loadToolFavourites().first(), "Title Designer");
  // More names than the seven favourites the untouched menu shows in the test above: a stored name
  // without an entry in this menu is passed over.
  EXPECT_EQ(loadToolFavourites().size(), 10);
  processPending();
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// The capture opens a dialog by its id, saves a picture of it, prints a line about it and closes
// it. The test follows this through the printed text, the picture file and the dialog's deletion.
TEST(DialogCapture, OpensTheWindowThenReportsAndClosesItsDialogs) {
  QDialog* dialog = new QDialog;
  // Closing deletes the dialog, so the watching pointer turning null marks the end of the whole
  // sequence.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle("Streaming Settings");
  dialog->resize(120, 80);
  QPointer<QDialog> watch = dialog;
  DialogRegistry::add("captureMe", [dialog] { dialog->show(); });
  QTemporaryDir dir;
  const QString picture = dir.filePath("dialog.png");
  // Standard output is caught before the capture is armed, so the report cannot slip past.
  testing::internal::CaptureStdout();
  // The first argument is split at commas: the id comes first and the picture's path third. The
  // second argument becomes the prefix in the report, "[outputs-dialog]".
  armDialogCapture("captureMe,," + picture, "outputs", 0, 0);
  ASSERT_TRUE(waitFor([&] { return !watch; }));  // shown, reported, closed and deleted
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[outputs-dialog] Streaming Settings saved\n"), std::string::npos) << out;
  EXPECT_TRUE(QFile::exists(picture));

  testing::internal::CaptureStdout();
  armDialogCapture(",,", "outputs", 0, 0);  // no id: nothing happens
  // Gives anything armed by mistake several turns of the event loop to show itself before the
  // output is compared with nothing.
  for (int i = 0; i < 5; ++i) processPending();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace brv::test
