/*
 * Builds the SDI data settings panel and the window that hosts it, and keeps the panel's readouts
 * current. Controls that hold a setting store it as soon as they change, with no Apply step, while
 * the action buttons go through runAndReport, which executes a named engine function and shows the
 * outcome in one shared label. A 200 ms timer refreshes the house timecode and the output status;
 * store changes rebuild the input lists, but only when the number of inputs differs. Initial
 * values are set before the signals are connected, so opening the panel does not write settings
 * back.
 */
#include "sdi/decklink/ui/sdi_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "sdi/codec/afd.h"
#include "sdi/codec/timecode.h"
#include "sdi/data/controls.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/sdi_state.h"
#include "sdi/decklink/ui/camera_control.h"
#include "sdi/decklink/ui/device_details.h"
#include "sdi/decklink/ui/sdi_tab.h"
#include "state/function_call.h"
#include "state/input_state.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::decklink {

namespace {

using nlohmann::json;

// Reads the whole settings object, changes one member and writes everything back, so the other
// settings survive. The object is fetched at the moment of the change and not kept from when the
// panel was built; otherwise an old copy would undo settings changed in the meantime.
void setKey(const char* key, const json& value) {
  json s = sdidata::outSettings();
  s[key] = value;
  sdidata::setOutSettings(s);
}

// A member of the wrong type counts as missing: {"tally": 0} with fallback true gives true,
// because 0 is a number and not a boolean. The contains test has to come first, since operator[]
// on a const json object requires the key to exist.
bool flagOf(const json& s, const char* key, bool fallback) {
  return s.contains(key) && s[key].is_boolean() ? s[key].get<bool>() : fallback;
}

// The box is ticked before its signal is connected, so showing the stored state does not store it
// again. The lambda keeps the key as a bare pointer, so the text must outlive the connection; the
// string literals passed in this file do. The connection ends with the context widget.
QCheckBox* bound(const char* key, const QString& text, const json& s, bool fallback, QWidget* context) {
  auto* box = new QCheckBox(text);
  box->setChecked(flagOf(s, key, fallback));
  QObject::connect(box, &QCheckBox::toggled, context, [key](bool on) { setKey(key, on); });
  return box;
}

QHBoxLayout* hrow(int spacing) {
  auto* r = new QHBoxLayout;
  r->setSpacing(spacing);
  return r;
}

}  // namespace

// Success means only that execute returned without throwing. Exceptions derived from
// std::exception stop here because Qt does not support exceptions leaving a slot, and this
// function is called from click handlers. The result label may be null: the function still runs,
// and its outcome is just not shown. An empty value adds no trailing space to the report.
void runAndReport(Engine& engine, const QString& function, const QString& value, QLabel* result, const QString& input) {
  try {
    engine.functions().execute(makeCall(function.toStdString(), input.toStdString(), value.toStdString()));
    if (result) {
      // Darker shades are used on a light page and brighter ones elsewhere, so the report stays
      // readable on both; the error colours below follow the same split.
      result->setStyleSheet(onLightPage(result) ? "color:#0A7A0A;" : "color:#3CC83C;");
      result->setText("Sent: " + function + (value.isEmpty() ? QString() : " " + value));
    }
  } catch (const std::exception& e) {
    if (result) {
      result->setStyleSheet(onLightPage(result) ? "color:#B00020;" : "color:#FF6B6B;");
      result->setText(QString::fromUtf8(e.what()));
    }
  }
}

// Rebuilds the timecode source list and the camera table from the store's inputs. Each combo entry
// carries the input's key as its data, and the settings store that same key, so the stored choice
// does not depend on an input's position, number or title.
void fillInputLists(QComboBox& tcInput, QComboBox& tcMode, QTableWidget& cameras) {
  const QString wanted = jsonText(sdidata::outSettings(), "tcInput");
  const auto& inputs = Store::get().production.inputs;
  // clear() and the first addItem change the current index and would emit currentIndexChanged, so
  // signals are held back until the list is complete and the stored input is selected again.
  tcInput.blockSignals(true);
  tcInput.clear();
  for (const InputState& in : inputs)
    tcInput.addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)), QString::fromStdString(in.key));
  selectStoredInput(&tcInput, wanted);
  // The input choice matters only in the mode "Input", so tcMode must already show the stored mode
  // when this runs.
  tcInput.setEnabled(tcMode.currentText() == "Input");
  tcInput.blockSignals(false);
  // Dropping the rows also disposes of their spin boxes, and with them the connections that hold
  // the keys of the previous inputs.
  cameras.setRowCount(0);
  for (const InputState& in : inputs) {
    const int row = cameras.rowCount();
    cameras.insertRow(row);
    cameras.setItem(row, 0,
                    new QTableWidgetItem(QString("%1 %2  (%3)")
                                             .arg(in.number)
                                             .arg(QString::fromStdString(in.title), QString::fromStdString(in.type))));
    auto* spin = new QSpinBox;
    // The special text replaces the minimum, so 0 reads "None" and the usable camera numbers are 1
    // to 254.
    spin->setRange(0, 254);
    spin->setSpecialValueText("None");
    // Set before the connection below, so filling the table does not store the numbers it has just
    // read.
    spin->setValue(sdidata::cameraOf(in.key));
    // The lambda needs its own copy of the key: it lives as long as the spin box, while `in`
    // refers to an element of the store's list that may be gone by then.
    const std::string key = in.key;
    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                     [key](int v) { sdidata::setCameraOf(key, v); });
    cameras.setCellWidget(row, 1, spin);
  }
}

// Shows the house timecode, or a dash when there is none, and one line per running output. Members
// are checked for presence and type before use, so an incomplete state document gives defaults
// instead of an exception. An output with external 2, device "X", ancillary support and nothing
// else reads "External 2 X: timecode off, packets none yet, no HDR metadata".
void refreshSdiStatus(Engine& engine, QLabel& timecode, QLabel& status) {
  const QString house = QString::fromStdString(sdidata::houseTimecode(engine.fps()));
  timecode.setText(house.isEmpty() ? QString::fromUtf8("\u2014") : house);
  const json state = sdidata::state();
  QStringList lines;
  if (state.contains("outputs") && state["outputs"].is_array())
    for (const json& o : state["outputs"]) {
      // A missing number counts as 1, and numbers below 2 are left out of the text, so the first
      // output is plain "External" and the next is "External 2".
      const int external = o.contains("external") && o["external"].is_number() ? o["external"].get<int>() : 1;
      const json caps = o.contains("caps") && o["caps"].is_object() ? o["caps"] : json::object();
      QString packets;
      // The order of these tests matters: a card without ancillary support is reported as such
      // whatever its packet list holds, and "none yet" is kept for a card that could send packets
      // but has no entries.
      if (!flagOf(caps, "ancillary", false)) {
        packets = "not supported";
      } else if (!o.contains("packets") || !o["packets"].is_object() || o["packets"].empty()) {
        packets = "none yet";
      } else {
        QStringList parts;
        // Turns the counters into one text: {"AFD": 12, "CDP": 30} becomes "AFD×12 CDP×30". A
        // counter that is not a number shows as 0.
        for (auto it = o["packets"].begin(); it != o["packets"].end(); ++it)  // sorted by name
          parts << QString::fromUtf8("%1\u00d7%2").arg(QString::fromStdString(it.key())).arg(it->is_number() ? it->get<qint64>() : 0);
        packets = parts.join(' ');
      }
      const QString tc = jsonText(o, "timecode");
      lines << QString("External%1 %2: timecode %3, packets %4%5%6")
                   .arg(external < 2 ? QString() : QString(" %1").arg(external))
                   .arg(jsonText(o, "device"))
                   .arg(tc.isEmpty() ? QString("off") : tc)
                   .arg(packets)
                   .arg(flagOf(caps, "tenBitFrames", false) ? ", 10-bit frames" : "")
                   .arg(flagOf(caps, "hdrMetadata", false) ? "" : ", no HDR metadata");
    }
  const QString text = lines.isEmpty() ? QString("No DeckLink output running (External with a DeckLink renderer).")
                                       : lines.join("\n");
  if (status.text() != text) status.setText(text);
}

// Lays out the sections from top to bottom, fills them, then connects the signals. `s` is a
// snapshot that serves only for the initial values; the handlers fetch the settings afresh. The
// panel is returned without a parent, so the caller has to place it in a layout or give it one.
QWidget* settingsSection(Engine& engine) {
  const json s = sdidata::outSettings();
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Created first although it is placed near the bottom. The action buttons' handlers share this
  // label, so it shows just the latest outcome.
  auto* result = new QLabel;
  result->setObjectName("sdiResult");
  result->setWordWrap(true);

  layout->addWidget(sectionTitle("SDI Data: Input Tiles"));
  auto* tiles = hrow(14);
  QCheckBox* camRec = bound("tileCamRec", "CAM REC", s, true, panel);
  camRec->setToolTip("Top left of the tile of every input whose SDI signal brings a timecode: red while the camera "
                     "records itself, grey while it does not");
  QCheckBox* blink = bound("tileCamRecBlink", "Grey CAM REC blinks on every input", s, false, panel);
  QCheckBox* tileTc = bound("tileTimecode", "Timecode", s, true, panel);
  tileTc->setToolTip("Top right of the tile: the camera's timecode");
  for (QCheckBox* b : {camRec, blink, tileTc}) tiles->addWidget(b);
  tiles->addStretch();
  layout->addLayout(tiles);
  layout->addWidget(hintLabel(QString::fromUtf8(
      "CAM REC is the camera's own recording (to its card), read from its SDI timecode. Each input can hide its "
      "badges, blink on its own and take CAM REC from a Rec Run timecode instead: Input Settings \u25B8 SDI Data.")));

  layout->addWidget(sectionTitle("SDI Data: Timecode"));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(5, 1);
  auto* tcMode = new QComboBox;
  tcMode->setObjectName("sdiTcMode");
  // These texts are also the stored values of tcMode, and "Input" is compared by name in the
  // handler below and in fillInputLists. Rewording an entry therefore changes what is stored and
  // what is recognised.
  tcMode->addItems({"Off", "Time of Day", "Time of Day (UTC)", "Free Run", "Record Run", "Input on Air", "Input"});
  selectStoredValue(tcMode, jsonText(s, "tcMode"));
  auto* tcInput = new QComboBox;
  tcInput->setObjectName("sdiTcInput");
  tcInput->setMinimumWidth(200);
  auto* houseLabel = new QLabel;
  houseLabel->setObjectName("sdiHouseTimecode");
  houseLabel->setStyleSheet("font-family:Menlo,Consolas,monospace;font-size:16px;font-weight:600;");
  grid->addWidget(new QLabel("Source"), 0, 0);
  grid->addWidget(tcMode, 0, 1);
  grid->addWidget(tcInput, 0, 2, 1, 2);
  grid->addWidget(houseLabel, 0, 4);
  auto* start = new QLineEdit(jsonText(s, "tcStart"));
  start->setObjectName("sdiTcStart");
  // The mask asks for a digit in each place but does not know which times are possible; the
  // editingFinished handler leaves that to Timecode::parse.
  start->setInputMask("99:99:99:99");
  start->setFixedWidth(110);
  auto* setNow = new QPushButton("Set Now");
  grid->addWidget(new QLabel("Start"), 1, 0);
  grid->addWidget(start, 1, 1);
  grid->addWidget(setNow, 1, 2);
  auto* userBits = new QComboBox;
  userBits->setObjectName("sdiUserBits");
  userBits->addItems({"Off", "Date", "Custom"});
  auto* userBitsText = new QLineEdit;
  userBitsText->setObjectName("sdiUserBitsText");
  // H demands a hexadecimal digit, so a custom value is eight digits of 4 bits each, which makes
  // the 32 user bits of a timecode.
  userBitsText->setInputMask("HHHHHHHH");
  userBitsText->setFixedWidth(90);
  // One setting holds both the mode and the digits. "Off" and "Date" are modes, and other text is
  // taken as custom digits: "12345678" selects Custom and fills the field. A missing or non-text
  // value counts as "Off".
  const QString storedBits = s.contains("userBits") && s["userBits"].is_string() ? jsonText(s, "userBits") : "Off";
  if (storedBits == "Off" || storedBits == "Date") {
    userBits->setCurrentText(storedBits);
  } else {
    userBits->setCurrentText("Custom");
    userBitsText->setText(storedBits);
  }
  userBitsText->setEnabled(userBits->currentText() == "Custom");
  grid->addWidget(new QLabel("User bits"), 2, 0);
  grid->addWidget(userBits, 2, 1);
  grid->addWidget(userBitsText, 2, 2);
  layout->addLayout(grid);
  layout->addWidget(bound("dropFrame", "Drop frame at 29.97 / 59.94", s, true, panel));
  layout->addWidget(bound("recordTrigger",
                          "Recorders record while Brivane records (recording trigger in the timecode; takes one user bit)",
                          s, true, panel));
  layout->addWidget(bound("recordingTimecode",
                          "Start timecode in recordings and ZiredAvazoz files (MOV / MXF): the input's own, else this "
                          "timecode",
                          s, true, panel));
  layout->addWidget(hintLabel(
      "Time of Day follows the computer's clock; Free Run counts from Start (Set Now jams it); Record Run counts only "
      "while Brivane records; Input on Air takes the timecode of the input on Program (cuts follow it), Input that of "
      "one input. Sent as RP188 (VITC1 + LTC) on HD and up, VITC on SD; above 30 fps as frame pairs (and HFR "
      "timecode where the card has it)."));

  layout->addWidget(sectionTitle("SDI Data: Ancillary Packets"));
  layout->addWidget(bound("passAnc",
                          QString::fromUtf8("Pass on the packets of the input on air (captions, SCTE-104, AFD, KLV "
                                            "\u2026 follow the picture)"),
                          s, true, panel));
  layout->addWidget(bound("passCamera",
                          QString::fromUtf8("\u2026also its Blackmagic tally and camera control (off: Brivane sends its own)"),
                          s, false, panel));
  layout->addWidget(bound("tenBit", "Use 10-bit frames on cards that send ancillary data only in those (older DeckLink models)",
                          s, true, panel));
  auto* packetRow = hrow(6);
  auto* packet = new QLineEdit;
  packet->setObjectName("sdiPacket");
  packet->setPlaceholderText("DID SDID data in hex, e.g. 51 54 01 02 03");
  auto* sendPacket = new QPushButton("Send Packet");
  packetRow->addWidget(new QLabel("Packet"));
  packetRow->addWidget(packet, 1);
  packetRow->addWidget(sendPacket);
  layout->addLayout(packetRow);

  layout->addWidget(sectionTitle("SDI Data: Captions and Subtitles"));
  auto* captionsRow = hrow(8);
  captionsRow->addWidget(bound("cea608", "CEA-608 / 708 (CDP, SMPTE 334)", s, true, panel));
  captionsRow->addSpacing(12);
  captionsRow->addWidget(bound("teletext", "Teletext subtitles (OP-47), page", s, false, panel));
  auto* page = new QSpinBox;
  page->setRange(100, 899);
  // Without a stored number the page is 888. setValue clamps a stored page to the range set above,
  // so 950 would show as 899, and the clamped number is stored only once the user changes it,
  // because the signal is connected later.
  page->setValue(s.contains("teletextPage") && s["teletextPage"].is_number() ? s["teletextPage"].get<int>() : 888);
  captionsRow->addWidget(page);
  captionsRow->addStretch();
  layout->addLayout(captionsRow);
  auto* captionRow = hrow(6);
  auto* caption = new QLineEdit;
  caption->setObjectName("sdiCaption");
  caption->setPlaceholderText("Caption line (Enter sends)");
  auto* send = new QPushButton("Send");
  auto* clear = new QPushButton("Clear");
  captionRow->addWidget(caption, 1);
  captionRow->addWidget(send);
  captionRow->addWidget(clear);
  layout->addLayout(captionRow);
  layout->addWidget(hintLabel(QString::fromUtf8(
      "CEA-608 has no Cyrillic, so there Cyrillic text goes out transliterated; CEA-708 (16-bit characters) and "
      "teletext (Russian G0 set) carry it as it is (a Cyrillic teletext page shows Latin letters as their Cyrillic "
      "look-alikes). Captions need every frame sent once: Output Latency Low or Normal, or genlock \u2014 Lowest on "
      "the internal clock now and then repeats or drops a frame, and its captions with it.")));

  layout->addWidget(sectionTitle("SDI Data: SCTE-104"));
  auto* spliceRow = hrow(6);
  auto* duration = new QSpinBox;
  duration->setObjectName("sdiBreakDuration");
  duration->setRange(0, 6000);
  // Duration and pre-roll are not settings: a new panel starts again at 30 s and 4000 ms, and the
  // values are read when a break button is pressed.
  duration->setValue(30);
  duration->setSuffix(" s");
  auto* preroll = new QSpinBox;
  preroll->setObjectName("sdiPreroll");
  preroll->setRange(0, 60000);
  preroll->setValue(4000);
  preroll->setSingleStep(500);
  preroll->setSuffix(" ms");
  auto* startBreak = new QPushButton("Start Break");
  auto* endBreak = new QPushButton("End Break");
  auto* cancelBreak = new QPushButton("Cancel");
  spliceRow->addWidget(new QLabel("Duration"));
  spliceRow->addWidget(duration);
  spliceRow->addWidget(new QLabel("Pre-roll"));
  spliceRow->addWidget(preroll);
  for (QPushButton* b : {startBreak, endBreak, cancelBreak}) spliceRow->addWidget(b);
  spliceRow->addStretch();
  layout->addLayout(spliceRow);

  layout->addWidget(sectionTitle("SDI Data: AFD and HDR"));
  auto* afdGrid = new QGridLayout;
  afdGrid->setHorizontalSpacing(8);
  afdGrid->setVerticalSpacing(6);
  afdGrid->setColumnStretch(4, 1);
  auto* afd = new QComboBox;
  afd->setObjectName("sdiAfd");
  afd->addItem("Off", "Off");
  // The label shows number and name, but the item data is just the number as text, so choosing
  // code 10 stores "10" and the names can change without touching stored settings.
  for (int code : {8, 9, 10, 11, 13, 14, 15, 2, 3, 4})
    afd->addItem(QString::fromUtf8("%1 \u2014 %2").arg(code).arg(QString::fromStdString(sdi::afdName(code))),
                 QString::number(code));
  selectStoredValue(afd, jsonText(s, "afd"));
  afdGrid->addWidget(new QLabel("AFD"), 0, 0);
  afdGrid->addWidget(afd, 0, 1);
  afdGrid->addWidget(bound("afdWide", "Coded frame 16:9", s, true, panel), 0, 2);
  auto* hdr = new QComboBox;
  hdr->setObjectName("sdiHdr");
  hdr->addItems({"Off", "SDR Rec.709", "SDR Rec.2020", "HLG", "PQ"});
  selectStoredValue(hdr, jsonText(s, "hdr"));
  auto* maxCll = new QSpinBox;
  maxCll->setRange(0, 10000);
  maxCll->setPrefix("MaxCLL ");
  // The number is read as a double and cut to an int, so a stored 1000.7 shows as 1000.
  maxCll->setValue(s.contains("maxCll") && s["maxCll"].is_number() ? int(s["maxCll"].get<double>()) : 1000);
  auto* maxFall = new QSpinBox;
  maxFall->setRange(0, 10000);
  maxFall->setPrefix("MaxFALL ");
  maxFall->setValue(s.contains("maxFall") && s["maxFall"].is_number() ? int(s["maxFall"].get<double>()) : 400);
  afdGrid->addWidget(new QLabel("HDR metadata"), 1, 0);
  afdGrid->addWidget(hdr, 1, 1);
  afdGrid->addWidget(maxCll, 1, 2);
  afdGrid->addWidget(maxFall, 1, 3);
  layout->addLayout(afdGrid);
  layout->addWidget(hintLabel("HDR metadata tags the picture for the card (cards with HDR metadata support); Brivane "
                              "does not convert the picture itself."));

  layout->addWidget(sectionTitle("SDI Data: Blackmagic Cameras"));
  auto* camerasRow = hrow(10);
  camerasRow->addWidget(bound("tally", "Tally", s, true, panel));
  camerasRow->addWidget(bound("cameraControl", "Camera control", s, true, panel));
  auto* cameraControlButton = new QPushButton(QString::fromUtf8("Camera Control\u2026"));
  camerasRow->addWidget(cameraControlButton);
  camerasRow->addStretch();
  layout->addLayout(camerasRow);
  auto* cameras = new QTableWidget(0, 2);
  cameras->setObjectName("sdiCameras");
  cameras->setHorizontalHeaderLabels({"Input", "Camera number"});
  cameras->verticalHeader()->hide();
  cameras->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  cameras->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  cameras->verticalHeader()->setDefaultSectionSize(24);
  cameras->setMaximumHeight(150);
  layout->addWidget(cameras);
  layout->addWidget(hintLabel(
      "Like an ATEM: the SDI outputs (program return to the cameras) carry tally for each camera number and the "
      "commands of the Camera Control panel and DeckLinkCameraControl. Give each input the camera ID set on its "
      "camera."));
  layout->addWidget(result);
  auto* status = new QLabel;
  status->setObjectName("sdiStatus");
  status->setWordWrap(true);
  layout->addWidget(status);

  // Comes after the stored mode was selected, which fillInputLists relies on. Refreshing the
  // status right here shows it at once and not only after the timer's first tick.
  fillInputLists(*tcInput, *tcMode, *cameras);
  refreshSdiStatus(engine, *houseLabel, *status);

  // Choosing "Input" stores the mode together with the input the combo already shows. Without
  // that, a user who accepts the displayed input and never opens the second combo would leave an
  // older key, or none, in the settings. With no inputs the stored key is empty. textActivated
  // reports user choices only, so selecting an entry from code does not get here.
  QObject::connect(tcMode, &QComboBox::textActivated, panel, [tcInput](const QString& mode) {
    tcInput->setEnabled(mode == "Input");
    json settings = sdidata::outSettings();
    settings["tcMode"] = mode.toStdString();
    if (mode == "Input") settings["tcInput"] = tcInput->currentData().toString().toStdString();
    sdidata::setOutSettings(settings);
  });
  QObject::connect(tcInput, &QComboBox::activated, panel,
                   [tcInput](int) { setKey("tcInput", tcInput->currentData().toString().toStdString()); });
  // A time that parse does not accept stays visible in the field but is not stored, so the
  // settings keep the last valid start.
  QObject::connect(start, &QLineEdit::editingFinished, panel, [start] {
    if (sdi::Timecode::parse(start->text().toStdString()).valid) setKey("tcStart", start->text().toStdString());
  });
  // Serves both the combo and the digits field. Choosing Custom while the field is still empty
  // stores "Off" for the moment but keeps Custom selected and enables the field; finishing the
  // eight digits then stores them. The field is enabled last, from the combo and not from the
  // stored value, or it would stay locked in exactly that case.
  auto storeBits = [userBits, userBitsText] {
    QString value = userBits->currentText() == "Custom" ? userBitsText->text() : userBits->currentText();
    if (value.isEmpty()) value = "Off";
    setKey("userBits", value.toStdString());
    userBitsText->setEnabled(userBits->currentText() == "Custom");
  };
  QObject::connect(userBits, &QComboBox::textActivated, panel, [storeBits](const QString&) { storeBits(); });
  QObject::connect(userBitsText, &QLineEdit::editingFinished, panel, storeBits);
  QObject::connect(page, &QSpinBox::valueChanged, panel, [](int v) { setKey("teletextPage", v); });
  QObject::connect(afd, &QComboBox::activated, panel,
                   [afd](int) { setKey("afd", afd->currentData().toString().toStdString()); });
  QObject::connect(hdr, &QComboBox::textActivated, panel, [](const QString& t) { setKey("hdr", t.toStdString()); });
  // Spin boxes report each accepted keystroke by default, so typing 400 over the old value stores
  // 4, 40 and 400 in turn.
  QObject::connect(maxCll, &QSpinBox::valueChanged, panel, [](int v) { setKey("maxCll", v); });
  QObject::connect(maxFall, &QSpinBox::valueChanged, panel, [](int v) { setKey("maxFall", v); });
  // Sends the text of the Start field itself, not the stored start. The mode is read back
  // afterwards so that the combo follows if the function changed it, and that selection does not
  // store anything because the combo's handler listens to user choices only.
  QObject::connect(setNow, &QPushButton::clicked, panel, [&engine, start, tcMode, result] {
    runAndReport(engine, "DeckLinkTimecodeSet", start->text(), result);
    selectStoredValue(tcMode, jsonText(sdidata::outSettings(), "tcMode"));
  });
  // Shared by the Send button and the Enter key. An empty line sends nothing; removing a caption
  // is left to Clear, which calls its own function. The field is emptied after an attempt whatever
  // its outcome, while the report stays in the result label.
  auto sendCaption = [&engine, caption, result] {
    if (caption->text().isEmpty()) return;
    runAndReport(engine, "DeckLinkCaption", caption->text(), result);
    caption->clear();
  };
  QObject::connect(send, &QPushButton::clicked, panel, sendCaption);
  QObject::connect(caption, &QLineEdit::returnPressed, panel, sendCaption);
  QObject::connect(clear, &QPushButton::clicked, panel, [&engine, result] { runAndReport(engine, "DeckLinkCaptionClear", "", result); });
  // Both numbers travel as one text, duration in seconds first and pre-roll in milliseconds
  // second: the initial values give "30,4000".
  QObject::connect(startBreak, &QPushButton::clicked, panel, [&engine, duration, preroll, result] {
    runAndReport(engine, "DeckLinkSpliceStart", QString("%1,%2").arg(duration->value()).arg(preroll->value()), result);
  });
  // Uses the same two-part form with the duration fixed at 0, so a pre-roll of 4000 ms gives
  // "0,4000".
  QObject::connect(endBreak, &QPushButton::clicked, panel,
                   [&engine, preroll, result] { runAndReport(engine, "DeckLinkSpliceEnd", QString("0,%1").arg(preroll->value()), result); });
  QObject::connect(cancelBreak, &QPushButton::clicked, panel,
                   [&engine, result] { runAndReport(engine, "DeckLinkSpliceCancel", "", result); });
  QObject::connect(sendPacket, &QPushButton::clicked, panel,
                   [&engine, packet, result] { runAndReport(engine, "DeckLinkAncSend", packet->text(), result); });
  QObject::connect(cameraControlButton, &QPushButton::clicked, panel, [&engine] { openCameraControl(engine, 1); });
  // The timer is a child of the panel, as are the labels its handler uses, so refreshing stops
  // when the panel is destroyed and the captured pointers are not used after that.
  auto* timer = new QTimer(panel);
  QObject::connect(timer, &QTimer::timeout, panel, [&engine, houseLabel, status] { refreshSdiStatus(engine, *houseLabel, *status); });
  timer->start(200);
  // A rebuild destroys the spin boxes of the camera table, so it is not done on every store
  // change: it would take away the box the user is just editing. Comparing the row count with the
  // number of inputs limits it to inputs being added or removed.
  QObject::connect(&Store::get(), &Store::changed, panel, [tcInput, tcMode, cameras](const StoreChange&) {
    if (cameras->rowCount() != int(Store::get().production.inputs.size())) fillInputLists(*tcInput, *tcMode, *cameras);
  });
  return panel;
}

namespace {
// The static lives in a function so that opening and looking up the window share one pointer. A
// QPointer turns null by itself when its window is destroyed.
QPointer<Window>& sdiWindowPointer() {
  static QPointer<Window> open;
  return open;
}
}  // namespace

// Null while no window exists, so callers have to check.
QWidget* sdiWindow() { return sdiWindowPointer().data(); }

void openSdiWindow(Engine& engine) {
  QPointer<Window>& open = sdiWindowPointer();
  if (open) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* window = new Window("SDI Data Out", 760, 900, MainWindow::instance(), true);
  open = window;
  // Closing destroys the window, which stops the panel's timer and resets the shared pointer so
  // that the next call builds a new one. A window that was merely hidden would keep refreshing,
  // and raise() alone would not show it again.
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  page->setProperty("light", true);
  page->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  // The layout gives the panel its parent, so it is destroyed together with the page, the scroll
  // area and the window.
  layout->addWidget(settingsSection(engine));
  layout->addStretch();
  scroll->setWidget(page);
  scroll->setStyleSheet("QScrollArea{background:#FFFFFF;}");
  scroll->viewport()->setStyleSheet("background:#FFFFFF;");
  window->bodyLayout->addWidget(scroll, 1);
  window->hideFooter();
  window->show();
}

}  // namespace brv::decklink
