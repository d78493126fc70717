/*
 * Builds the operator's window, restores its saved layout and routes quitting, keys and file
 * drops. The constructor registers the window globally, creates the parts from top to bottom, then
 * connects the store, does a first refresh, reopens the saved panel and runs the hooks. Some top
 * bar controls are positioned by hand: placeFullscreen computes their places when the window is
 * resized or the centre of the monitors moves. Both closeEvent and the application event filter
 * ask confirmQuit before the program may end.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/store.h"
#include "ui/cards/big_preview.h"
#include "ui/cards/input_card_list.h"
#include "ui/kit/button.h"
#include "ui/kit/open_files.h"
#include "ui/kit/preset_actions.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"
#include "ui/main/list_panel.h"
#include "ui/main/monitor_splitter.h"
#include "ui/main/window_hooks.h"
#include "ui/mixer/audio_mixer.h"
#include "ui/monitors/monitors_panel.h"

namespace brv {

namespace {

MainWindow* g_instance = nullptr;

QWidget* verticalBox(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* box = new QVBoxLayout(w);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  return w;
}

// The local files of a drag, in order.
QStringList localFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  // Links that are not local files are dropped, so a drag of one web link and two files gives the
  // two files.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

std::function<bool(QKeyEvent*, bool)>& shortcutKeyHandler() {
  static std::function<bool(QKeyEvent*, bool)> handler;
  return handler;
}

// Read once, while the constructor builds the bottom stack, so a factory assigned later has no
// effect on an existing window.
std::function<QWidget*(Engine&, QWidget*)>& MainWindow::replayPanelFactory() {
  static std::function<QWidget*(Engine&, QWidget*)> factory;
  return factory;
}

MainWindow::MainWindow(Engine& engine, QWidget* parent) : QMainWindow(parent), engine_(engine) {
  g_instance = this;
  setUiShell(this);
  setShellWindow(this);
  setWindowIcon(QIcon(":/icon.png"));
  setAcceptDrops(true);

  QWidget* root = verticalBox(this);
  auto* rootBox = static_cast<QVBoxLayout*>(root->layout());
  topBar = buildTopBar();
  topBar->setParent(root);
  rootBox->addWidget(topBar, 0);

  monitors = new MonitorsPanel(engine_, root);
  connect(monitors, &MonitorsPanel::centreMoved, this, &MainWindow::placeFullscreen);
  mainSplitter = new MonitorSplitter(root);
  mainSplitter->setHandleWidth(3);
  mainSplitter->addWidget(monitors);

  QWidget* lower = verticalBox(root);
  auto* lowerBox = static_cast<QVBoxLayout*>(lower->layout());
  lowerBox->addWidget(buildFilterBar(), 0);
  lowerSplitter = new QSplitter(Qt::Horizontal, lower);
  lowerSplitter->setHandleWidth(5);
  lowerSplitter->setChildrenCollapsible(false);
  lowerSplitter->setStyleSheet(
      "QSplitter::handle{background:#1E2328;} QSplitter::handle:hover{background:#3A6EA5;}");
  inputList = new InputCardList(engine_, lowerSplitter);
  inputList->setObjectName("inputList");
  inputList->setMinimumWidth(220);
  lowerSplitter->addWidget(inputList);
  panelArea = verticalBox(lowerSplitter);
  panelArea->setMinimumWidth(240);
  auto* line = new QWidget(panelArea);
  line->setFixedHeight(3);
  line->setObjectName("panelLine");
  line->setStyleSheet("background:#006400;");
  panelArea->layout()->addWidget(line);
  // The panel scrolls where the window is lower or narrower than its page
  // needs (the Replay panel on a low screen), rather than growing the
  // window past its screen; and only the page shown counts: the others
  // ask for no room.
  auto* panelScroll = new QScrollArea(panelArea);
  panelScroll->setObjectName("panelScroll");
  panelScroll->setFrameShape(QFrame::NoFrame);
  panelScroll->setWidgetResizable(true);
  panelScroll->setStyleSheet("QScrollArea#panelScroll{background:transparent;}");
  panelScroll->viewport()->setAutoFillBackground(false);
  panelStack = new QStackedWidget;
  const auto sizePages = [this](int current) {
    for (int i = 0; i < panelStack->count(); ++i) {
      const QSizePolicy::Policy policy =
          i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored;
      panelStack->widget(i)->setSizePolicy(policy, policy);
    }
  };
  connect(panelStack, &QStackedWidget::currentChanged, this, sizePages);
  auto* dockedMixer = new AudioMixer(engine_, false, panelStack);
  dockedMixer->setObjectName("mixer");
  connect(dockedMixer, &AudioMixer::preferredWidthChanged, this,
          &MainWindow::setMixerPreferredWidth);
  mixer = dockedMixer;
  panelStack->addWidget(mixer);
  if (const auto& factory = replayPanelFactory()) replayPanel = factory(engine_, panelStack);
  if (replayPanel) panelStack->addWidget(replayPanel);
  listPanel = createListPanel(engine_, panelStack);
  panelStack->addWidget(listPanel);
  panelScroll->setWidget(panelStack);
  panelStack->setAutoFillBackground(false);
  // currentChanged fired when the mixer was added, before the other pages existed, so the policies
  // are set once more by hand.
  sizePages(panelStack->currentIndex());
  static_cast<QVBoxLayout*>(panelArea->layout())->addWidget(panelScroll, 1);
  lowerSplitter->addWidget(panelArea);
  lowerSplitter->setStretchFactor(0, 1);
  lowerSplitter->setStretchFactor(1, 2);
  lowerBox->addWidget(lowerSplitter, 1);
  connect(lowerSplitter, &QSplitter::splitterMoved, this, [this] { savePanelWidth(); });
  connect(mainSplitter, &QSplitter::splitterMoved, this, [this] {
    QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).setValue("mainSplit", mainSplitter->saveState());
  });
  mainSplitter->addWidget(lower);
  mainSplitter->setStretchFactor(0, 5);
  mainSplitter->setStretchFactor(1, 4);
  const QVariant split = QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).value("mainSplit");
  // The monitors and the lower area share the height 5 to 4 unless the
  // operator moved the splitter before.
  if (!split.isValid() || !mainSplitter->restoreState(split.toByteArray())) mainSplitter->setSizes({5000, 4000});
  mainSplitter->updateHandle();

  rootBox->addWidget(mainSplitter, 1);
  rootBox->addWidget(buildBottomBar(), 0);
  rootBox->addWidget(buildStatusBar(), 0);
  setCentralWidget(root);
  resize(1280, 760);

  connect(&Store::get(), &Store::changed, this, &MainWindow::refresh);
  connect(&Store::get(), &Store::settingsChanged, this, &MainWindow::refresh);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &MainWindow::refresh);
  timer_->start(500);
  refresh();

  const QString panel = QSettings(Paths::prefsFile("layout"), QSettings::IniFormat).value("bottomPanel").toString();
  // An empty value means that nothing was saved, and the panel stays as it is; the saved word None
  // stands for no panel and becomes an empty name.
  if (!panel.isEmpty()) showBottomTab(panel == "None" ? QString() : panel);
  // Runs when the parts above exist; a hook added after this point is not run for this window. A
  // hook must not add to the list itself, because growing the vector would invalidate this loop.
  for (const auto& hook : MainWindowHooks::list()) hook(this);
  // Installed on the application because QEvent::Quit is sent to it, not to a window.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // Each global is cleared only while it still points here, so destroying this window does not
  // unregister a newer one.
  if (g_instance == this) g_instance = nullptr;
  if (uiShell() == this) setUiShell(nullptr);
  if (shellWindow() == this) setShellWindow(nullptr);
}

MainWindow* MainWindow::instance() { return g_instance; }

QWidget* MainWindow::openBigPreview(const std::string& key) {
  // Qualified, because inside the class the plain name finds this member, which hides the free
  // function.
  return brv::openBigPreview(engine_, key);
}

// The preset's file name wins over its plain name, and with neither the title is the bare program
// name. A preset at /shows/Sunday.x with unsaved changes gives a title ending in "- Sunday.x *".
void MainWindow::updateTitle() {
  const ProductionState& p = Store::get().production;
  QString title = "Brivane";
  if (p.presetPath)
    title += " - " + QFileInfo(QString::fromStdString(*p.presetPath)).fileName();
  else if (!p.presetName.empty())
    title += " - " + QString::fromStdString(p.presetName);
  if (p.unsaved) title += " *";
  if (windowTitle() != title) setWindowTitle(title);
}

// Works in top bar coordinates. With the panel at the bottom the controls line up leftwards from
// the pause button; otherwise they follow the centre rectangle of the monitors and the badges run
// to the right.
void MainWindow::placeFullscreen() {
  if (!monitors || !fullscreenButton) return;
  ++placements;
  const int H = topBar->height();
  const int top = 2, height = H - 4;
  const int T = transitionPanelButton->width();
  if (monitors->panelAtBottom()) {
    const int P = pauseButton->geometry().left();
    // With P = 1000 and T = 30 the fullscreen button covers 872 to 991 and the transition button
    // 838 to 867, which leaves 4 free pixels between them.
    fullscreenButton->setGeometry(P - 128, top, 120, height);
    transitionPanelButton->setGeometry(P - 133 - T + 1, top, T, height);
    int left = transitionPanelButton->geometry().left();
    for (Btn* badge : badges) {
      // isHidden() reports an explicit hide, so the places are right even before the window itself
      // is shown. A hidden badge is parked at the current edge and takes no room.
      if (!badge->isHidden()) {
        badge->setGeometry(left - 5 - badge->width() + 1, top, badge->width(), height);
        left = badge->geometry().left();
      } else {
        badge->setGeometry(left, top, badge->width(), height);
      }
      badge->raise();
    }
  } else {
    const QRect centre = monitors->centreRect();
    // Goes through the window, an ancestor of both, because mapTo and mapFrom convert between a
    // widget and its ancestor.
    const int X = topBar->mapFrom(this, monitors->mapTo(this, centre.topLeft())).x();
    const int W = std::min(centre.width(), fullscreenButton->maximumWidth());
    fullscreenButton->setGeometry(X, top, W, height);
    int running = X + W + 4;
    // The transition button goes left of the fullscreen button if it clears the restore button
    // there, else right of it, ahead of the badges. With X = 500, W = 200 and T = 30 it sits at
    // 466 while the restore button's right edge is below 462; otherwise it takes 704 and the
    // badges start at 738.
    if (X - T - 4 > restoreButton->geometry().right() + 4) {
      transitionPanelButton->setGeometry(X - 5 - T + 1, top, T, height);
    } else {
      transitionPanelButton->setGeometry(X + W + 4, top, T, height);
      running = X + W + 4 + T + 4;
    }
    for (Btn* badge : badges) {
      badge->setGeometry(running, top, badge->width(), height);
      if (!badge->isHidden()) running += badge->width() + 4;
      badge->raise();
    }
  }
  fullscreenButton->raise();
  transitionPanelButton->raise();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // closeEvent hides the window before it quits, so the visibility test keeps a quit already
  // confirmed there from being asked about again.
  if (watched == qApp && event->type() == QEvent::Quit && isVisible()) {
    if (!confirmQuit()) {
      event->ignore();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (const auto& handler = shortcutKeyHandler(); handler && handler(event, true)) return;
  QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (const auto& handler = shortcutKeyHandler(); handler && handler(event, false)) return;
  QMainWindow::keyReleaseEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  placeFullscreen();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!confirmQuit()) {
    event->ignore();
    return;
  }
  event->accept();
  hide();
  // Quits from the event loop, once this close event has been handled completely.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = localFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // The paths were copied out because the mime data lasts only as long as the drop. The timer lets
  // the drop finish before files are opened, and asCurrentAuthor is called now, at drop time, not
  // when the timer fires.
  QTimer::singleShot(0, this, asCurrentAuthor([paths] { openFiles(paths); }));
}

}  // namespace brv
