// The operator's desk for one teleprompter input: script editor, load and
// save, transport, speed, font size, mirroring, countdown, sections, a live
// preview and the button that puts the prompter on a display.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/atomic_file.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "show/prompter/prompter_functions.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_script.h"
#include "show/prompter/ui/prompter_ui.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/score_time.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/monitors/gl_view.h"

namespace brv::prompter {

namespace {

const char* kNoInput =
    "No Teleprompter input \u2014 click Add Teleprompter or Add Input \u25B8 Teleprompter.";

// A stored key can outlive its input, so both existence and type are checked.
bool isPrompter(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  return in && in->type == "Teleprompter";
}

// Two paths keep the window current. Store changes that touch more than run-time data call
// rebuild, which reloads the parameters, script and section list; a 100 ms timer calls refresh,
// which shows the moving position, speed and play state. Operator actions leave through run, as
// named functions, or through editPrompter, which changes the parameters directly. Widgets that
// are filled by code are guarded by `updating`, so that showing a value doesn't send it back as an
// edit.
class PrompterController : public Window {
 public:
  explicit PrompterController(Engine& host);
  ~PrompterController() override = default;

  Engine& host;  // draws the preview

  void setInput(const std::string& key);
  void rebuild();
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Btn* button(const QString& text, const QString& tip, bool big = false);
  void run(const char* name, const std::string& value = {});
  void applyMirror();
  void updateDisplayButton();
  void addTeleprompter();
  void loadScriptFile();
  void saveScriptAs();

  // Empty means that there is no teleprompter to work on; the action handlers test for it.
  std::string inputKey;
  // The script text last taken from the input. rebuild compares against it to tell a changed
  // script from a change to some other parameter.
  std::string scriptCache;
  QComboBox* inputChooser = nullptr;
  QComboBox* screenChooser = nullptr;
  QLabel* fileLabel = nullptr;
  QLabel* statusLabel = nullptr;
  QLabel* speedLabel = nullptr;
  QPlainTextEdit* editor = nullptr;
  GLView* preview = nullptr;
  QProgressBar* progress = nullptr;
  Btn* playButton = nullptr;
  Btn* displayButton = nullptr;
  QSlider* speedSlider = nullptr;
  QSpinBox* fontSize = nullptr;
  QSpinBox* countdownBox = nullptr;
  QCheckBox* mirrorH = nullptr;
  QCheckBox* mirrorV = nullptr;
  QCheckBox* displayMirror = nullptr;
  QListWidget* sectionList = nullptr;
  // The titles now in sectionList, kept to see whether the list has to be refilled.
  QStringList sectionLabels;
  QTimer refreshTimer;
  QTimer editTimer;
  // True while code sets widget values; the change handlers of the editor, slider, spin boxes and
  // mirror boxes then do nothing.
  bool updating = false;
  // The buttons that need an input. Add Teleprompter and Close are left out, because they must
  // work without one.
  std::vector<QPushButton*> inputButtons;
};

// The guarded pointer turns null by itself when the window is deleted, so openPrompterController
// then builds a new one.
QPointer<PrompterController>& controller() {
  static QPointer<PrompterController> window;
  return window;
}

Btn* PrompterController::button(const QString& text, const QString& tip, bool big) {
  auto* b = new Btn(text, tip);
  // Clicking must not take the keyboard focus. A focused button would treat Space as a click on
  // itself, and keyPressEvent would not get it as play / pause.
  b->setFocusPolicy(Qt::NoFocus);
  b->setMinimumHeight(big ? 48 : 26);
  if (big) b->setStyleSheet("QPushButton{font-size:16px;font-weight:700;}");
  return b;
}

PrompterController::PrompterController(Engine& engine)
    : Window("Teleprompter", 1260, 780, MainWindow::instance(), true), host(engine) {
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  // The window itself has to accept focus, since the shortcuts arrive in its own keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  bodyLayout->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(new QLabel("Teleprompter"));
  inputChooser = new QComboBox;
  inputChooser->setObjectName("prompterInput");
  inputChooser->setMinimumWidth(220);
  inputChooser->setFocusPolicy(Qt::NoFocus);
  top->addWidget(inputChooser);
  Btn* add = button("Add Teleprompter", "Add a new Teleprompter input");
  top->addWidget(add);
  top->addSpacing(12);
  Btn* load = button("Load Script...", "Load a .txt or .md file (Markdown headings become sections)");
  Btn* save = button("Save Script As...", "Save the script as a text file");
  top->addWidget(load);
  top->addWidget(save);
  fileLabel = new QLabel;
  fileLabel->setStyleSheet("color:#8C949C;");
  top->addWidget(fileLabel, 1);
  bodyLayout->addLayout(top);

  auto* main = new QHBoxLayout;
  main->setSpacing(10);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  editor = new QPlainTextEdit;
  editor->setObjectName("prompterEditor");
  editor->setPlaceholderText(
      "Type or paste the script here. Lines starting with # are section headings.");
  editor->setStyleSheet("QPlainTextEdit{font-size:15px;font-family:'Helvetica Neue',Arial;}");
  left->addWidget(editor, 1);
  auto* hint = new QLabel(
      "Lines starting with # become section headings \u00b7 Esc returns keyboard control to the "
      "prompter");
  hint->setStyleSheet("color:#8C949C;font-size:11px;");
  left->addWidget(hint);
  main->addLayout(left, 5);

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  // Starts without a key; setInput and rebuild point the view at the chosen input.
  preview = new GLView(host, ViewKind{ViewKind::kInput, std::string()}, 1, nullptr);
  preview->setMinimumSize(512, 288);
  right->addWidget(preview, 3);
  progress = new QProgressBar;
  // Thousandths of the script, matching the factor of 1000 in refresh.
  progress->setRange(0, 1000);
  progress->setTextVisible(false);
  progress->setFixedHeight(6);
  progress->setStyleSheet(
      "QProgressBar{background:#0A0F14;border:none;} QProgressBar::chunk{background:#FFD800;}");
  right->addWidget(progress);
  statusLabel = new QLabel;
  statusLabel->setObjectName("prompterStatus");
  statusLabel->setStyleSheet("color:#D8DADD;font-size:12px;");
  right->addWidget(statusLabel);

  auto* transport = new QHBoxLayout;
  transport->setSpacing(6);
  Btn* topButton = button("\u23EE  Top", "Back to the top (Home)", true);
  Btn* prev = button("\u25C0  Section", "Previous section (Page Up)", true);
  playButton = button("Play", "Play / pause (Space)", true);
  playButton->setMinimumWidth(150);
  Btn* next = button("Section  \u25B6", "Next section (Page Down)", true);
  transport->addWidget(topButton);
  transport->addWidget(prev);
  transport->addWidget(playButton, 1);
  transport->addWidget(next);
  right->addLayout(transport);

  auto* speedRow = new QHBoxLayout;
  speedRow->setSpacing(6);
  speedRow->addWidget(new QLabel("Speed"));
  Btn* slower = button("\u2212", "Slower (\u2193)");
  slower->setFixedWidth(34);
  speedSlider = new QSlider(Qt::Horizontal);
  // Narrower than the -600 to 600 of the settings field. A speed of 400 leaves the handle at 300
  // while the label says 400, and because refresh sets the slider under `updating`, the clamped
  // 300 isn't written back.
  speedSlider->setRange(-300, 300);
  speedSlider->setFocusPolicy(Qt::NoFocus);
  Btn* faster = button("+", "Faster (\u2191)");
  faster->setFixedWidth(34);
  speedLabel = new QLabel("60 lines/min");
  speedLabel->setFixedWidth(110);
  speedLabel->setStyleSheet("font-weight:700;color:#fff;");
  speedRow->addWidget(slower);
  speedRow->addWidget(speedSlider, 1);
  speedRow->addWidget(faster);
  speedRow->addWidget(speedLabel);
  right->addLayout(speedRow);

  auto* options = new QHBoxLayout;
  options->setSpacing(8);
  options->addWidget(new QLabel("Font size"));
  fontSize = new QSpinBox;
  fontSize->setRange(12, 400);
  fontSize->setSuffix(" px");
  // Without keyboard tracking the value is reported on Enter, on leaving the field or on a step.
  // Typing 120 therefore doesn't pass through a size of 12 on the way.
  fontSize->setKeyboardTracking(false);
  options->addWidget(fontSize);
  options->addSpacing(8);
  mirrorH = new QCheckBox("Mirror H");
  mirrorV = new QCheckBox("Mirror V");
  mirrorH->setFocusPolicy(Qt::NoFocus);
  mirrorV->setFocusPolicy(Qt::NoFocus);
  options->addWidget(mirrorH);
  options->addWidget(mirrorV);
  options->addSpacing(8);
  options->addWidget(new QLabel("Countdown"));
  countdownBox = new QSpinBox;
  countdownBox->setRange(0, 10);
  countdownBox->setSuffix(" s");
  countdownBox->setKeyboardTracking(false);
  options->addWidget(countdownBox);
  options->addStretch();
  Btn* settings =
      button("Settings...", "Input Settings \u25B8 Teleprompter: font, colours, margins, reading line");
  options->addWidget(settings);
  right->addLayout(options);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(10);
  auto* sections = new QVBoxLayout;
  sections->setSpacing(3);
  auto* sectionsLabel = new QLabel("Sections");
  sectionsLabel->setStyleSheet("color:#8C949C;font-weight:700;");
  sections->addWidget(sectionsLabel);
  sectionList = new QListWidget;
  sectionList->setObjectName("prompterSections");
  sectionList->setMinimumHeight(110);
  sectionList->setFocusPolicy(Qt::NoFocus);
  sections->addWidget(sectionList, 1);
  bottom->addLayout(sections, 1);
  auto* displayBox = new QGroupBox("Prompter display");
  auto* grid = new QGridLayout(displayBox);
  grid->setContentsMargins(8, 10, 8, 8);
  grid->setSpacing(6);
  grid->addWidget(new QLabel("Screen"), 0, 0);
  screenChooser = new QComboBox;
  screenChooser->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(screenChooser, 0, 1);
  // Separate from Mirror H and Mirror V, which change the input itself. This box is read at the
  // moment the display window is opened and affects that window alone.
  displayMirror = new QCheckBox("Mirrored (beam splitter glass)");
  displayMirror->setChecked(true);
  displayMirror->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(displayMirror, 1, 0, 1, 2);
  displayButton = button("Show on Display",
                         "Open a frameless fullscreen prompter window on the chosen screen (Esc "
                         "closes it)");
  grid->addWidget(displayButton, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  bottom->addWidget(displayBox, 1);
  right->addLayout(bottom, 2);
  main->addLayout(right, 4);
  bodyLayout->addLayout(main, 1);

  auto* keysHint = new QLabel(
      "Space play / pause  \u00b7  \u2191 \u2193 speed  \u00b7  PgUp PgDn sections  \u00b7  Home "
      "top  \u00b7  \u2190 \u2192 one line  \u00b7  + \u2212 font size");
  keysHint->setStyleSheet("color:#8C949C;font-size:11px;");
  footerLayout->insertWidget(0, keysHint);
  Btn* close = addFooterButton("Close");
  close->setFocusPolicy(Qt::NoFocus);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  inputButtons = {load, save, topButton, prev, playButton, next, slower, faster, settings,
                  displayButton};
  const QList<QScreen*> screens = QGuiApplication::screens();
  // The row of an entry is the screen index later handed to showPrompterOnDisplay, so the order of
  // QGuiApplication::screens() must be kept.
  for (QScreen* s : screens)
    screenChooser->addItem(QString("%1  %2\u00d7%3")
                               .arg(s->name())
                               .arg(s->geometry().width())
                               .arg(s->geometry().height()));
  // With two or more screens the second is preselected, leaving the first to the operator; with
  // one screen the index is 0.
  screenChooser->setCurrentIndex(screens.size() >= 2 ? 1 : 0);

  // `activated` reports a choice made by the user and not a change made by code, so refilling the
  // list in rebuild doesn't switch inputs.
  connect(inputChooser, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    setInput(inputChooser->itemData(index).toString().toStdString());
  });
  connect(add, &QPushButton::clicked, this, [this] { addTeleprompter(); });
  connect(load, &QPushButton::clicked, this, [this] { loadScriptFile(); });
  connect(save, &QPushButton::clicked, this, [this] { saveScriptAs(); });
  // A click on the preview takes the focus out of the script editor, which brings the shortcuts
  // back.
  connect(preview, &GLView::clicked, this, [this](QMouseEvent*) { setFocus(); });
  connect(topButton, &QPushButton::clicked, this, [this] { run("PrompterTop"); });
  connect(prev, &QPushButton::clicked, this, [this] { run("PrompterPreviousSection"); });
  connect(playButton, &QPushButton::clicked, this, [this] { run("PrompterPlayPause"); });
  connect(next, &QPushButton::clicked, this, [this] { run("PrompterNextSection"); });
  // A leading sign marks a step relative to the current speed.
  connect(slower, &QPushButton::clicked, this, [this] { run("PrompterSpeed", "-10"); });
  connect(faster, &QPushButton::clicked, this, [this] { run("PrompterSpeed", "+10"); });
  connect(speedSlider, &QSlider::valueChanged, this, [this](int v) {
    // The "=" marks an absolute speed. The slider may send "=-40", whereas a bare "-40" would look
    // like the relative step used by the buttons.
    if (!updating) run("PrompterSpeed", "=" + std::to_string(v));
  });
  connect(fontSize, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    if (!updating) run("PrompterFontSize", std::to_string(v));
  });
  connect(mirrorH, &QCheckBox::toggled, this, [this] {
    if (!updating) applyMirror();
  });
  connect(mirrorV, &QCheckBox::toggled, this, [this] {
    if (!updating) applyMirror();
  });
  connect(countdownBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    // Without the `updating` test, rebuild showing the stored countdown would write it to the
    // input again.
    if (updating || inputKey.empty()) return;
    editPrompter(inputKey, [v](PrompterParams& p) { p.countdown = v; }, true);
  });
  connect(settings, &QPushButton::clicked, this, [this] {
    if (inputKey.empty()) return;
    // The opener is a registered callback and may be empty, so it is tested before the call.
    if (const auto& open = UiCatalog::openInputSettings()) open(inputKey, "Teleprompter");
  });
  connect(sectionList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // List rows count from 0 and the function's sections from 1: a click on the first row sends
    // "1".
    run("PrompterGoToSection", std::to_string(sectionList->row(item) + 1));
  });
  connect(displayButton, &QPushButton::clicked, this, [this] {
    // One display exists at a time, so the button closes whichever is open, even if it shows
    // another input than the one selected here.
    if (prompterDisplayOpen())
      closePrompterDisplay();
    else if (!inputKey.empty())
      showPrompterOnDisplay(inputKey, screenChooser->currentIndex(), displayMirror->isChecked());
    updateDisplayButton();
  });
  // Typing is written into the input once it pauses; the timer is a child
  // of the window so that it can be found by name.
  editTimer.setParent(this);
  // The timer is both a member and a child. Members are destroyed before the QObject base deletes
  // its children, and a destroyed timer leaves its parent's list, so it isn't deleted twice.
  editTimer.setObjectName("prompterEditTimer");
  editTimer.setSingleShot(true);
  editTimer.setInterval(300);
  connect(editor, &QPlainTextEdit::textChanged, this, [this] {
    // Starting a running timer restarts it, so a burst of typing ends in one write, 300 ms after
    // the last change.
    if (!updating) editTimer.start();
  });
  connect(&editTimer, &QTimer::timeout, this, [this] {
    // The input may have been removed during the 300 ms wait.
    if (inputKey.empty() || !isPrompter(inputKey)) return;
    const std::string text = editor->toPlainText().toStdString();
    // Unchanged text isn't written, which spares a needless parameter edit.
    if (text != prompterParams(inputKey).text)
      editPrompter(inputKey, [&text](PrompterParams& p) { p.text = text; }, true);
  });
  editor->installEventFilter(this);
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    // Run-time changes are left to the refresh timer; a full rebuild lays out the script and
    // refills widgets, which is too much work for them.
    if (!change.runTimeOnly()) rebuild();
  });
  refreshTimer.setInterval(100);
  connect(&refreshTimer, &QTimer::timeout, this, [this] { refresh(); });
  refreshTimer.start();
  // An empty key makes rebuild pick the first teleprompter, if there is one.
  setInput(std::string());
}

// Runs a function on the selected input, then refreshes at once, so the buttons and labels don't
// lag by up to one timer tick. Failures are shown by runPrompterFunction.
void PrompterController::run(const char* name, const std::string& value) {
  if (inputKey.empty()) return;
  runPrompterFunction(name, inputKey, value);
  refresh();
}

// Switches the window to another teleprompter. A key that names something else is ignored, and an
// empty one lets rebuild choose. Unlike rebuild, this replaces the editor text even while the
// editor has the focus, since the operator asked for the other script.
void PrompterController::setInput(const std::string& key) {
  if (!key.empty() && !isPrompter(key)) return;
  if (key != inputKey) {
    // Typing meant for the old input must not land in the new one.
    editTimer.stop();
  }
  inputKey = key;
  preview->setKind(ViewKind{ViewKind::kInput, key});
  scriptCache.clear();
  if (!key.empty()) {
    const QString text = QString::fromStdString(prompterParams(key).text);
    // The flag keeps textChanged from starting the edit timer for text that came from the input.
    updating = true;
    editor->setPlainText(text);
    updating = false;
    // Recording the text here tells the rebuild below that the editor is already up to date.
    scriptCache = text.toStdString();
  }
  rebuild();
}

// Brings the widgets in line with the Store. It first repairs the selection, because the chosen
// input may be gone, and then copies that input's parameters into the controls. What the operator
// is editing is left alone: the editor and the spin boxes keep their content while they have the
// focus.
void PrompterController::rebuild() {
  const auto inputs = scoreboard::inputsOfType("Teleprompter");
  inputChooser->blockSignals(true);
  inputChooser->clear();
  for (const auto& [key, text] : inputs) inputChooser->addItem(text, QString::fromStdString(key));
  bool switched = false;
  if (inputKey.empty() || !isPrompter(inputKey)) {
    const std::string first = inputs.empty() ? std::string() : inputs.front().first;
    // The old input has vanished, so its pending typing is dropped. `switched` lets the new script
    // replace the old one even though the editor may still have the focus.
    if (first != inputKey) {
      editTimer.stop();
      switched = true;
    }
    inputKey = first;
    preview->setKind(ViewKind{ViewKind::kInput, inputKey});
    scriptCache.clear();
  }
  const int index = inputChooser->findData(QString::fromStdString(inputKey));
  inputChooser->setCurrentIndex(index >= 0 ? index : 0);
  inputChooser->blockSignals(false);

  const bool have = !inputKey.empty();
  for (QPushButton* b : inputButtons) b->setEnabled(have);
  editor->setEnabled(have);
  // The parameters can't be read without an input. refresh also returns early in this case, so the
  // message stays in place.
  if (!have) {
    statusLabel->setText(kNoInput);
    return;
  }
  const PrompterParams p = prompterParams(inputKey);
  updating = true;
  // The editor is replaced when the script differs both from the last one seen and from what is
  // shown. Setting the same text again would lose the undo history and the cursor for nothing.
  if ((switched || !editor->hasFocus()) && p.text != scriptCache &&
      editor->toPlainText().toStdString() != p.text) {
    const int cursor = editor->textCursor().position();
    const QString text = QString::fromStdString(p.text);
    editor->setPlainText(text);
    QTextCursor c = editor->textCursor();
    // setPlainText moves the cursor to the start, so the old position is put back, limited to the
    // new length: a cursor at 500 lands at 200 in a script of 200 characters.
    c.setPosition(std::min(cursor, static_cast<int>(text.size())));
    editor->setTextCursor(c);
  }
  scriptCache = p.text;
  // A number being typed must not be overwritten by a change arriving from elsewhere.
  if (!fontSize->hasFocus()) fontSize->setValue(static_cast<int>(std::lround(p.size)));
  if (!countdownBox->hasFocus()) countdownBox->setValue(p.countdown);
  mirrorH->setChecked(p.mirrorH);
  mirrorV->setChecked(p.mirrorV);
  updating = false;
  fileLabel->setText(p.file.empty() ? QString() : QFileInfo(QString::fromStdString(p.file)).fileName());
  // Uses the output size rather than the preview size, as refresh does, so that line numbers and
  // sections agree between the two.
  const auto layout = prompterLayout(p, prompterOutputSize());
  QStringList titles;
  for (const QString& t : layout->titles) titles << t;
  // Refilling clears the current row and the scroll position, so it is done when the titles have
  // really changed.
  if (titles != sectionLabels) {
    sectionLabels = titles;
    sectionList->clear();
    for (int i = 0; i < titles.size(); ++i)
      sectionList->addItem(QString("%1.  %2").arg(i + 1).arg(titles[i]));
  }
  updateDisplayButton();
  refresh();
}

// Shows the running state, from the timer and after actions. A hidden window is skipped, which
// spares the layout work ten times a second; a caller that opens the window must therefore show it
// before refreshing.
void PrompterController::refresh() {
  if (inputKey.empty() || !isVisible() || !std::as_const(Store::get()).input(inputKey)) return;
  const PrompterParams p = prompterParams(inputKey);
  syncPrompt(inputKey, p);
  const auto layout = prompterLayout(p, prompterOutputSize());
  auto rt = promptRt(inputKey);
  double now = 0, pos = 0, speed = 0, countdownEnd = 0;
  bool playing = false;
  {
    // Position, speed and play state are taken under one lock and for one instant, so they belong
    // together. The lock ends before the widgets are touched, which keeps it short for other users
    // of the runtime.
    std::lock_guard lock(rt->mutex);
    now = scoreboard::steadyMs();
    pos = rt->pos(now);
    speed = rt->speed;
    playing = rt->playing;
    countdownEnd = rt->countdownEndMs;
  }
  // Rounding up makes the countdown end on 1: with 2300 ms left it reads "Starting 3", with 400 ms
  // left "Starting 1".
  if (playing && countdownEnd > now)
    playButton->setText(
        QString("Starting %1").arg(static_cast<int>(std::ceil((countdownEnd - now) / 1000))));
  else
    playButton->setText(playing ? "Pause" : "Play");
  playButton->setLive(playing);
  updating = true;
  // The handle isn't moved while the operator is dragging it.
  if (!speedSlider->isSliderDown()) speedSlider->setValue(static_cast<int>(std::lround(speed)));
  updating = false;
  speedLabel->setText(QString("%1 lines/min").arg(std::lround(speed)));
  int current = -1;
  for (std::size_t i = 0; i < layout->sections.size(); ++i)
    if (layout->sections[i] <= pos + 0.5) current = static_cast<int>(i);
  // Setting the row by code doesn't emit itemClicked, so following the script doesn't trigger a
  // jump to the section.
  if (sectionList->currentRow() != current) sectionList->setCurrentRow(current);
  progress->setValue(static_cast<int>(std::lround(pos / std::max(layout->lastLine, 1) * 1000)));
  QString remaining = "--:--";
  // A time is given for forward motion alone; stopped, reversed or past the last line leaves the
  // dashes. With 90 lines to go at 60 lines per minute, 90 seconds give "1:30".
  if (speed > 0) {
    const double seconds = (layout->lastLine - pos) / speed * 60;
    if (std::isfinite(seconds) && seconds >= 0) {
      const long s = std::lround(seconds);
      remaining = QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
    }
  }
  statusLabel->setText(QString("Line %1 / %2   \u00b7   %3   \u00b7   %4 remaining at this speed")
                           .arg(static_cast<long>(std::floor(pos)) + 1)
                           .arg(layout->lastLine + 1)
                           .arg(current >= 0 ? layout->titles[current] : QString("Top"))
                           .arg(remaining));
}

// One function argument carries both directions, so a change to either box sends the combined
// state of the two.
void PrompterController::applyMirror() {
  const bool h = mirrorH->isChecked(), v = mirrorV->isChecked();
  run("PrompterMirror", h && v ? "Both" : h ? "Horizontal" : v ? "Vertical" : "None");
}

void PrompterController::updateDisplayButton() {
  const bool open = prompterDisplayOpen();
  displayButton->setText(open ? "Close Display" : "Show on Display");
  displayButton->setLive(open);
}

void PrompterController::addTeleprompter() {
  Engine* engine = prompterEngine();
  if (!engine) return;
  PrompterParams p;
  p.text = defaultScript().toStdString();
  InputSource source;
  source.params = json(p);
  // `add` can return null; the window then stays on its present input.
  if (InputState* in = engine->inputList().add("Teleprompter", source, "Teleprompter"))
    setInput(in->key);
}

void PrompterController::loadScriptFile() {
  if (inputKey.empty()) return;
  const QString path =
      chooseOpenFile(this, "Load Script", QString::fromStdString(prompterParams(inputKey).file),
                     "Scripts (*.txt *.md *.markdown);;All Files (*)");
  // The file isn't read here. PrompterLoad gets the path, so loading goes the same way as from the
  // settings tab.
  if (!path.isEmpty()) run("PrompterLoad", path.toStdString());
}

void PrompterController::saveScriptAs() {
  if (inputKey.empty()) return;
  const PrompterParams p = prompterParams(inputKey);
  const QString path =
      chooseSaveFile(this, "Save Script As",
                     p.file.empty() ? QString("Script.txt") : QString::fromStdString(p.file),
                     "Text (*.txt);;Markdown (*.md)");
  if (path.isEmpty()) return;
  QString reason;
  // The path is stored in the input after a successful write, so a failed save leaves the previous
  // file name in place.
  if (writeFileAtomically(path, QByteArray::fromStdString(p.text), {}, &reason) !=
      AtomicWriteResult::Written) {
    showError("Unable to write " + path, "Brivane");
    return;
  }
  const std::string file = path.toStdString();
  // A copy, because the edit can lead to a Store change and rebuild may then assign inputKey.
  const std::string key = inputKey;
  editPrompter(key, [&file](PrompterParams& q) { q.file = file; }, true);
}

// Catches Esc before the editor sees it and gives the focus to the window. The first Esc thus
// leaves the editor, and a second one reaches keyPressEvent and closes the window.
bool PrompterController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    setFocus();
    return true;
  }
  return Window::eventFilter(watched, event);
}

void PrompterController::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Keys outside the shared map, and those pressed with Ctrl, Alt or Meta, go on to the base
  // class.
  if (handlePrompterKey(inputKey, event)) {
    event->accept();
    return;
  }
  Window::keyPressEvent(event);
}

}  // namespace

// Opens the one controller window or brings the existing one forward. An empty key keeps its
// current selection. Without an engine there is nothing to draw the preview, so no window is made.
void openPrompterController(const std::string& key) {
  if (!controller()) {
    Engine* engine = prompterEngine();
    if (!engine) return;
    controller() = new PrompterController(*engine);
  }
  PrompterController* window = controller();
  if (!key.empty()) window->setInput(key);
  window->show();
  window->raise();
  window->activateWindow();
  // The window rather than the editor takes the focus, so the transport keys work at once.
  window->setFocus();
  window->refresh();
}

QWidget* prompterController() { return controller(); }

}  // namespace brv::prompter
