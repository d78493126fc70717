// The General page: name, aspect, category, picture switches, automatic
// actions per mix, click and GO actions, the measured source format, audio
// settings and a virtual copy, with the source section underneath.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/frame_feed.h"
#include "engine/sources/source.h"
#include "engine/sources/video_frame.h"
#include "state/vocab/control_tables.h"
#include "state/vocab/input_types.h"
#include "state/vocab/interface_tables.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/button.h"

namespace brv {

namespace {

// Adds the row to the column itself and returns it, so the caller only has to append the field.
// The fixed label width makes the fields of one column start at the same x.
QHBoxLayout* labelled(QVBoxLayout* column, const QString& text, int width) {
  auto* r = new QHBoxLayout;
  r->setSpacing(6);
  auto* l = new QLabel(text);
  l->setFixedWidth(width);
  r->addWidget(l);
  column->addLayout(r);
  return r;
}

// No item data is attached, so the handlers of these combos store the visible text itself in the
// input.
QComboBox* comboOf(const std::vector<std::string>& items) {
  auto* combo = new QComboBox;
  for (const auto& s : items) combo->addItem(QString::fromStdString(s));
  return combo;
}

}  // namespace

// Works in three stages: the widgets are laid out, their signals are connected to edit(), and one
// refresh step is registered that copies the stored input back into them. Nothing is filled in
// before that step first runs, apart from the "None" in the deinterlacing field.
QWidget* InputSettingsWindow::buildGeneral() {
  QWidget* page = standardPage();
  // The cast relies on standardPage() giving its page a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  const InputState* in = input();
  // With no input the type is an empty string. It is read once here and only decides whether the
  // timer below is made; the refresh step reads the type anew from the input it is given.
  const std::string type = in ? in->type : std::string();

  auto* columns = new QHBoxLayout;
  columns->setSpacing(28);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);
  layout->addLayout(columns);

  auto* name = new QLineEdit;
  labelled(left, "Name", 110)->addWidget(name, 1);
  auto* aspect = comboOf({"Normal", "Widescreen", "Anamorphic", "Source"});
  auto* aspectRow = labelled(left, "Aspect Ratio", 110);
  aspectRow->addWidget(aspect);
  aspectRow->addStretch(1);
  auto* categoryRow = labelled(left, "Category", 110);
  std::vector<Btn*> categories;
  // Makes at most seven buttons, fewer if the colour table is shorter. The button's index is the
  // stored value, so the third button stores category 2.
  for (std::size_t i = 0; i < kCategoryColours.size() && i < 7; ++i) {
    auto* b = new Btn(QString());
    b->setFixedSize(24, 18);
    b->setStyleSheet(QString("QPushButton{background:%1;border:1px solid #888;min-height:12px;} "
                             "QPushButton[on=\"true\"]{border:2px solid #000;}")
                         .arg(QString::fromStdString(kCategoryColours[i])));
    categoryRow->addWidget(b);
    categories.push_back(b);
    const int value = static_cast<int>(i);
    connect(b, &QPushButton::clicked, this,
            [this, value] { edit([value](InputState& s) { s.category = value; }); });
  }
  categoryRow->addStretch(1);
  auto* deinterlace = new QCheckBox("Deinterlace");
  auto* sharpen = new QCheckBox("Sharpen");
  auto* mirror = new QCheckBox("Mirror");
  auto* flatten = new QCheckBox("Flatten Layers");
  for (QCheckBox* box : {deinterlace, sharpen, mirror, flatten}) left->addWidget(box);
  left->addSpacing(6);

  auto* mixes = new QTableWidget(16, 5);
  mixes->setObjectName("mixTable");
  const QStringList headers = {"Mix", "Auto Audio", "Play", "Restart", "Pause"};
  const QStringList tips = {
      QString(), "Automatically mix audio: the Audio turns on while this mix shows the input",
      "Automatically Play with Transition", "Automatically Restart with Transition",
      "Automatically Pause after Transition"};
  for (int c = 0; c < 5; ++c) {
    auto* item = new QTableWidgetItem(headers[c]);
    item->setToolTip(tips[c]);
    mixes->setHorizontalHeaderItem(c, item);
  }
  mixes->verticalHeader()->hide();
  mixes->verticalHeader()->setDefaultSectionSize(22);
  mixes->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  mixes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  mixes->setSelectionMode(QAbstractItemView::NoSelection);
  mixes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mixes->setFocusPolicy(Qt::NoFocus);
  mixes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  mixes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // One array per mix with the four switches only: table column 0 is the label and has no box,
  // hence the c - 1 in the index.
  std::vector<std::array<QCheckBox*, 4>> mixBoxes(16);
  for (int r = 0; r < 16; ++r) {
    auto* label = new QTableWidgetItem(QString("Mix %1").arg(r + 1));
    // Enabled without the selectable and editable flags, so the label is drawn normally but can't
    // be selected or changed.
    label->setFlags(Qt::ItemIsEnabled);
    mixes->setItem(r, 0, label);
    for (int c = 1; c <= 4; ++c) {
      auto* cell = new QWidget;
      auto* cellLayout = new QHBoxLayout(cell);
      cellLayout->setContentsMargins(0, 0, 0, 0);
      auto* box = new QCheckBox;
      box->setFocusPolicy(Qt::NoFocus);
      box->setToolTip(tips[c]);
      cellLayout->addWidget(box, 0, Qt::AlignCenter);
      mixes->setCellWidget(r, c, cell);
      mixBoxes[r][c - 1] = box;
      // The state counts mixes from 1 while table rows start at 0; the column number is passed on
      // unchanged. The Restart box of Mix 3 is table row 2, column 3, kept in mixBoxes[2][2], and
      // calls setMixFlag(s, 3, 3, on).
      const int row = r + 1, column = c;
      connect(box, &QCheckBox::toggled, this, [this, row, column](bool on) {
        edit([row, column, on](InputState& s) { setMixFlag(s, row, column, on); });
      });
    }
  }
  // Room for the header, the frame and 110 pixels, which is five rows of 22. The other eleven
  // mixes are reached by scrolling.
  mixes->setFixedHeight(mixes->horizontalHeader()->sizeHint().height() + 2 * mixes->frameWidth() +
                        110);
  left->addWidget(mixes);
  left->addStretch(1);

  const auto rightRow = [&](const QString& text) {
    auto* r = labelled(right, text, 130);
    return r;
  };
  auto* click = comboOf(kMouseClickActions);
  auto* clickRow = rightRow("Mouse Click Action");
  clickRow->addWidget(click);
  clickRow->addStretch(1);
  auto* go = comboOf(kGoActions);
  auto* shortcut = new QComboBox;
  shortcut->setEditable(false);
  auto* goRow = rightRow("GO Action");
  goRow->addWidget(go);
  goRow->addWidget(shortcut);
  goRow->addStretch(1);
  // Read-only fields, disabled because their text is worked out in the refresh step. Names, object
  // names and the texts there share one order, with index 3 being the deinterlacing text.
  QLineEdit* formats[4];
  const char* formatNames[] = {"Source Aspect Ratio", "Resolution", "Frame Rate", "Deinterlacing"};
  const char* formatIds[] = {"formatAspect", "formatResolution", "formatRate", "formatDeint"};
  for (int i = 0; i < 4; ++i) {
    formats[i] = new QLineEdit;
    formats[i]->setObjectName(formatIds[i]);
    formats[i]->setEnabled(false);
    formats[i]->setFixedWidth(130);
    auto* r = rightRow(formatNames[i]);
    r->addWidget(formats[i]);
    r->addStretch(1);
  }
  formats[3]->setText("None");
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  auto* audio = new QPushButton("Audio Settings");
  auto* virtualCopy = new QPushButton("Create Virtual Input");
  buttons->addWidget(audio);
  buttons->addWidget(virtualCopy);
  buttons->addStretch(1);
  right->addLayout(buttons);
  right->addStretch(1);

  // Still inside the building of this page, so a refresh step added by the source section is also
  // filed under General.
  layout->addWidget(buildSource());
  layout->addStretch(1);

  // editingFinished comes on Enter or when the field loses focus, so a title is stored once and
  // not at each keystroke.
  connect(name, &QLineEdit::editingFinished, this, [this, name] {
    const std::string text = name->text().trimmed().toStdString();
    if (text.empty()) {  // not stored: the stored title comes back
      refresh();
      return;
    }
    edit([text](InputState& s) { s.title = text; });
  });
  // The pointer to member lets one connection serve several string fields. It is copied into the
  // inner lambda, which outlives this function.
  const auto textEdit = [this](QComboBox* combo, std::string InputState::*field) {
    connect(combo, &QComboBox::currentTextChanged, this, [this, field](const QString& text) {
      const std::string value = text.toStdString();
      edit([field, value](InputState& s) { s.*field = value; });
    });
  };
  textEdit(aspect, &InputState::aspect);
  textEdit(click, &InputState::mouseClickAction);
  // Choosing "Shortcut" with none stored also picks the first shortcut, in the same edit, so the
  // action has a target at once. A shortcut already stored is kept, and with an empty shortcut
  // list goShortcut stays as it was.
  connect(go, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    const std::string value = text.toStdString();
    const auto& shortcuts = Store::get().settings.shortcuts;
    const std::string first = shortcuts.empty() ? std::string() : shortcuts.front().id;
    edit([value, first](InputState& s) {
      s.goAction = value;
      if (value == "Shortcut" && (!s.goShortcut || s.goShortcut->empty()) && !first.empty())
        s.goShortcut = first;
    });
  });
  // activated is sent only when the user picks an entry, so refilling the list in the refresh step
  // stores nothing. The id from the item data is stored and not the title shown.
  connect(shortcut, &QComboBox::activated, this, [this, shortcut](int index) {
    const std::string id = shortcut->itemData(index).toString().toStdString();
    edit([id](InputState& s) { s.goShortcut = id; });
  });
  // toggled is also sent when code changes the box, which is why the refresh step blocks the
  // signals of these boxes before it sets them.
  const auto flag = [this](QCheckBox* box, bool InputState::*field) {
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { edit([field, on](InputState& s) { s.*field = on; }); });
  };
  flag(deinterlace, &InputState::deinterlace);
  flag(sharpen, &InputState::sharpen);
  flag(mirror, &InputState::mirror);
  flag(flatten, &InputState::flattenLayers);
  connect(audio, &QPushButton::clicked, this, [this] {
    // The slot may be empty; the button then does nothing.
    if (const auto& open = UiCatalog::openAudioSettings()) open(key_);
  });
  connect(virtualCopy, &QPushButton::clicked, this, [this] {
    engine_.inputList().duplicate(key_);
    close();
  });

  // The measured rate and frame size can change without any change in the store, so they are
  // polled once a second. The timer belongs to the page and goes with it, and a hidden window
  // skips the work.
  if (inputTypeHas(type, SourceCap::SignalFormat)) {
    auto* timer = new QTimer(page);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, [this] {
      if (isVisible()) refresh();
    });
    timer->start();
  }

  // Captures by value, because the step runs long after this function has returned: it holds
  // copies of the widget pointers, the two vectors and the formats array. It runs on every refresh
  // while this page is shown, so it mostly compares before it writes and leaves unchanged widgets
  // alone.
  addRefreshStep([=, this](const InputState& s) {
    syncLineEdit(name, QString::fromStdString(s.title));
    syncCombo(aspect, QString::fromStdString(s.aspect));
    syncCombo(click, QString::fromStdString(s.mouseClickAction));
    syncCombo(go, QString::fromStdString(s.goAction));
    // A category outside the range of the buttons leaves them all off.
    for (std::size_t i = 0; i < categories.size(); ++i)
      if (categories[i]->isOn() != (s.category == static_cast<int>(i)))
        categories[i]->setOn(s.category == static_cast<int>(i));
    const std::pair<QCheckBox*, bool> boxes[] = {{deinterlace, s.deinterlace},
                                                 {sharpen, s.sharpen},
                                                 {mirror, s.mirror},
                                                 {flatten, s.flattenLayers}};
    for (const auto& [box, on] : boxes) {
      if (box->isChecked() == on) continue;
      // Without the blocker setChecked would send toggled, and the handler would write the value
      // just read back into the store as a new edit.
      const QSignalBlocker block(box);
      box->setChecked(on);
    }
    // Titles of the Mix inputs in production order, without virtual copies. Mix 1 is the main mix
    // and has no such input, so row r takes title r - 2.
    QStringList mixTitles;
    for (const auto& other : std::as_const(Store::get().production.inputs))
      if (other.type == "Mix" && other.virtualOf.empty())
        mixTitles << QString::fromStdString(other.title);
    // With two Mix inputs, rows 2 and 3 show titles 0 and 1, and rows 4 to 16 show only their
    // number in grey.
    for (int r = 1; r <= 16; ++r) {
      QTableWidgetItem* item = mixes->item(r - 1, 0);
      QString text;
      QColor colour;
      if (r == 1) {
        text = "Mix 1 · Main";
      } else if (r - 2 < mixTitles.size()) {
        text = QString("Mix %1 · %2").arg(r).arg(mixTitles[r - 2]);
      } else {
        text = QString("Mix %1").arg(r);
        colour = QColor(136, 136, 136);
      }
      if (item->text() != text) item->setText(text);
      // An invalid colour becomes an empty brush, which takes the grey away again once a mix gains
      // an input.
      const QBrush brush = colour.isValid() ? QBrush(colour) : QBrush();
      if (item->foreground() != brush) item->setForeground(brush);
      for (int c = 1; c <= 4; ++c) {
        QCheckBox* box = mixBoxes[r - 1][c - 1];
        const bool on = mixFlag(s, r, c);
        if (box->isChecked() == on) continue;
        // Blocked for the same reason as the boxes above: toggled would lead to setMixFlag through
        // edit().
        const QSignalBlocker block(box);
        box->setChecked(on);
      }
    }
    const bool showShortcut = s.goAction == "Shortcut";
    shortcut->setVisible(showShortcut);
    if (showShortcut) {
      const auto& list = Store::get().settings.shortcuts;
      if (shortcut->count() != static_cast<int>(list.size())) {
        const QSignalBlocker block(shortcut);
        shortcut->clear();
        for (const auto& sc : list) {
          // A shortcut without a title is listed by its key and function, for example "F1 Cut".
          const QString text = !sc.title.empty() ? QString::fromStdString(sc.title)
                                                 : QString::fromStdString(sc.key + " " + sc.fn);
          shortcut->addItem(text, QString::fromStdString(sc.id));
        }
      }
      if (s.goShortcut) syncCombo(shortcut, QString::fromStdString(*s.goShortcut));
    }
    // These stay 0 when the type has no signal format, no source is found or no rate is measured
    // yet, and sourceFormat() is then called with the zeros. The frame is asked for only once the
    // rate is above 0.
    double measured = 0;
    int frameWidth = 0, frameHeight = 0;
    if (inputTypeHas(s.type, SourceCap::SignalFormat))
      if (Source* src = engine_.playback().source(s.key)) {
        measured = src->measuredFps();
        if (measured > 0)
          if (const auto frame = src->feed->current()) {
            frameWidth = frame->width;
            frameHeight = frame->height;
          }
      }
    const SourceFormatText f =
        sourceFormat(s, engine_.fps(), measured, frameWidth, frameHeight);
    const DecoderSettings& decoders = Store::get().settings.decoders;
    // An input with the switch off shows "None". Otherwise the text is the program-wide decoder
    // setting, the camera one for types with DeintCamera and the video one for the rest.
    const QString deint =
        !s.deinterlace ? QString("None")
                       : QString::fromStdString(inputTypeHas(s.type, SourceCap::DeintCamera)
                                                    ? decoders.deintCamera
                                                    : decoders.deintVideo);
    const QString texts[] = {f.aspect, f.resolution, f.frameRate, deint};
    for (int i = 0; i < 4; ++i)
      if (formats[i]->text() != texts[i]) formats[i]->setText(texts[i]);
    audio->setEnabled(s.hasAudio);
  });
  return page;
}

}  // namespace brv
