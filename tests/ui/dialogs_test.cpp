// The small shared dialogs and menus: input search, category names, the
// Add Input quick menu, output toggles and the External menu, snapshots
// and the news channel window; a stored value shown in a combo box of
// choices.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "test_support.h"
#include "theme_kept.h"
#include "ui/kit/add_input_menu.h"
#include "ui/kit/input_dialogs.h"
#include "ui/kit/news_channel.h"
#include "ui/kit/output_toggles.h"
#include "ui/kit/snapshot_dialog.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"
#include "ui_kit_support.h"

namespace brv::test {
namespace {

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.filePath("data"));
    store.setSettingsSaveDelayMs(0);
    store.production = ProductionState();
    store.settings = AppSettings();
    clearToasts();
  }
  void TearDown() override { clearToasts(); }
  QTemporaryDir dir;
  Store& store = Store::get();
};

ModalAnswers::Step typeAnd(const QString& text, const QString& button) {
  return then([text](QWidget& m) { m.findChild<QLineEdit*>()->setText(text); }, button);
}

// The small modal dialogs keep the width they are built with once sized
// to their content: Input Search 340, Category Names 380.
TEST_F(DialogsTest, SmallDialogsKeepTheirWidth) {
  int search = 0, names = 0;
  {
    ModalAnswers answers({[&](QWidget& m) {
      search = m.width();
      clickModalButton(m, "Clear");
    }});
    openInputSearch();
  }
  {
    ModalAnswers answers({[&](QWidget& m) {
      names = m.width();
      clickModalButton(m, "Cancel");
    }});
    openCategoryNames(0);
  }
  EXPECT_EQ(search, 340);
  EXPECT_EQ(names, 380);
}

// A window sized by its width alone opens as high as what it was filled
// with needs: a wrapped text reads whole and no row is squeezed.
TEST_F(DialogsTest, AWindowSizedByItsWidthOpensAsHighAsItsContent) {
  Window w("Filled", 420, 0, nullptr, true);
  auto* intro = new QLabel(
      QString("A long explanation that wraps onto several lines at this width. ").repeated(4));
  intro->setWordWrap(true);
  w.bodyLayout->addWidget(intro);
  std::vector<QLineEdit*> rows;
  for (int i = 0; i < 6; ++i) {
    rows.push_back(new QLineEdit);
    w.bodyLayout->addWidget(rows.back());
  }
  w.addFooterButton("Close", true);
  w.show();
  test::processPending();
  EXPECT_EQ(w.width(), 420);
  EXPECT_GE(intro->height(), intro->heightForWidth(intro->width()));
  for (QLineEdit* row : rows) EXPECT_GE(row->height(), row->minimumSizeHint().height());
}

TEST_F(DialogsTest, InputSearchTrimsClearsAndKeepsTheProductionSaved) {
  {
    ModalAnswers answers({typeAnd("  cam 2 ", "OK")});
    openInputSearch();
  }
  EXPECT_EQ(store.production.ui.search, "cam 2");
  {
    ModalAnswers answers({[](QWidget& m) {
      auto* edit = m.findChild<QLineEdit*>();
      EXPECT_EQ(edit->text(), "cam 2");
      EXPECT_EQ(edit->placeholderText(), "Input name");
      edit->setText("slides");
      Q_EMIT edit->returnPressed();
    }});
    openInputSearch();
  }
  EXPECT_EQ(store.production.ui.search, "slides");
  {
    ModalAnswers answers({press("Clear")});
    openInputSearch();
  }
  EXPECT_EQ(store.production.ui.search, "");
  {
    ModalAnswers answers({[](QWidget& m) {  // closed another way
      m.findChild<QLineEdit*>()->setText("x");
      m.close();
    }});
    openInputSearch();
  }
  EXPECT_EQ(store.production.ui.search, "");
  EXPECT_FALSE(store.production.unsaved);
}

// A tool window whose default button is Close: Return in any of its text
// fields runs the field's own handler and leaves the window open; a field
// marked for it presses the default button.
TEST_F(DialogsTest, ReturnInATextFieldKeepsAToolWindowOpen) {
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"line edit", [] { return new QLineEdit("127.0.0.1:9000 /go"); }, false},
      {"spin box", [] { return new QSpinBox; }, false},
      {"double spin box", [] { return new QDoubleSpinBox; }, false},
      {"editable combo box",
       [] {
         auto* combo = new QComboBox;
         combo->setEditable(true);
         return combo;
       },
       false},
      {"line edit whose handler moves the focus",
       [] {
         auto* line = new QLineEdit("abc");
         QObject::connect(line, &QLineEdit::returnPressed, line, &QWidget::clearFocus);
         return line;
       },
       false},
      {"marked line edit",
       [] {
         auto* line = new QLineEdit;
         Window::letReturnPressDefault(line);
         return line;
       },
       true},
  };
  for (const Case& c : cases) {
    QPointer<Window> window = new Window("Tool", 300, 120, nullptr, true);
    QWidget* field = c.make();
    window->bodyLayout->addWidget(field);
    int returns = 0;
    if (auto* line = qobject_cast<QLineEdit*>(field))
      QObject::connect(line, &QLineEdit::returnPressed, [&returns] { ++returns; });
    QObject::connect(window->addFooterButton("Close", true), &QPushButton::clicked, window,
                     &QWidget::close);
    window->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(!window->isVisible(), c.closes) << c.name;
    if (qobject_cast<QLineEdit*>(field)) {
      EXPECT_EQ(returns, 1) << c.name;
    }
    delete window.data();
  }
}

// A question asked while a closed window waits for its deletion (as a
// dialog's window does once it is answered) stands over a window that
// stays: that deletion, run in the question's own event loop, takes nothing
// of the question with it, and the question is answered.
TEST_F(DialogsTest, AQuestionAskedWhileAClosedWindowWaitsForItsDeletionIsAnswered) {
  auto* closed = new Window("Closed", 300, 120, nullptr, false);
  const QPointer<Window> gone(closed);
  ModalAnswers answers({[closed](QWidget&) { closed->reject(); }, press("Yes")});
  runModal(*closed);
  closed->deleteLater();
  EXPECT_TRUE(askYesNo("Go on?", "Question"));
  EXPECT_EQ(answers.count(), 2);
  flushDeletes();
  EXPECT_FALSE(gone);
}

// A tool window opened by its id from a modal dialog stands over the dialog
// and takes the operator's input; closed, it is modeless again.
TEST_F(DialogsTest, AWindowOpenedFromAModalDialogStandsOverIt) {
  QPointer<Window> tool;
  DialogRegistry::add("overModalTool", [&tool] {
    if (!tool) tool = new Window("Tool", 300, 120, nullptr, true);
    tool->show();
  });
  Window dialog("Binding", 300, 120, nullptr, false);
  bool checked = false;
  ModalAnswers answers({[&](QWidget& modal) {
    EXPECT_EQ(&modal, &dialog);
    openDialogByName("overModalTool");
    ASSERT_TRUE(tool && tool->isVisible());
    EXPECT_EQ(tool->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), tool.data());
    tool->close();
    flushDeletes();
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    checked = true;
    dialog.reject();
  }});
  runModal(dialog);
  EXPECT_TRUE(checked);
  flushDeletes();
  // Opened with no modal dialog, it stays a modeless tool window.
  openDialogByName("overModalTool");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->windowModality(), Qt::NonModal);

  // Open already, behind the dialog, and only raised by its opener: the
  // window its id names comes over the dialog too.
  DialogRegistry::addWindow("overModalTool",
                            [&tool] { return static_cast<QObject*>(tool.data()); });
  Window again("Binding", 300, 120, nullptr, false);
  bool raised = false;
  ModalAnswers second({[&](QWidget&) {
    openDialogByName("overModalTool");
    ASSERT_TRUE(tool && tool->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), tool.data());
    tool->hide();
    EXPECT_EQ(tool->windowModality(), Qt::NonModal);
    raised = true;
    again.reject();
  }});
  runModal(again);
  EXPECT_TRUE(raised);
  delete tool.data();
}

TEST_F(DialogsTest, CategoryNamesCountsFocusResetAndDefaults) {
  store.production.categoryNames = {"All", "Cameras"};
  for (int category : {2, 4, 4}) {
    InputState in;
    in.key = std::to_string(store.production.inputs.size());
    in.category = category;
    store.production.inputs.push_back(in);
  }
  const auto rows = [](QWidget& m) {
    QStringList out;
    for (QLineEdit* e : m.findChildren<QLineEdit*>()) out << e->text();
    return out;
  };
  const auto counts = [](QWidget& m) {
    QStringList out;
    for (QLabel* l : m.findChildren<QLabel*>())
      if (l->text().contains(" input")) out << l->text();
    return out;
  };
  {
    ModalAnswers answers({[&](QWidget& m) {
      EXPECT_EQ(rows(m), QStringList({"Cameras", "Green", "Orange", "Purple", "Aqua", "Blue"}));
      EXPECT_EQ(counts(m), QStringList({"0 inputs", "1 input", "0 inputs", "2 inputs", "0 inputs",
                                        "0 inputs"}));
      auto edits = m.findChildren<QLineEdit*>();
      EXPECT_EQ(m.focusWidget(), edits[3]);
      EXPECT_EQ(edits[3]->selectedText(), "Purple");
      clickModalButton(m, "Reset");
      EXPECT_EQ(rows(m).first(), "Red");
      clickModalButton(m, "Cancel");
    }});
    openCategoryNames(4);
  }
  EXPECT_EQ(store.production.categoryNames.size(), 2u);
  EXPECT_FALSE(store.production.unsaved);
  {
    ModalAnswers answers({[&](QWidget& m) {
      auto edits = m.findChildren<QLineEdit*>();
      EXPECT_EQ(m.focusWidget(), edits[0]);
      EXPECT_EQ(edits[0]->selectedText(), "");
      edits[0]->setText("  ");
      edits[1]->setText(" Guests ");
      clickModalButton(m, "OK");
    }});
    openCategoryNames(0);
  }
  EXPECT_EQ(store.production.categoryNames,
            (std::vector<std::string>{"All", "Red", "Guests", "Orange", "Purple", "Aqua", "Blue"}));
  EXPECT_TRUE(store.production.unsaved);
}

TEST_F(DialogsTest, AddInputMenuAddsTypesAndOpensPages) {
  InputPageRegistry::list().clear();
  const auto page = [](const QString& name, const QString& iconName, bool inMenu) {
    InputPageRegistry::Page p;
    p.name = name;
    p.icon = iconName;
    p.inMenu = inMenu;
    return p;
  };
  InputPageRegistry::add(page("Zoom Rooms", "", true));
  InputPageRegistry::add(page("Hidden", "camera", false));
  InputPageRegistry::add(page("Cameras", "camera", true));
  QStringList pages;
  UiCatalog::openInputSelect() = [&](const QString& page) { pages << page; };
  const QString folder = dir.filePath("pictures");
  QDir().mkpath(folder);
  const QString song = dir.filePath("song.mp3");
  writeFile(song, "x");
  QStringList entries;
  const auto addVia = [&](std::vector<ModalAnswers::Step> steps) {
    ModalAnswers answers(std::move(steps));
    showAddInputMenu(Engine::get().inputList(), QPoint(100, 100));
    return answers.seen;
  };
  addVia({[&](QWidget& m) {
    for (QAction* a : static_cast<QMenu&>(m).actions()) entries << (a->isSeparator() ? "-" : a->text());
    chooseMenuPath(static_cast<QMenu&>(m), "Colour Bars");
  }});
  EXPECT_EQ(entries, QStringList({"Blank", "Colour Bars", "Video", "Title", "List", "Image", "Photos",
                                  "PowerPoint", "Audio", "Zoom", "-", "Mix", "Output", "Preview", "-",
                                  "Zoom Rooms", "Cameras", "-", "More"}));
  addVia({pick("Audio|Browse..."), fileAnswer(song)});
  addVia({pick("Photos|Browse..."), fileAnswer("")});  // cancelled: nothing
  addVia({pick("Photos|Browse..."), fileAnswer(folder)});
  addVia({pick("Title|More...")});
  addVia({pick("Cameras")});
  addVia({pick("More")});
  const auto& inputs = store.production.inputs;
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].type, "ColourBars");
  EXPECT_EQ(inputs[1].type, "AudioFile");
  EXPECT_EQ(inputs[1].source.path.value_or(""), song.toStdString());
  EXPECT_EQ(inputs[2].type, "Photos");
  EXPECT_EQ(inputs[2].source.path.value_or(""), folder.toStdString());
  EXPECT_EQ(pages, QStringList({"Title", "Cameras", ""}));
  UiCatalog::openInputSelect() = {};
  InputPageRegistry::list().clear();
}

// The output functions as the engine sees them: recorded, running flags
// flipped.
class OutputToggleTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    resetRecordingSetupAccepted();
    hook = Engine::get().functions().addCallHook([this](const std::string& name, const FunctionCall&) {
      calls.push_back(name);
      if (failWith.empty()) return true;
      throw std::runtime_error(failWith);
    });
    UiCatalog::openRecordingSetup() = [this] {
      ++setups;
      return acceptSetup;
    };
  }
  void TearDown() override {
    Engine::get().functions().removeCallHook(hook);
    UiCatalog::openRecordingSetup() = {};
    DialogsTest::TearDown();
  }
  std::vector<std::string> calls;
  std::string failWith;
  int setups = 0;
  bool acceptSetup = true;
  FunctionEngine::HookId hook{};
};

TEST_F(OutputToggleTest, LockConfirmSetupAndRunning) {
  struct Case {
    const char* name;
    bool running, locked, confirm;
    const char* answer;  // to the question, when one comes
    const char* expected;
    int questions;
  };
  const Case cases[] = {
      {"Recording", true, true, true, "Yes", "", 0},
      {"Recording", true, false, true, "No", "", 1},
      {"Recording", true, false, true, "Yes", "StopRecording", 1},
      {"Recording", true, false, false, "", "StopRecording", 0},
      {"PlayList", true, true, true, "", "StopPlayList", 0},
      {"Streaming", true, false, false, "", "StopStreaming", 0},
      {"Streaming", false, true, true, "", "StartStreaming", 0},
      {"External", false, false, true, "", "StartExternal", 0},
      {"ZiredAvazoz", true, false, true, "Yes", "StopZiredAvazoz", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.running ? " running" : " idle"));
    OutputStatus& s = store.production.outputStatus;
    s = OutputStatus();
    const std::string name = c.name;
    s.recording = name == "Recording" && c.running;
    s.playList = name == "PlayList" && c.running;
    s.ziredAvazoz = name == "ZiredAvazoz" && c.running;
    s.streaming[2] = name == "Streaming" && c.running;
    store.production.ui.locked = c.locked;
    store.settings.options.confirmOutputs = c.confirm;
    calls.clear();
    ModalAnswers answers({press(c.answer)});
    toggleOutput(Engine::get().functions(), c.name);
    EXPECT_EQ(answers.count(), c.questions);
    if (c.questions) {
      EXPECT_TRUE(answers.seen[0].contains(QString("Stop %1?").arg(c.name)));
    }
    EXPECT_EQ(calls, std::string(c.expected).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.expected});
  }
}

TEST_F(OutputToggleTest, RecordingSetupBeforeTheFirstRecordingAndFailuresShown) {
  store.settings.recording.autoSetup = false;
  acceptSetup = false;
  toggleOutput(Engine::get().functions(), "Recording");
  EXPECT_TRUE(calls.empty());
  acceptSetup = true;
  toggleOutput(Engine::get().functions(), "Recording");
  toggleOutput(Engine::get().functions(), "Recording");
  EXPECT_EQ(setups, 2);  // accepted once: not asked again in this run
  EXPECT_EQ(calls.size(), 2u);
  resetRecordingSetupAccepted();
  store.settings.recording.autoSetup = true;
  failWith = "No recording folder";
  ModalAnswers answers({press("OK")});
  toggleOutput(Engine::get().functions(), "Recording");
  EXPECT_EQ(setups, 2);
  ASSERT_EQ(answers.count(), 1);
  EXPECT_TRUE(answers.seen[0].contains("No recording folder"));
}

TEST_F(OutputToggleTest, ExternalMenuEntries) {
  store.settings.outputs.slots.resize(10);
  store.settings.outputs.slots[1].srtSettings.enabled = true;
  store.production.outputStatus.virtualCameras[2] = true;
  QStringList lines;
  ModalAnswers answers({[&](QWidget& m) {
    for (QAction* a : static_cast<QMenu&>(m).actions()) {
      if (a->isSeparator()) continue;
      lines << a->text();
      if (QMenu* sub = a->menu()) {
        for (QAction* s : sub->actions())
          if (!s->isSeparator())
            lines << QString("  %1%2%3").arg(s->text(), s->isEnabled() ? "" : " (off)",
                                           s->isChecked() ? " (on)" : "");
      }
    }
    chooseMenuPath(static_cast<QMenu&>(m), "SRT|2 (Enabled)");
  }});
  showExternalMenu(Engine::get().functions(), QPoint(10, 10));
  EXPECT_EQ(lines.mid(0, 7), QStringList({"Output 2", "Output 3", "Output 4", "Output 5",
                                          "Output 6", "Output 7", "Output 8"}));
  EXPECT_EQ(lines[7], "SRT");
  EXPECT_EQ(lines[8], "  1 (Disabled) (off)");
  EXPECT_EQ(lines[9], "  2 (Enabled)");
  EXPECT_EQ(lines[15], "  8 (Disabled) (off)");
  EXPECT_EQ(lines[16], "Virtual Camera");
  EXPECT_EQ(lines[19], "  Brivane Video 3 (Output 3) (on)");
  EXPECT_EQ(lines.last(), "External Output Settings");
  EXPECT_EQ(calls, std::vector<std::string>{"StartStopSRTOutput"});
}

TEST_F(DialogsTest, SnapshotsSaveWithoutAlphaOrSayWhy) {
  const QDateTime when(QDate(2026, 12, 15), QTime(19, 50, 7));
  EXPECT_EQ(snapshotFileName(when), "Brivane Capture 15 December 2026 19-50-07.png");
  QImage picture(64, 36, QImage::Format_ARGB32);
  picture.fill(QColor(10, 200, 30, 128));
  int reads = 0;
  programPictureReader() = [&] {
    ++reads;
    return picture;
  };
  for (const char* name : {"a.png", "b.jpg", "c.bmp"}) {
    const QString path = dir.filePath(name);
    ModalAnswers answers({fileAnswer(path)});
    takeSnapshotDialog();
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QFileInfo(path).suffix().replace("jpg", "jpeg").toLatin1()) << name;
    const QImage read = reader.read();
    EXPECT_EQ(read.size(), QSize(64, 36));
    EXPECT_FALSE(read.hasAlphaChannel()) << name;
  }
  {
    ModalAnswers answers({fileAnswer("")});
    takeSnapshotDialog();
  }
  EXPECT_EQ(reads, 3);
  picture = QImage();
  const QString bad = dir.filePath("d.png");
  ModalAnswers answers({fileAnswer(bad), press("OK")});
  takeSnapshotDialog();
  ASSERT_EQ(answers.count(), 2);
  EXPECT_TRUE(answers.seen[1].contains("Unable to save " + bad));
  EXPECT_FALSE(QFile::exists(bad));
  programPictureReader() = {};
}

TEST_F(DialogsTest, NewsChannelOpensOnceWithItsQrCode) {
  const QImage qr = qrPicture("https://t.me/brivane");
  ASSERT_FALSE(qr.isNull());
  const int n = (qr.width() - 48) / 6;
  EXPECT_EQ((qr.width() - 48) % 6, 0);
  EXPECT_EQ(qr.width(), qr.height());
  EXPECT_EQ(QColor(qr.pixel(24, 24)), QColor(Qt::black));  // finder pattern corner
  EXPECT_EQ(QColor(qr.pixel(23, 23)), QColor(Qt::white));  // quiet zone
  EXPECT_GE(n, 21);
  DialogRegistry::add("telegram", [] { openTelegramChannel(); });
  openDialogByName("telegram");
  openTelegramChannel();
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Brivane on Telegram" && w->isVisible()) {
      ++windows;
      auto* label = w->findChild<QLabel*>("telegramQr");
      ASSERT_TRUE(label);
      EXPECT_GE(w->width(), 420);
      EXPECT_EQ(label->pixmap().size(), qr.size());
      w->close();
    }
  EXPECT_EQ(windows, 1);
}

// The file dialogs open large enough to show their columns whole (a PNG's
// type is not "PNG...age"), within the list's width (Qt keeps the columns
// of the last dialog for the next one), with the icon theme's toolbar icons
// in buttons that have room for them.
TEST_F(DialogsTest, FileDialogsShowTheirColumnsAndToolbarIcons) {
  const ThemeKept themeKept;
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  EXPECT_EQ(QIcon::themeName(), theme::kIconTheme) << "installed by tools/install-deps.sh";
  // A folder of the listed files alone: the data folder beside them gets
  // the way back's states whenever a checkpoint is written.
  QTemporaryDir listed;
  ASSERT_TRUE(writeFile(listed.filePath("picture.png"), "not really"));
  ASSERT_TRUE(writeFile(listed.filePath("a clip with a name that is rather long.mkv"), "x"));
  // A preset is JSON text: its type is this program's, not "plain text
  // document"; a text file's type is shown whole.
  ASSERT_TRUE(writeFile(listed.filePath("show.brvp"), "{\"format\": \"Brivane-preset\"}"));
  ASSERT_TRUE(writeFile(listed.filePath("notes.txt"), "plain words"));
  const int files = 4;
  QSize shown;
  QStringList clipped, iconless, overflowing, presetTypes;
  bool widening = false;
  const auto look = [&](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    ASSERT_TRUE(dialog);
    // Closed however the look ends: a failed assertion returns early, and
    // a dialog left open would hold its caller for ever.
    const auto close = qScopeGuard([dialog] { dialog->reject(); });
    shown = dialog->size();
    auto* view = dialog->findChild<QTreeView*>("treeView");
    ASSERT_TRUE(view);
    // The folder is read in the background: wait until it is listed.
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < 400 && model->rowCount(root) < files; ++i) QTest::qWait(10);
    ASSERT_EQ(model->rowCount(root), files);
    const QFontMetrics metrics(view->font());
    for (int row = 0; row < files; ++row) {
      for (int column = 0; column < 4; ++column) {
        const QString text = model->index(row, column, root).data().toString();
        if (metrics.horizontalAdvance(text) + 8 > view->header()->sectionSize(column))
          clipped << text;
      }
      if (model->index(row, 0, root).data().toString() == "show.brvp")
        presetTypes << model->index(row, 2, root).data().toString();
    }
    QTest::qWait(0);  // the names' column takes the spare width once shown
    int columns = 0;
    for (int column = 0; column < view->header()->count(); ++column)
      if (!view->header()->isSectionHidden(column)) columns += view->header()->sectionSize(column);
    if (columns > view->viewport()->width())
      overflowing
          << QString("%1 px of columns in %2 px").arg(columns).arg(view->viewport()->width());
    for (const char* name : {"backButton", "forwardButton", "toParentButton", "newFolderButton",
                             "listModeButton", "detailModeButton"}) {
      auto* button = dialog->findChild<QToolButton*>(name);
      if (!button || button->icon().isNull() || button->width() < 20 || button->height() < 20)
        iconless << name;
    }
    if (widening) view->header()->resizeSection(0, 618);
  };
  // The operator widens the names' column of the first dialog.
  const auto widen = [&](QWidget& modal) {
    widening = true;
    look(modal);
    widening = false;
  };
  ModalAnswers answers({widen, look, look});
  EXPECT_TRUE(chooseOpenFile(nullptr, "Open", listed.path(), "All (*)").isEmpty());
  EXPECT_TRUE(chooseSaveFile(nullptr, "Save", listed.filePath("x.png"), "All (*)").isEmpty());
  EXPECT_TRUE(chooseOpenFile(nullptr, "Open", listed.path(), "All (*)").isEmpty());
  ASSERT_EQ(answers.count(), 3);
  EXPECT_TRUE(overflowing.isEmpty()) << overflowing.join(", ").toStdString();
  const QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_EQ(shown, kFileDialogSize.boundedTo(screen->availableGeometry().size() * 0.9));
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join(", ").toStdString();
  EXPECT_TRUE(iconless.isEmpty()) << iconless.join(", ").toStdString();
  EXPECT_EQ(presetTypes, QStringList({"Brivane preset", "Brivane preset", "Brivane preset"}));
}

// An open dialog handed a folder that does not exist yet (Import Settings'
// Documents folder on a fresh machine) starts in the folder above it with
// no file name filled in; an existing file is chosen in its folder.
TEST_F(DialogsTest, OpenDialogsStartAboveAFolderThatDoesNotExist) {
  ASSERT_TRUE(writeFile(dir.filePath("kept.json"), "{}"));
  ASSERT_TRUE(writeFile(dir.filePath("Shows/kept.json"), "{}"));
  struct Seen {
    QString folder, name;
  } seen;
  const auto look = [&seen](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    ASSERT_TRUE(dialog);
    seen.folder = dialog->directory().absolutePath();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    seen.name = name ? name->text() : QString("?");
    dialog->reject();
  };
  // Each case starts elsewhere than the one before, so that none passes in
  // the folder the dialog before it left.
  const std::pair<QString, Seen> cases[] = {
      {dir.filePath("Documents"), {dir.path(), ""}},
      {dir.filePath("Shows/kept.json"), {dir.filePath("Shows"), "kept.json"}},
      {dir.filePath("missing/Documents"), {dir.path(), ""}},
      {dir.filePath("Shows/kept.json"), {dir.filePath("Shows"), "kept.json"}},
      {dir.filePath("a/b/c/Documents"), {dir.path(), ""}},
      {dir.filePath("kept.json"), {dir.path(), "kept.json"}}};
  for (const auto& [start, expected] : cases) {
    ModalAnswers answers({look});
    EXPECT_TRUE(chooseOpenFile(nullptr, "Import Settings", start, "All (*)").isEmpty());
    EXPECT_EQ(seen.folder, expected.folder) << start.toStdString();
    EXPECT_EQ(seen.name, expected.name) << start.toStdString();
  }
}

// A save dialog handed a file in a folder that does not exist (Save As,
// Export Settings and Export Log into the Documents folder of a home
// without one) starts in the nearest folder above that exists, the file's
// name filled in; so does a folder chooser, in the folder above.
TEST_F(DialogsTest, SaveDialogsStartAboveAFolderThatDoesNotExist) {
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Shows")));
  struct Seen {
    QString folder, name;
  } seen;
  const auto look = [&seen](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    ASSERT_TRUE(dialog);
    seen.folder = dialog->directory().absolutePath();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    seen.name = name ? name->text() : QString("?");
    dialog->reject();
  };
  const std::pair<QString, Seen> cases[] = {
      {dir.filePath("Documents/snapshot.png"), {dir.path(), "snapshot.png"}},
      {dir.filePath("Shows/log.csv"), {dir.filePath("Shows"), "log.csv"}},
      {dir.filePath("Documents/Brivane/settings.json"), {dir.path(), "settings.json"}},
      {dir.filePath("Shows/log.csv"), {dir.filePath("Shows"), "log.csv"}}};
  for (const auto& [start, expected] : cases) {
    ModalAnswers answers({look});
    EXPECT_TRUE(chooseSaveFile(nullptr, "Save As", start, "All (*)").isEmpty());
    EXPECT_EQ(seen.folder, expected.folder) << start.toStdString();
    EXPECT_EQ(seen.name, expected.name) << start.toStdString();
  }
  ModalAnswers answers({look});
  EXPECT_TRUE(chooseDirectory(nullptr, "Folder", dir.filePath("Documents/Takes")).isEmpty());
  EXPECT_EQ(seen.folder, dir.path());
}

// A stored value is selected where an item holds it; one the list does not
// know is added and selected, and an item added so goes once the box shows
// another value.
TEST(StoredChoice, SelectsAddsAndLetsGoOfValuesTheListDoesNotKnow) {
  QComboBox data;  // items carrying their stored values as data
  for (const char* v : {"Output 1", "Output 2"}) data.addItem(QString(v) + " (main)", v);
  QComboBox texts;  // items that are their values
  texts.addItems({"Once", "Daily"});
  struct Case {
    QComboBox* box;
    QVariant value;
    int selected, count;
    const char* shown;
  };
  for (const Case& c :
       {Case{&data, "Output 2", 1, 2, "Output 2 (main)"}, Case{&data, "Output 9", 2, 3, "Output 9"},
        Case{&data, "output 1", 2, 3, "output 1"},  // letter case counts
        Case{&data, "Output 1", 0, 2, "Output 1 (main)"}, Case{&data, "", 0, 2, "Output 1 (main)"},
        Case{&texts, "Daily", 1, 2, "Daily"}, Case{&texts, "Fortnightly", 2, 3, "Fortnightly"},
        Case{&texts, QVariant(), 0, 2, "Once"}}) {
    SCOPED_TRACE(c.value.toString().toStdString());
    EXPECT_EQ(selectStoredValue(c.box, c.value), c.selected);
    EXPECT_EQ(c.box->currentIndex(), c.selected);
    EXPECT_EQ(c.box->count(), c.count);
    EXPECT_EQ(c.box->currentText(), c.shown);
    EXPECT_EQ(isAddedStoredValue(c.box, c.selected), c.selected >= 2);
  }
  QComboBox numbers;
  for (int v : {5, 10}) numbers.addItem(QString::number(v), v);
  EXPECT_EQ(selectStoredValue(&numbers, 7, "7 s"), 2);
  EXPECT_EQ(numbers.currentText(), "7 s");
  EXPECT_EQ(numbers.currentData().toInt(), 7);
  QComboBox empty;
  EXPECT_EQ(selectStoredValue(&empty, ""), -1);
}

}  // namespace
}  // namespace brv::test
