/*
 * Builds the DeckLink settings page and keeps it current. settingsPage lays out the widgets, fills
 * them once and then connects them. After that a timer calls refreshOutputStatus twice a second,
 * while the device table is reread when Rescan Devices is clicked. Table cells carry the device
 * id, which openSelectedDetails reads back to open the details. Latency choices go into the
 * "decklink" settings blob, and render clock choices go through setGenlock.
 */
#include "sdi/decklink/ui/settings_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/device_texts.h"
#include "sdi/decklink/device_users.h"
#include "sdi/decklink/genlock/genlock.h"
#include "sdi/decklink/output/output_settings.h"
#include "sdi/decklink/output/playout.h"
#include "sdi/decklink/ui/device_details.h"
#include "sdi/decklink/ui/sdi_section.h"
#include "state/input_state.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv::decklink {

namespace {

const QString kDash = QString::fromUtf8("\u2014");

QLabel* hint(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// Gives a dash for a direction the device does not support. Otherwise it joins the connection
// names and adds the mode count: names A and B with 30 modes read "A, B (30 formats)".
QString connections(bool on, std::int64_t bits, std::size_t modes) {
  if (!on) return kDash;
  return QString("%1 (%2 formats)").arg(dl::connectionNames(bits).join(", ")).arg(modes);
}

}  // namespace

void refreshDevices(QLabel& summary, QTableWidget& table, bool rescan) {
  // One copy of the list serves the whole pass, so the count in the summary and the table rows
  // agree.
  const std::vector<dl::Device> list = dl::devices(rescan);
  const QString problem = dl::driverProblem();
  // A driver problem replaces the whole summary, but the table below is still filled from whatever
  // devices were returned. The plural "s" is dropped for exactly one device, so an empty list
  // reads "0 devices".
  if (problem.isEmpty())
    summary.setText(QString::fromUtf8("<b>Blackmagic Desktop Video %1</b> \u2014 %2 device%3. Inputs: Add Input \u25B8 "
                                      "Camera; outputs: Settings \u25B8 External Output.")
                        .arg(dl::driverVersion().toHtmlEscaped())
                        .arg(list.size())
                        .arg(list.size() == 1 ? "" : "s"));
  else
    summary.setText("<b>" + problem.toHtmlEscaped() + "</b>");
  // Shrinking the count deletes surplus rows. Rows that remain get new items from setItem below,
  // and the table deletes the items they replace.
  table.setRowCount(int(list.size()));
  for (int row = 0; row < int(list.size()); ++row) {
    const dl::Device& d = list[std::size_t(row)];
    const nlohmann::json status = dl::deviceStatus(d);
    QString state = dl::stateText(d);
    const QString users = dl::usersOf(d.id);
    // Users are appended when there is a state to attach them to and it is not "free"; state X
    // with users Y then reads "X (Y)".
    if (!state.isEmpty() && !users.isEmpty() && state != "free") state += " (" + users + ")";
    QString keying = d.internalKeying && d.externalKeying ? "Internal + External"
                     : d.internalKeying                   ? "Internal"
                     : d.externalKeying                   ? "External"
                                                          : kDash;
    // Readings start as dashes and are replaced when the status has them. The type checks matter
    // because converting a JSON value of the wrong type throws.
    QString temperature = kDash, pcie = kDash, reference = kDash;
    if (status.is_object()) {
      // Reading the number as an integer cuts its fraction, so 45.7 is shown as 45 °C.
      if (status.contains("temperature") && status["temperature"].is_number())
        temperature = QString::fromUtf8("%1 \u00b0C").arg(status["temperature"].get<std::int64_t>());
      if (status.contains("pcie") && status["pcie"].is_string()) pcie = QString::fromStdString(status["pcie"]);
      // The column has three outcomes: a dash when the status has no reference member, "no signal"
      // when it is not marked locked, and "locked" followed by the mode, which is left blank when
      // the mode is missing.
      if (status.contains("reference")) {
        const nlohmann::json& ref = status["reference"];
        reference = ref.value("locked", false) ? "locked " + QString::fromStdString(ref.value("mode", std::string()))
                                              : QString("no signal");
      }
    }
    // The order must match the header labels set in settingsPage, and the size must match the
    // table's column count and the loop below.
    const QString cells[10] = {d.label.isEmpty() ? d.name : d.label,
                               d.card.isEmpty() ? kDash : d.card,
                               state.isEmpty() ? kDash : state,
                               connections(d.canCapture, d.inputConnections, d.inputModes.size()),
                               connections(d.canPlay, d.outputConnections, d.outputModes.size()),
                               keying,
                               QString("%1 ch").arg(d.maxAudioChannels),
                               temperature,
                               pcie,
                               reference};
    for (int column = 0; column < 10; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // The id goes into the cell because a row number means nothing after a rescan.
      // openSelectedDetails reads it from column 0.
      item->setData(Qt::UserRole, d.id);
      table.setItem(row, column, item);
    }
  }
}

// Writes both labels from the current state of the frame loop and the runners. It keeps nothing
// between calls, so it can be called at any time on the GUI thread.
void refreshOutputStatus(Engine& engine, QLabel& outputs, QLabel& genlock) {
  const FrameLoop& loop = engine.frameLoop();
  const bool locked = loop.genlocked();
  QStringList lines;
  // Indexes count from zero while the names count from one: index 0 reads "External" and index 1
  // reads "External 2". The counters are loaded one by one, so the figures in a line need not come
  // from the same instant. Names are escaped because the label shows rich text.
  for (const auto& [index, r] : runners())
    lines << QString::fromUtf8("<span style='color:#0A7A0A'>\u25CF External%1</span> %2 %3 \u2014 %4 frames, %5 dropped, "
                               "%6 late, \u2248%7 ms render\u2192card%8")
                 .arg(index == 0 ? QString() : QString(" %1").arg(index + 1))
                 .arg(r->deviceName.toHtmlEscaped(), r->modeName.toHtmlEscaped())
                 .arg(r->frames.load())
                 .arg(r->dropped.load())
                 .arg(r->late.load())
                 .arg(r->latencyMs.load(), 0, 'f', 1)
                 .arg(locked ? " (genlocked)" : "");
  const QString text = lines.join("<br>");
  // With no runners the text is empty, which clears the label. Comparing first avoids setting and
  // laying out the same text on each timer tick.
  if (outputs.text() != text) outputs.setText(text);
  QString state;
  // An empty clock source means the internal clock was chosen, so the state stays empty. Otherwise
  // a reported problem wins over the locked flag, and "waiting for frames" is what remains when
  // there is neither a problem nor a lock.
  if (!loop.clockSource().empty()) {
    const QString problem = QString::fromStdString(loop.clockProblem());
    if (!problem.isEmpty())
      state = QString::fromUtf8("<span style='color:#C07000'>\u25CF not used: %1 (internal clock running)</span>")
                  .arg(problem.toHtmlEscaped());
    else if (locked)
      state = QString::fromUtf8("<span style='color:#0A7A0A'>\u25CF locked</span>");
    else
      state = QString::fromUtf8("<span style='color:#C07000'>\u25CF waiting for frames (internal clock running)</span>");
  }
  if (genlock.text() != state) genlock.setText(state);
}

void openSelectedDetails(QTableWidget& table) {
  if (table.rowCount() == 0) return;
  // Without a current row the first one is used, so the details button works before anything has
  // been selected.
  const int row = table.currentRow() >= 0 ? table.currentRow() : 0;
  if (QTableWidgetItem* item = table.item(row, 0)) showDeviceDetails(item->data(Qt::UserRole).toString());
}

// The page is returned without a parent, so the caller takes ownership. The widgets and the timer
// become its children and are deleted with it. The engine is captured by reference in the
// connections and must outlive the page.
QWidget* settingsPage(Engine& engine) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* summary = new QLabel;
  summary->setWordWrap(true);
  summary->setTextFormat(Qt::RichText);
  auto* rescan = new QPushButton("Rescan Devices");
  top->addWidget(summary, 1);
  top->addWidget(rescan);
  layout->addLayout(top);
  layout->addWidget(sectionTitle("Devices"));

  auto* table = new QTableWidget(0, 10);
  table->setObjectName("deckLinkDevices");
  table->setHorizontalHeaderLabels({"Device", "Card", "State", "Capture", "Playback", "Keying", "Audio", "Temperature",
                                    "PCIe", "Reference"});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->setMaximumHeight(140);
  table->verticalHeader()->setDefaultSectionSize(20);
  table->setToolTip("Double-click a device for everything the driver reports about it");
  layout->addWidget(table);

  auto* detailsRow = new QHBoxLayout;
  detailsRow->setSpacing(8);
  auto* details = new QPushButton(QString::fromUtf8("Device Details\u2026"));
  detailsRow->addWidget(details);
  detailsRow->addStretch();
  layout->addLayout(detailsRow);
  layout->addWidget(hint(QString::fromUtf8(
      "Capture: Add Input \u25B8 Camera (the DeckLink devices are listed with the cameras). Output: Settings \u25B8 "
      "External Output \u25B8 External Renderer \u25B8 Device \u2014 started and stopped with the External button "
      "(External = Output 1, External 2\u20134 = Output 2\u20134).")));

  layout->addWidget(sectionTitle("Output Latency"));
  auto* latencyRow = new QHBoxLayout;
  latencyRow->setSpacing(8);
  auto* latency = new QComboBox;
  latency->setObjectName("deckLinkLatency");
  latency->addItems({"Lowest", "Low", "Normal"});
  latency->setFixedWidth(120);
  latencyRow->addWidget(latency);
  latencyRow->addStretch();
  layout->addLayout(latencyRow);
  layout->addWidget(hint("Lowest: each frame goes to the card the moment it is rendered (~1 frame). Low: 2 frame "
                         "playout buffer. Normal: 4 frames (smoothest when the render clock is not locked to the "
                         "card)."));
  auto* outputs = new QLabel;
  outputs->setObjectName("deckLinkOutputs");
  outputs->setWordWrap(true);
  outputs->setTextFormat(Qt::RichText);
  layout->addWidget(outputs);

  layout->addWidget(sectionTitle("Genlock"));
  auto* clockRow = new QHBoxLayout;
  clockRow->setSpacing(8);
  auto* clock = new QComboBox;
  clock->setObjectName("deckLinkClock");
  clock->setMinimumWidth(260);
  auto* genlockState = new QLabel;
  genlockState->setObjectName("deckLinkGenlock");
  genlockState->setTextFormat(Qt::RichText);
  clockRow->addWidget(new QLabel("Render clock"));
  clockRow->addWidget(clock);
  clockRow->addWidget(genlockState, 1);
  layout->addLayout(clockRow);
  layout->addWidget(hint(
      "Internal clock: the mix renders at the master frame rate. Genlocked to a capture input: every frame is "
      "rendered the instant that input delivers its picture, removing up to one frame of wait between capture and "
      "output. Only used while the input runs at the master frame rate; use the input that carries the house "
      "reference."));
  layout->addWidget(settingsSection(engine));
  layout->addStretch();

  // Opening the page does not ask for a rescan; the Rescan Devices button passes true instead.
  refreshDevices(*summary, *table, false);
  // The item data is an empty key, the same value the frame loop reports when no clock input is
  // chosen.
  clock->addItem("Internal clock", QString());
  static const std::set<std::string> clockTypes = {"NDI", "OMT", "Camera", "Stream", "DeckLink", "VideoCall"};
  // The list is built once, so inputs added or renamed while the page exists do not change it.
  // Items show number and title but carry the input's key, which is what the frame loop and
  // setGenlock work with.
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (clockTypes.count(in.type))
      clock->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)), QString::fromStdString(in.key));
  // A clock source that is not in the list, such as the key of a removed input, is shown as
  // "Internal clock". This changes the display alone, as the combo box is not connected yet.
  const int current = clock->findData(QString::fromStdString(engine.frameLoop().clockSource()));
  clock->setCurrentIndex(current >= 0 ? current : 0);
  selectStoredValue(latency, QString::fromStdString(outputLatency()));
  refreshOutputStatus(engine, *outputs, *genlockState);
  // Being a child of the page, the timer stops when the page is deleted.
  auto* timer = new QTimer(page);
  timer->start(500);

  // The connections come after the initial values on purpose: currentIndexChanged also fires when
  // code sets the index, so connecting the clock box earlier would call setGenlock just by opening
  // the page. Passing the page as context drops the connections with it, before the captured
  // pointers can be used again.
  QObject::connect(rescan, &QPushButton::clicked, page, [summary, table] { refreshDevices(*summary, *table, true); });
  QObject::connect(details, &QPushButton::clicked, page, [table] { openSelectedDetails(*table); });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, page, [table](int, int) { openSelectedDetails(*table); });
  // textActivated fires on a choice by the user, not when code selects an item. The blob is read
  // first so that its other members survive the write. A blob that is not an object is replaced by
  // an empty one, since a text key cannot index an array or a plain value.
  QObject::connect(latency, &QComboBox::textActivated, page, [](const QString& text) {
    nlohmann::json blob = settingsExt("decklink");
    if (!blob.is_object()) blob = nlohmann::json::object();
    blob["latency"] = text.toStdString();
    setSettingsExt("decklink", blob);
  });
  QObject::connect(clock, &QComboBox::currentIndexChanged, page, [&engine, clock](int index) {
    setGenlock(engine, clock->itemData(index).toString().toStdString());
  });
  QObject::connect(timer, &QTimer::timeout, page, [&engine, outputs, genlockState] { refreshOutputStatus(engine, *outputs, *genlockState); });
  return page;
}

}  // namespace brv::decklink
