/*
 * Builds the SDI data tab of one input and supplies the hint label that the settings panel also
 * uses. The tab first creates its widgets, then fills them from the stored values and only then
 * connects them, so loading does not store anything. Edits are merged into the input's source
 * parameters by patchParams, except the camera number, which goes to sdidata::setCameraOf. The
 * readouts are gathered in a CaptureView that a 250 ms timer refreshes. The tab's own handlers
 * hold the input's key and no pointer to the input, which is looked up again for each change.
 */
#include "sdi/decklink/ui/sdi_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/store.h"
#include "sdi/data/controls.h"
#include "sdi/data/input_state.h"
#include "sdi/decklink/ui/capture_view.h"
#include "state/input_state.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv::decklink {

namespace {

// Returns a copy, and an empty object when the input is gone or its parameters are absent or not
// an object, so callers can go straight to their defaults.
nlohmann::json paramsOf(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (in && in->source.params && in->source.params->is_object()) return *in->source.params;
  return nlohmann::json::object();
}

// Only a real boolean counts; the text "false" or the number 0 gives the fallback.
bool boolParam(const nlohmann::json& p, const char* key, bool fallback) {
  return p.contains(key) && p[key].is_boolean() ? p[key].get<bool>() : fallback;
}

QHBoxLayout* row(int spacing) {
  auto* layout = new QHBoxLayout;
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

QLabel* hintLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// The height limits let a log grow a little but leave the remaining space of the tab to the packet
// table, which is the widget added with a stretch factor.
QPlainTextEdit* logView() {
  auto* log = new QPlainTextEdit;
  log->setReadOnly(true);
  log->setMinimumHeight(54);
  log->setMaximumHeight(108);
  log->setStyleSheet(
      "QPlainTextEdit{background:#0A0F14;color:#C8D0D8;font-family:Menlo,Consolas,monospace;font-size:11px;}");
  return log;
}

// Merges on the top level only: {"a": 1, "b": 2} patched with {"b": 3} becomes {"a": 1, "b": 3},
// while a nested object in the patch replaces the stored one whole. A null in the patch is stored
// as null and does not remove the member. If the input no longer exists, nothing is changed;
// parameters that are missing or not an object start as an empty object.
void patchParams(const std::string& key, const nlohmann::json& patch) {
  Store::get().update(
      [&](ProductionState&) {
        InputState* in = Store::get().input(key);
        if (!in) return;
        nlohmann::json params =
            in->source.params && in->source.params->is_object() ? *in->source.params : nlohmann::json::object();
        for (auto it = patch.begin(); it != patch.end(); ++it) params[it.key()] = it.value();
        in->source.params = params;
      },
      true);
}

// The scroll area is returned without a parent, so the caller takes it over. The key arrives by
// reference, and the handlers copy it because they outlive this call.
QScrollArea* inputTab(const std::string& key) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  layout->addWidget(sectionTitle("Capture"));
  auto* captureRow = row(8);
  auto* capture = new QComboBox;
  capture->setObjectName("sdiCapture");
  auto* camera = new QSpinBox;
  camera->setObjectName("sdiCamera");
  captureRow->addWidget(new QLabel("Read"));
  captureRow->addWidget(capture);
  captureRow->addSpacing(16);
  captureRow->addWidget(new QLabel("Blackmagic camera number"));
  captureRow->addWidget(camera);
  captureRow->addStretch();
  layout->addLayout(captureRow);
  layout->addWidget(hintLabel(QString::fromUtf8(
      "Auto reads every ancillary packet unless the card has them only in 10-bit frames (older DeckLink models); "
      "then only the timecode, keeping the 8-bit zero-copy path. The camera number is the camera ID this input's "
      "camera has: it gets its tally and camera control over the SDI return feed (Settings \u25B8 DeckLink \u25B8 SDI "
      "Data).")));

  layout->addWidget(sectionTitle("On the Input Tile"));
  auto* tileRow = row(14);
  auto* camRec = new QCheckBox("CAM REC");
  auto* blink = new QCheckBox("Grey CAM REC blinks");
  auto* tileTimecode = new QCheckBox("Timecode");
  for (QCheckBox* box : {camRec, blink, tileTimecode}) tileRow->addWidget(box);
  tileRow->addStretch();
  layout->addLayout(tileRow);
  auto* fromRow = row(8);
  auto* from = new QComboBox;
  from->setObjectName("sdiCamRecFrom");
  fromRow->addWidget(new QLabel("CAM REC from"));
  fromRow->addWidget(from);
  fromRow->addStretch();
  layout->addLayout(fromRow);
  layout->addWidget(hintLabel(QString::fromUtf8(
      "Shown when the signal brings a timecode. Blackmagic cameras and others with an SDI REC trigger set a "
      "recording flag in the timecode; for a camera without one, set its timecode to Rec Run (it then runs only "
      "while the camera records) and pick Running timecode. Settings \u25B8 DeckLink \u25B8 SDI Data turns the "
      "badges on or off for every input.")));

  // Collects the readout widgets as they are created and is later copied into the timer's handler,
  // so fill in its members before the first refreshCaptureView call at the end.
  CaptureView view;
  view.key = key;
  layout->addWidget(sectionTitle("Timecode"));
  auto* timecodeRow = row(14);
  view.timecode = new QLabel(QString::fromUtf8("\u2014"));
  view.timecode->setObjectName("sdiTimecode");
  view.timecode->setStyleSheet("font-family:Menlo,Consolas,monospace;font-size:26px;font-weight:600;");
  view.timecode->setTextInteractionFlags(Qt::TextSelectableByMouse);
  view.camRec = new QLabel;
  view.camRec->setAlignment(Qt::AlignCenter);
  view.camRec->setMinimumWidth(90);
  timecodeRow->addWidget(view.timecode);
  timecodeRow->addWidget(view.camRec);
  timecodeRow->addStretch();
  layout->addLayout(timecodeRow);
  view.timecodeDetails = new QLabel;
  view.timecodeDetails->setStyleSheet("font-family:Menlo,Consolas,monospace;");
  view.timecodeDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(view.timecodeDetails);
  layout->addWidget(sectionTitle("Signal"));
  view.signal = new QLabel;
  view.signal->setObjectName("sdiSignal");
  view.signal->setWordWrap(true);
  view.signal->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(view.signal);
  layout->addWidget(sectionTitle("Captions and subtitles"));
  view.captions = logView();
  view.captions->setObjectName("sdiCaptions");
  layout->addWidget(view.captions);
  layout->addWidget(sectionTitle("SCTE-104, AFD, tally, camera control"));
  view.otherData = logView();
  view.otherData->setObjectName("sdiOtherData");
  layout->addWidget(view.otherData);
  layout->addWidget(sectionTitle("Ancillary packets"));
  view.packets = new QTableWidget(0, 8);
  view.packets->setObjectName("sdiPackets");
  view.packets->setHorizontalHeaderLabels({"DID SDID", "Packet", "Standard", "Lines", "Per s", "Count", "Meaning", "Data"});
  view.packets->verticalHeader()->hide();
  view.packets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.packets->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Columns fit their contents, and the last one, Data, takes the width that is left.
  view.packets->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view.packets->horizontalHeader()->setStretchLastSection(true);
  view.packets->verticalHeader()->setDefaultSectionSize(20);
  view.packets->setMinimumHeight(170);
  layout->addWidget(view.packets, 1);
  layout->addWidget(hintLabel(QString::fromUtf8(
      "Functions: DeckLinkCaption, DeckLinkSpliceStart / End, DeckLinkAFD, DeckLinkAncSend, DeckLinkCameraControl, "
      "DeckLinkTimecodeMode. API: /api/brivane \u2192 sdi, /sdi/input/<key>. Data source \"SDI Data\" for titles.")));
  // Qt wants the page to have its layout before it is handed over; from here on the scroll area
  // owns it.
  scroll->setWidget(page);

  // The second argument is what gets stored, so the labels can be reworded but "Auto",
  // "Everything" and "Timecode" must stay as they are.
  capture->addItem("Auto", "Auto");
  capture->addItem("Everything (10-bit capture on older cards)", "Everything");
  capture->addItem("Timecode only", "Timecode");
  selectStoredValue(capture, QString::fromStdString(sdidata::captureMode(key)));
  // The range has to come before the value: a new spin box ends at 99, so a stored camera number
  // of 200 would be cut to 99. The minimum, 0, is shown as "None".
  camera->setRange(0, 254);
  camera->setSpecialValueText("None");
  camera->setValue(sdidata::cameraOf(key));
  // An input without stored choices shows CAM REC and the timecode, without blinking.
  const nlohmann::json p = paramsOf(key);
  camRec->setChecked(boolParam(p, "sdiTileCamRec", true));
  blink->setChecked(boolParam(p, "sdiTileCamRecBlink", false));
  tileTimecode->setChecked(boolParam(p, "sdiTileTimecode", true));
  from->addItem("Recording flag in the timecode (SDI REC trigger)", "Flag");
  from->addItem("Running timecode (camera set to Rec Run)", "Timecode");
  // Anything other than text falls back to "Flag", the data of the first entry above.
  const std::string camRecFrom = p.contains("sdiCamRecFrom") && p["sdiCamRecFrom"].is_string()
                                     ? p["sdiCamRecFrom"].get<std::string>()
                                     : "Flag";
  selectStoredValue(from, QString::fromStdString(camRecFrom));
  camRec->setToolTip("Top left of the input's tile: red while the camera records itself (to its own card), grey while "
                     "it does not");
  blink->setToolTip("The grey CAM REC (camera not recording) blinks, so a camera that should record but does not "
                    "catches the eye");
  tileTimecode->setToolTip("Top right of the input's tile: the camera's timecode");

  // activated fires for choices made by the user, not for selections made from code.
  QObject::connect(capture, &QComboBox::activated, page, [key, capture](int) {
    patchParams(key, {{"sdiData", capture->currentData().toString().toStdString()}});
  });
  // The settings panel's camera table writes through the same function, so both places edit one
  // number.
  QObject::connect(camera, &QSpinBox::valueChanged, page,
                   [key](int value) { sdidata::setCameraOf(key, value); });
  QObject::connect(camRec, &QCheckBox::toggled, page, [key](bool on) { patchParams(key, {{"sdiTileCamRec", on}}); });
  QObject::connect(blink, &QCheckBox::toggled, page, [key](bool on) { patchParams(key, {{"sdiTileCamRecBlink", on}}); });
  QObject::connect(tileTimecode, &QCheckBox::toggled, page,
                   [key](bool on) { patchParams(key, {{"sdiTileTimecode", on}}); });
  QObject::connect(from, &QComboBox::activated, page, [key, from](int) {
    patchParams(key, {{"sdiCamRecFrom", from->currentData().toString().toStdString()}});
  });
  // Fills the readouts at once; otherwise they would stay blank until the first tick.
  refreshCaptureView(view);
  // As a child of the page the timer is destroyed with it, together with the widgets that the
  // copied view points to.
  auto* timer = new QTimer(page);
  QObject::connect(timer, &QTimer::timeout, page, [view] { refreshCaptureView(view); });
  timer->start(250);
  return scroll;
}

}  // namespace brv::decklink
