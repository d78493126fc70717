// The source section of the General page: a group box titled with the
// input's type whose controls depend on the type (built once, for the type
// the input has when the page is built).
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "state/function_call.h"
#include "state/vocab/input_types.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/inputsettings/source_rows.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// Leaves the label width at its default, so the fields of these rows line up with those built in
// source_rows.cpp.
QHBoxLayout* addSectionRow(QVBoxLayout* box, const QString& label = QString()) {
  return addSourceRow(box, label);
}

// Refresh steps run often with the same text; skipping those calls avoids needless layout work.
void setText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace

// The result is dropped, so a caller cannot tell whether the call succeeded. Code that has to show
// the error calls tryExecute itself with an error string, as the Save button of the delay rows
// does.
void runForInput(Engine& engine, const std::string& name, const std::string& key,
                 const std::string& value) {
  engine.functions().tryExecute(makeCall(name, key, value));
}

// The type is read once and picks one branch, which adds its controls and, where they show state,
// a refresh step. Handlers look the input up again or use the copied key, since the state seen
// here may have been replaced by the time of a click. A missing input gives an empty type, which
// ends in the hidden group.
QWidget* InputSettingsWindow::buildSource() {
  const InputState* in = input();
  const std::string type = in ? in->type : std::string();
  auto* group = new QGroupBox(QString::fromStdString(type));
  auto* box = new QVBoxLayout(group);
  const std::string key = key_;
  Engine& engine = engine_;
  Playback& playback = engine_.playback();

  // Types in the same set share one group of controls. A type belongs in one set only, because the
  // first matching branch wins.
  static const std::set<std::string> media = {"Video", "AudioFile", "DVD", "List", "ImageSequence"};
  static const std::set<std::string> devices = {"Camera", "DeckLink", "AudioInput", "Desktop",
                                                "NDI",    "OMT",      "Syphon"};
  if (media.count(type)) {
    buildMediaRows(*this, box, type == "List");
  } else if (type == "Colour" || type == "ColourBars") {
    auto* r = addSectionRow(box);
    auto* mode = new QComboBox;
    mode->addItems({"Colour", "ColourBars", "Transparent"});
    auto* swatch = new QPushButton;
    swatch->setFixedSize(60, 26);
    r->addWidget(mode);
    r->addWidget(swatch);
    r->addStretch(1);
    // A bars input reuses the colour controls in a fixed, disabled form. Its refresh step shows
    // grey and "ColourBars" whatever the state holds.
    const bool bars = type == "ColourBars";
    if (bars) {
      mode->setEnabled(false);
      swatch->setEnabled(false);
      mode->setToolTip(
          "A Colour Bars input always shows colour bars. Add a Colour input for a solid colour.");
    }
    connect(swatch, &QPushButton::clicked, this, [this] {
      const InputState* s = input();
      if (!s) return;
      const QColor chosen = chooseColour(
          this, QColor(QString::fromStdString(s->source.colour.value_or("#000000"))), "Color");
      // An invalid colour means that the dialog was cancelled, so nothing is written.
      if (!chosen.isValid()) return;
      // The name has the form "#ff8000" and is stored in upper case as "#FF8000".
      const std::string colour = chosen.name().toUpper().toStdString();
      edit([colour](InputState& st) {
        st.source.colour = colour;
        // Picking a colour also switches the mode; otherwise an input set to Transparent or
        // ColourBars would keep that mode along with its new colour.
        st.source.colourMode = "Colour";
      });
    });
    // Connected after the items were added: filling an empty combo box selects its first item and
    // emits this signal, which would overwrite the stored mode as soon as the page is built.
    connect(mode, &QComboBox::currentTextChanged, this, [this](const QString& text) {
      const std::string v = text.toStdString();
      edit([v](InputState& s) { s.source.colourMode = v; });
    });
    addRefreshStep([swatch, mode, bars](const InputState& s) {
      const QString colour =
          bars ? QString("#7A7A7A") : QString::fromStdString(s.source.colour.value_or("#000000"));
      const QString sheet = QString("background:%1;border:1px solid #555;").arg(colour);
      if (swatch->styleSheet() != sheet) swatch->setStyleSheet(sheet);
      syncCombo(mode, bars ? QString("ColourBars")
                           : QString::fromStdString(s.source.colourMode.value_or("Colour")));
    });
  } else if (type == "Image" || type == "Photos" || type == "PowerPoint") {
    auto* r = addSectionRow(box, type == "Photos" ? "Folder" : "File");
    auto* path = new QLineEdit;
    path->setReadOnly(true);
    r->addWidget(path, 1);
    // Stays null for a single image, which has nothing to step through; the refresh step tests it.
    QLabel* item = nullptr;
    if (type != "Image") {
      auto* nav = addSectionRow(box);
      auto* prev = new QPushButton("Previous");
      auto* next = new QPushButton("Next");
      item = new QLabel;
      nav->addWidget(prev);
      nav->addWidget(next);
      nav->addWidget(item);
      nav->addStretch(1);
      connect(prev, &QPushButton::clicked, this, [&playback, key] { playback.previousItem(key); });
      connect(next, &QPushButton::clicked, this, [&playback, key] { playback.nextItem(key); });
    }
    addRefreshStep([path, item, &playback](const InputState& s) {
      const QString p = QString::fromStdString(s.source.path.value_or(""));
      if (path->text() != p) path->setText(p);
      if (item) {
        const Source* src = playback.source(s.key);
        // The index counts from 0 and the text from 1: index 2 of 12 items reads "3 / 12". Without
        // a running source the total shows as 0.
        setText(item, QString("%1 / %2").arg(s.selectedIndex + 1).arg(src ? src->itemCount() : 0));
      }
    });
  } else if (type == "Title") {
    auto* r = addSectionRow(box, "Template");
    auto* templ = new QLineEdit;
    templ->setReadOnly(true);
    auto* editTitle = new QPushButton("Edit Title");
    editTitle->setStyleSheet("background:#006400;color:#fff;border:1px solid #189618;");
    r->addWidget(templ, 1);
    r->addWidget(editTitle);
    connect(editTitle, &QPushButton::clicked, this, [key] {
      // The title editor is reached through a registered hook, and the click is ignored while none
      // is set.
      if (const auto& open = UiCatalog::openTitleEditor()) open(key);
    });
    addRefreshStep([templ](const InputState& s) {
      const QString t = s.gt ? QString::fromStdString(s.gt->templateId) : QString();
      if (templ->text() != t) templ->setText(t);
    });
  } else if (type == "Browser") {
    buildBrowserRows(*this, box);
  } else if (type == "Stream") {
    auto* info = new QLabel;
    info->setWordWrap(true);
    box->addWidget(info);
    auto* r = addSectionRow(box);
    auto* reconnect = new QPushButton("Reconnect");
    r->addWidget(reconnect);
    r->addStretch(1);
    // Reloads the source directly, where the device inputs below go through the named function
    // ResetInput.
    connect(reconnect, &QPushButton::clicked, this, [this, key] { engine_.sources().reload(key); });
    addRefreshStep([info](const InputState& s) {
      QString text = QString::fromStdString(s.source.streamType.value_or("")) + "   ";
      if (s.source.srt)
        text += QString("srt://%1:%2  latency %3 ms")
                    .arg(QString::fromStdString(s.source.srt->hostname))
                    .arg(s.source.srt->port)
                    .arg(s.source.srt->latency);
      else
        text += QString::fromStdString(s.source.url.value_or(""));
      // The error gets a line of its own and disappears with the first refresh after it is
      // cleared.
      if (s.error) text += "\n" + QString::fromStdString(*s.error);
      setText(info, text);
    });
  } else if (devices.count(type)) {
    auto* info = new QLabel;
    info->setWordWrap(true);
    box->addWidget(info);
    auto* r = addSectionRow(box);
    auto* reset = new QPushButton("Reset (reconnect)");
    r->addWidget(reset);
    r->addStretch(1);
    connect(reset, &QPushButton::clicked, this,
            [&engine, key] { runForInput(engine, "ResetInput", key, std::string()); });
    // Only types with the frame queue capability get the check box. For the others the pointer
    // stays null and the refresh step skips it.
    QCheckBox* queue = nullptr;
    if (inputTypeHas(type, SourceCap::FrameQueue)) {
      queue = new QCheckBox("Frame Queue (a picture per output frame, up to 1 frame more latency)");
      queue->setObjectName("frameQueue");
      queue->setToolTip(
          "Pictures wait in a short queue and every output frame shows the next one, so none is "
          "lost when they arrive right on the\noutput's frame times (uneven rendering then shows "
          "one twice and skips the next). Turn it on when Statistics ▸ Overview ▸ Queue\nsays "
          "\"Lost to timing\" for this input. The input that clocks the output (Genlock, Low "
          "Latency Capture) always shows its newest picture.");
      box->addWidget(queue);
      connect(queue, &QCheckBox::toggled, this,
              [this](bool on) { edit([on](InputState& s) { s.source.frameQueue = on; }); });
    }
    addRefreshStep([info, queue](const InputState& s) {
      setText(info, deviceInfoText(s));
      // An input that never stored the setting shows it as off. Setting the box quietly keeps the
      // refresh from writing the value back.
      if (queue) checkQuietly(queue, s.source.frameQueue.value_or(false));
    });
  } else if (type == "VideoDelay") {
    buildDelayRows(*this, box);
  } else if (type == "VideoCall") {
    buildCallRows(*this, box);
  } else if (type == "Replay") {
    auto* text = new QLabel(
        "Replay inputs are controlled from the Instant Replay panel (Instant Replay button next "
        "to Audio Mixer).");
    text->setWordWrap(true);
    box->addWidget(text);
    auto* r = addSectionRow(box);
    auto* show = new QPushButton("Show Instant Replay Controller");
    r->addWidget(show);
    r->addStretch(1);
    connect(show, &QPushButton::clicked, this, [] {
      // There may be no shell, in which case the click does nothing.
      if (UiShell* shell = uiShell()) shell->showBottomTab("Replay");
    });
  } else if (type == "Blank") {
    auto* text =
        new QLabel("Blank inputs have no source. Use Layers to build a composition on top of it.");
    box->addWidget(text);
  } else {
    // A type without controls still returns a group, so the caller has a widget to place, but an
    // empty frame is not shown.
    group->hide();
  }
  return group;
}

// Each known detail adds its own line and absent ones leave no gap. The lines end in a line break,
// and the last step trims the one left over.
QString deviceInfoText(const InputState& s) {
  QString text;
  const InputSource& src = s.source;
  if (src.deviceLabel) text += "Device: " + QString::fromStdString(*src.deviceLabel) + "\n";
  // Points into `s` and is null when the parameters are missing or not an object, so the lookup
  // below needs just one test.
  const json* params = src.params && src.params->is_object() ? &*src.params : nullptr;
  // A missing entry and one that is not a string both give an empty text, so callers need to check
  // only for that.
  const auto param = [params](const char* name) -> QString {
    if (!params) return {};
    auto it = params->find(name);
    return it != params->end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                  : QString();
  };
  // The key device decides whether the line appears; its label, when stored, only replaces the
  // device's own value in the text.
  if (s.type == "DeckLink" && !param("keyDevice").isEmpty()) {
    const QString label = params->contains("keyLabel") ? param("keyLabel") : param("keyDevice");
    text += "Key from: " + label + " (its luma is the alpha)\n";
  }
  if (src.audioDeviceLabel) {
    text += "Audio: " + QString::fromStdString(*src.audioDeviceLabel);
    if (src.audioChannels) text += " (" + QString::fromStdString(*src.audioChannels) + ")";
    text += "\n";
  }
  QStringList parts;
  if (src.resolution) parts << QString::fromStdString(*src.resolution);
  // A ready-made label wins over the raw frame rate.
  const QString rateLabel = param("frameRateLabel");
  if (!rateLabel.isEmpty()) {
    parts << rateLabel;
  } else if (src.frameRate) {
    QString rate = QString::fromStdString(*src.frameRate);
    bool number = false;
    rate.toDouble(&number);
    // The unit is added only to plain numbers: "59.94" becomes "59.94 fps", while a text such as
    // "50i" does not parse and stays as it is.
    parts << (number ? rate + " fps" : rate);
  }
  if (s.type == "Camera" && src.videoFormat)
    parts << "Video Format " + QString::fromStdString(*src.videoFormat);
  // The parts share one line, for example "Selected when added: 1920x1080, 60 fps", which is left
  // out when none is known.
  if (!parts.isEmpty()) text += "Selected when added: " + parts.join(", ") + "\n";
  if (s.error) text += QString::fromStdString(*s.error);
  return text.trimmed();
}

}  // namespace brv
