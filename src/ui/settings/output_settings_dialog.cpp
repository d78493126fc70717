// The Output Settings dialog: everything about one numbered output that the
// Outputs page's row does not show — audio, key, network options, SRT and
// levels. It edits a copy of the output and applies it with OK.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "app/store.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/srt/srt_output_plan.h"
#include "state/vocab/control_tables.h"
#include "state/vocab/stream_helpers.h"
#include "state/vocab/streaming_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/fit_window.h"
#include "ui/kit/hardware_choice.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/settings/levels_editor.h"
#include "ui/settings/output_dialogs.h"
#include "ui/settings/output_slot_widgets.h"
#include "ui/settings/settings_completion.h"
#include "ui/settings/settings_window.h"

namespace brv {

// The reference points at live settings, so the dialogs copy what they need from it at once
// instead of keeping it.
const AppSettings& editedSettings() {
  return openSettingsCopy ? *openSettingsCopy : Store::get().settings;
}

// The target is chosen when the change is made, not when a dialog was opened: a dialog opened over
// the Settings window and confirmed after the working copy is gone writes to the store. The hook
// runs after the change so that the pages show the new values.
void changeEditedSettings(const std::function<void(AppSettings&)>& change) {
  if (openSettingsCopy) {
    change(*openSettingsCopy);
    if (settingsRefreshHook) settingsRefreshHook();
  } else {
    Store::get().updateSettings(change);
  }
}

namespace {

constexpr int kOutputs = 8;

// One static pointer per output, returned by reference so that the caller can fill it. It turns
// null when the window is destroyed. The caller checks the index beforehand.
QPointer<Window>& outputDialog(int index) {
  static QPointer<Window> dialogs[kOutputs];
  return dialogs[index];
}

// Small controls bound to a member of the dialog's copy; each adds the
// refresh that shows the copy.
struct Binder {
  // The lambdas share ownership of this copy, which keeps it alive for as long as a control can
  // still write to it.
  std::shared_ptr<OutputSlot> slot;
  // Not owned. It is used only while the controls are being built, when openOutputSettings still
  // holds the list.
  std::vector<std::function<void()>>* refreshes;
  // The receiver of the connections; when it is destroyed they end, and no lambda runs for a
  // closed dialog.
  QWidget* context;

  // Turns a direct member into an accessor function, so that both forms share the code below.
  // Nested members, such as those of srtSettings, need the accessor form.
  QComboBox* combo(const QStringList& items, std::string OutputSlot::*member) const {
    return combo(items, [member](OutputSlot& s) -> std::string& { return s.*member; });
  }
  QComboBox* combo(const QStringList& items, std::function<std::string&(OutputSlot&)> field) const {
    auto* box = new QComboBox;
    box->addItems(items);
    // The lambdas capture this local instead of the Binder itself, which is gone once
    // openOutputSettings returns. The other controls do the same.
    auto slotCopy = slot;
    QObject::connect(box, &QComboBox::activated, context,
                     [box, slotCopy, field] { field(*slotCopy) = box->currentText().toStdString(); });
    refreshes->push_back([box, slotCopy, field] {
      const QSignalBlocker blocker(box);
      const QString value = QString::fromStdString(field(*slotCopy));
      // A stored value that is not on the list is put at the top, so it is shown as it is and
      // survives OK unless the operator picks another. The index is looked up afterwards because
      // the insertion shifts the items.
      if (box->findText(value) < 0) box->insertItem(0, value);
      box->setCurrentIndex(box->findText(value));
    });
    return box;
  }
  // toggled fires for setChecked as well as for clicks, so the refresher blocks signals while it
  // shows the copy.
  QCheckBox* check(const QString& text, std::function<bool&(OutputSlot&)> field) const {
    auto* box = new QCheckBox(text);
    auto slotCopy = slot;
    QObject::connect(box, &QCheckBox::toggled, context,
                     [slotCopy, field](bool on) { field(*slotCopy) = on; });
    refreshes->push_back([box, slotCopy, field] {
      const QSignalBlocker blocker(box);
      box->setChecked(field(*slotCopy));
    });
    return box;
  }
  QSpinBox* number(int min, int max, std::function<int&(OutputSlot&)> field) const {
    auto* box = new QSpinBox;
    // The range is set before the connection is made. For a range of 1 to 65535 the box moves from
    // 0 to 1 here, and a connected handler would write that 1 into the copy.
    box->setRange(min, max);
    auto slotCopy = slot;
    QObject::connect(box, &QSpinBox::valueChanged, context,
                     [slotCopy, field](int v) { field(*slotCopy) = v; });
    refreshes->push_back([box, slotCopy, field] {
      const QSignalBlocker blocker(box);
      // The box limits what it shows to its range, but with signals blocked the copy keeps its own
      // value until the operator changes the box.
      box->setValue(field(*slotCopy));
    });
    return box;
  }
  QLineEdit* text(std::function<std::string&(OutputSlot&)> field, bool password = false) const {
    auto* edit = new QLineEdit;
    if (password) edit->setEchoMode(QLineEdit::Password);
    auto slotCopy = slot;
    QObject::connect(edit, &QLineEdit::textEdited, context,
                     [slotCopy, field](const QString& t) { field(*slotCopy) = t.toStdString(); });
    refreshes->push_back([edit, slotCopy, field] {
      // Refreshes also run while a level slider is dragged or a preset is pressed; a field that
      // has the focus keeps its text and cursor.
      if (edit->hasFocus()) return;
      const QSignalBlocker blocker(edit);
      edit->setText(QString::fromStdString(field(*slotCopy)));
    });
    return edit;
  }
};

// A reason beneath `field` for a text its use would refuse (`why`): told
// once the field is left, kept in step while it is shown, gone once the
// text is taken. What it returns tells the reason now and whether there is
// one, for OK, and selects the field's text.
std::function<bool()> reasonBeneath(QFormLayout* form, QLineEdit* field, const QString& name,
                                    QWidget* context, std::vector<std::function<void()>>& refreshes,
                                    std::function<std::string()> why) {
  auto* reason = new QLabel;
  reason->setObjectName(name);
  reason->setWordWrap(true);
  reason->setStyleSheet("color:#FF8A80;");
  reason->hide();
  form->addRow(QString(), reason);
  // Returns whether the text is refused, even when the reason is not shown yet. For example,
  // typing a first refused character returns true but leaves the label hidden; leaving the field
  // calls this with true and the reason appears. From then on each keystroke updates it, and an
  // accepted text clears it.
  const auto tell = [reason, why](bool evenWhileTyping) {
    const std::string text = why();
    // While typing, a reason already shown follows the text; none is shown.
    if (text.empty() || evenWhileTyping || !reason->text().isEmpty())
      reason->setText(QString::fromStdString(text));
    reason->setVisible(!reason->text().isEmpty());
    return !text.empty();
  };
  // The reason is worked out from the dialog's copy, not from the field. Qt calls handlers in the
  // order they were connected, so the field's own handler from Binder::text, connected earlier,
  // has already stored the new text. This function therefore has to be called after the field is
  // made.
  QObject::connect(field, &QLineEdit::textEdited, context, [tell] { tell(false); });
  QObject::connect(field, &QLineEdit::editingFinished, context, [tell] { tell(true); });
  // A stored text that would be refused is explained as soon as the dialog is first filled.
  refreshes.push_back([tell] { tell(true); });
  return [tell, field] {
    if (!tell(true)) return false;
    field->setFocus();
    field->selectAll();
    return true;
  };
}

// Accessors for the Binder functions. The auto& return type yields a reference to the member
// itself, whatever its type, so one macro serves texts, numbers and flags; returning by value
// would not give the controls anything to write to.
#define BRV_SRT(member) [](OutputSlot& s) -> auto& { return s.srtSettings.member; }
#define BRV_SLOT(member) [](OutputSlot& s) -> auto& { return s.member; }

}  // namespace

// Opens at most one dialog per output; a second call brings the open one to the front. The
// controls edit a shared copy, and only OK writes the whole copy back. The levels are the
// exception, as they also go to the store while they are changed.
void openOutputSettings(int index) {
  if (index < 0 || index >= kOutputs) return;
  QPointer<Window>& open = outputDialog(index);
  if (open) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* dialog = new Window(QString("Output Settings - Output %1").arg(index + 1), 560, 0,
                            MainWindow::instance(), true);
  open = dialog;
  auto slot = std::make_shared<OutputSlot>();
  const AppSettings& current = editedSettings();
  // An output that the settings do not hold yet starts from the defaults; OK adds it to the list.
  if (index < static_cast<int>(current.outputs.slots.size()))
    *slot = current.outputs.slots[static_cast<std::size_t>(index)];
  else
    defaultOutputSlot(*slot);
  auto refreshes = std::make_shared<std::vector<std::function<void()>>>();
  Binder bind{slot, refreshes.get(), dialog};

  // The fields scroll when the screen is shorter than they are; OK and
  // Cancel stay in view below them.
  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* form = new QFormLayout;
  QComboBox* source = new QComboBox;
  // The item shows the label and carries the stored value as data, so it is the data that has to
  // be read back, not the text.
  for (const auto& [value, label] : outputSourceChoices()) source->addItem(label, value);
  QObject::connect(source, &QComboBox::activated, dialog, [source, slot] {
    slot->source = source->currentData().toString().toStdString();
  });
  refreshes->push_back([source, slot] {
    const QSignalBlocker blocker(source);
    selectStoredInput(source, QString::fromStdString(slot->source));
  });
  form->addRow("Source", source);
  QStringList channels;
  for (const std::string& c : kOutputAudioChannels) channels << QString::fromStdString(c);
  form->addRow("Audio Channels", bind.combo(channels, &OutputSlot::audioChannels));
  form->addRow(QString(), bind.check("Boost Audio by 20 dB", BRV_SLOT(boost20db)));
  form->addRow("Alpha", bind.combo({"None", "Premultiplied", "Straight"}, &OutputSlot::alpha));
  form->addRow("Resolution",
               bind.combo({"Default", "SD", "HD720", "HD1080"}, &OutputSlot::resolution));
  form->addRow(QString(), bind.check("NDI", BRV_SLOT(ndi)));
  form->addRow(QString(), bind.check("OMT", BRV_SLOT(omt)));
  form->addRow("OMT Quality",
               bind.combo({"Default", "Low", "Medium", "High"}, &OutputSlot::omtQuality));
  form->addRow(QString(), bind.check("Virtual Camera", BRV_SLOT(virtualCam)));
  QCheckBox* syphon = bind.check("Syphon", BRV_SLOT(syphon));
  // The flag is still shown and goes back unchanged with OK, since a disabled box cannot be
  // toggled by the operator.
  syphon->setEnabled(false);
  syphon->setToolTip("Syphon is a macOS service; it is not available here");
  form->addRow(QString(), syphon);
  contentLayout->addLayout(form);

  auto* srtBox = new QGroupBox("SRT");
  auto* srt = new QFormLayout(srtBox);
  srt->addRow(QString(), bind.check("Enabled", [](OutputSlot& s) -> bool& {
    return s.srtSettings.enabled;
  }));
  srt->addRow("Type", bind.combo({"Caller", "Listener", "Rendezvous"}, BRV_SRT(type)));
  QLineEdit* host = bind.text(BRV_SRT(hostname));
  host->setObjectName("srtHostname");
  srt->addRow("Host Name", host);
  // Kept for OK, which calls it to repeat the check and to move the focus to the field.
  const auto hostRefused =
      reasonBeneath(srt, host, "srtHostnameReason", dialog, *refreshes,
                    [slot] { return srtHostRefusal(slot->srtSettings.hostname); });
  srt->addRow("Port", bind.number(1, 65535, BRV_SRT(port)));
  srt->addRow("Latency (ms)", bind.number(0, 10000, BRV_SRT(latency)));
  QLineEdit* passphrase = bind.text(BRV_SRT(passphrase), true);
  passphrase->setObjectName("srtPassphrase");
  srt->addRow("Pass Phrase", passphrase);
  const auto passphraseRefused =
      reasonBeneath(srt, passphrase, "srtPassphraseReason", dialog, *refreshes,
                    [slot] { return srtPassphraseRefusal(slot->srtSettings.passphrase); });
  auto* keyLength = new QComboBox;
  // The number is stored as item data, so reading it back does not depend on the shown text.
  for (int bytes : {16, 24, 32}) keyLength->addItem(QString::number(bytes), bytes);
  QObject::connect(keyLength, &QComboBox::activated, dialog, [keyLength, slot] {
    slot->srtSettings.keyLength = keyLength->currentData().toInt();
  });
  refreshes->push_back([keyLength, slot] {
    const QSignalBlocker blocker(keyLength);
    const int value = slot->srtSettings.keyLength;
    // A stored length other than 16, 24 or 32 gets an item of its own; without it findData would
    // give -1 and the box would be blank.
    if (keyLength->findData(value) < 0) keyLength->addItem(QString::number(value), value);
    keyLength->setCurrentIndex(keyLength->findData(value));
  });
  srt->addRow("Key Length", keyLength);
  srt->addRow("Stream ID", bind.text(BRV_SRT(streamId)));
  QStringList qualities;
  for (const QualityPreset& q : kSrtQualities) qualities << QString::fromStdString(q.name);
  QComboBox* quality = bind.combo(qualities, BRV_SRT(quality));
  srt->addRow("Quality", quality);
  QComboBox* codec = bind.combo({"H264", "HEVC"}, BRV_SRT(codec));
  srt->addRow("Codec", codec);
  srt->addRow("Bit Rate (kbit/s)", bind.number(100, 100000, BRV_SRT(bitrate)));
  srt->addRow("Key Frame (s)", bind.number(1, 60, BRV_SRT(keyframe)));
  srt->addRow("Audio Bit Rate (kbit/s)", bind.number(32, 512, BRV_SRT(audioBitrate)));
  QCheckBox* hardware = bind.check("Hardware Encoder", BRV_SRT(hwEncoder));
  // After the box's own refresher, and after the combos above have stored
  // a new quality or codec: the copy's codec is asked.
  const auto showHardware = [hardware, slot] {
    // Asks for the codec that the SRT settings as a whole result in, not for the text of the codec
    // box.
    const std::string word = out::srtCodec(slot->srtSettings);
    showHardwareChoice(hardware, word, enc::hardwareEncoderFor()(word),
                       slot->srtSettings.hwEncoder);
  };
  refreshes->push_back(showHardware);
  QObject::connect(quality, &QComboBox::activated, dialog, showHardware);
  QObject::connect(codec, &QComboBox::activated, dialog, showHardware);
  srt->addRow(QString(), hardware);
  srt->addRow(QString(), bind.check("Low Power", BRV_SRT(lowPower)));
  srt->addRow(QString(), bind.check("Constant Bit Rate", BRV_SRT(cbr)));
  srt->addRow(QString(), bind.check("Split Stereo", BRV_SRT(splitStereo)));
  contentLayout->addWidget(srtBox);

  // The getter's pointers lead into the dialog's copy, which the lambda keeps alive.
  LevelsEditor levels = levelsUi(
      [slot] { return std::array<int*, 2>{&slot->blackLevel, &slot->whiteLevel}; },
      [index](AppSettings& s) -> std::array<int*, 2> {
        // The store may not hold this output yet, for example with 4 stored outputs and index 5.
        // The null pair makes the editor skip the store, so the levels then change only in the
        // copy until OK.
        if (index >= static_cast<int>(s.outputs.slots.size())) return {nullptr, nullptr};
        OutputSlot& o = s.outputs.slots[static_cast<std::size_t>(index)];
        return {&o.blackLevel, &o.whiteLevel};
      },
      [refreshes] {
        // This moves the sliders after a preset button or a limited drag, because the list also
        // holds the level editor's own refresh by the time it runs.
        for (const auto& refresh : *refreshes) refresh();
      },
      "levels.output", 114,
      QString("Output %1 (NDI, SRT, External, Fullscreen and recordings of it)").arg(index + 1),
      150);
  // This function holds the getter and plain pointers to the sliders, not the list, so the list
  // does not end up owning itself through the onChange above.
  refreshes->push_back(levels.refresh);
  contentLayout->addWidget(levels.widget);
  // Done after the content has its layout and fields, as QScrollArea requires the layout to be
  // there before setWidget.
  scroll->setWidget(content);
  dialog->bodyLayout->addWidget(scroll, 1);

  Btn* ok = dialog->addFooterButton("OK", true);
  Btn* cancel = dialog->addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog,
                   [dialog, slot, index, hostRefused, passphraseRefused] {
                     // Each refusal is told; OK waits until the texts are ones SRT takes.
                     const bool refused = hostRefused();
                     // Both checks have to run so that both reasons are shown. The host's result
                     // is stored first and the pass phrase check stands to the left of the ||, so
                     // neither is skipped. If both refuse, the focus ends on the pass phrase,
                     // which is checked last.
                     if (passphraseRefused() || refused) return;
                     const OutputSlot edited = *slot;
                     // The copy is captured by reference, which requires the change to run before
                     // this call returns.
                     changeEditedSettings([&edited, index](AppSettings& s) {
                       auto& slots = s.outputs.slots;
                       // Fills the gap with defaults: with 2 outputs stored and index 4, three are
                       // added and the last of them is replaced by the edit.
                       while (static_cast<int>(slots.size()) <= index) {
                         OutputSlot extra;
                         defaultOutputSlot(extra);
                         slots.push_back(extra);
                       }
                       // Replaces the whole output, so fields without a control here go back as
                       // they were when the dialog opened.
                       slots[static_cast<std::size_t>(index)] = edited;
                     });
                     dialog->accept();
                   });
  // The first fill, in the order of registration: the hardware box's own refresher runs before
  // showHardware, which therefore has the last word on it.
  for (const auto& refresh : *refreshes) refresh();
  dialog->show();
  fitWindow(dialog, {.pages = {scroll}, .heightFromContents = true});
}

#undef BRV_SRT
#undef BRV_SLOT

}  // namespace brv
