// The Stream / SRT page: a stream address of a URL-based type, or an SRT
// connection as caller, listener or rendezvous.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>

#include "state/vocab/stream_helpers.h"
#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/inputselect/stream_history.h"
#include "ui/inputselect/tables.h"

namespace brv {

// A field that shows dots, with a check box that reveals the text.
QWidget* maskedField(QLineEdit* field) {
  // The layout makes `field` a child of the holder, so callers add the holder to their form and
  // keep `field` only to read its text.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  field->setEchoMode(QLineEdit::Password);
  auto* reveal = new QCheckBox("Show");
  // With `field` as the context object, Qt drops the connection when the field is destroyed, so
  // the captured pointer is not used after that.
  QObject::connect(reveal, &QCheckBox::toggled, field, [field](bool on) {
    field->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
  });
  row->addWidget(field, 1);
  row->addWidget(reveal);
  return holder;
}

// Stacks two forms, one for addresses and one for SRT, and lets the stream type choose which is
// shown. The function stored in `results` tests the same "SRT" prefix, so the form on screen is
// the one it validates and reads.
QWidget* InputSelect::streamPage() {
  PageBody body = pageBody();
  auto* typeRow = new QHBoxLayout;
  auto* type = new QComboBox;
  type->setObjectName("streamType");
  type->addItems(STREAM_TYPES);
  typeRow->addWidget(new QLabel("Stream Type"));
  typeRow->addWidget(type);
  typeRow->addStretch(1);
  body.layout->addLayout(typeRow);
  auto* forms = new QStackedWidget;
  body.layout->addWidget(forms, 1);

  auto* urlPage = new QWidget;
  auto* urlGrid = new QGridLayout(urlPage);
  urlGrid->setContentsMargins(0, 0, 0, 0);
  urlGrid->setRowStretch(3, 1);
  urlGrid->setColumnStretch(1, 1);
  auto* url = new QComboBox;
  url->setObjectName("streamUrl");
  url->setEditable(true);
  url->addItems(readSetting("streamHistory"));
  // Adding items to an empty combo box selects the first one; clearing index and text makes the
  // field start blank, with the history only in the drop-down.
  url->setCurrentIndex(-1);
  url->setEditText(QString());
  // Relies on setEditable(true) above: lineEdit() is null for a combo box that is not editable.
  url->lineEdit()->setPlaceholderText(
      "rtsp://192.168.1.10:554/stream   udp://@:5000   rtmp://…   http://…/index.m3u8");
  auto* buffer = new QSlider(Qt::Horizontal);
  buffer->setRange(0, 5000);
  buffer->setValue(300);
  // Repeats the slider's start value by hand, because the connection that updates the label is
  // made only after setValue(300).
  auto* bufferLabel = new QLabel("300 milliseconds");
  auto* lowLatency = new QCheckBox("Low Latency Mode");
  urlGrid->addWidget(new QLabel("URL"), 0, 0);
  urlGrid->addWidget(url, 0, 1, 1, 2);
  urlGrid->addWidget(new QLabel("Buffer"), 1, 0);
  urlGrid->addWidget(buffer, 1, 1);
  urlGrid->addWidget(bufferLabel, 1, 2);
  urlGrid->addWidget(lowLatency, 2, 1);
  connect(buffer, &QSlider::valueChanged, bufferLabel,
          [bufferLabel](int v) { bufferLabel->setText(QString("%1 milliseconds").arg(v)); });

  auto* srtPage = new QWidget;
  auto* srtGrid = new QGridLayout(srtPage);
  srtGrid->setContentsMargins(0, 0, 0, 0);
  // Rows 0 to 7 come from `rows` and row 8 holds the decoder check box, so row 9 is the empty one
  // that takes the spare height.
  srtGrid->setRowStretch(9, 1);
  srtGrid->setColumnStretch(2, 1);
  auto* host = new QLineEdit;
  host->setObjectName("srtHostname");
  auto* port = new QSpinBox;
  port->setRange(1, 65535);
  port->setValue(5000);
  auto* latency = new QSpinBox;
  latency->setRange(20, 8000);
  latency->setValue(200);
  auto* decoderDelay = new QSpinBox;
  decoderDelay->setRange(0, 5000);
  auto* streamId = new QLineEdit;
  auto* passphrase = new QLineEdit;
  passphrase->setObjectName("srtPassphrase");
  auto* keyLength = new QComboBox;
  keyLength->addItems({"16", "24", "32"});
  keyLength->setCurrentText("32");
  auto* track = new QComboBox;
  track->addItems(AUDIO_TRACKS);
  auto* hw = new QCheckBox("Use Hardware Decoder");
  hw->setChecked(true);
  const QList<QPair<QString, QWidget*>> rows = {
      {"Hostname", host},       {"Port", port},         {"Latency (ms)", latency},
      {"Decoder Delay (ms)", decoderDelay}, {"Stream ID", streamId},
      {"Passphrase", maskedField(passphrase)}, {"Key Length", keyLength}, {"Audio Track", track}};
  // The position in `rows` is the grid row, so another entry would also need the check box and the
  // stretch row moved down.
  for (int r = 0; r < rows.size(); ++r) {
    srtGrid->addWidget(new QLabel(rows[r].first), r, 0);
    srtGrid->addWidget(rows[r].second, r, 1);
  }
  srtGrid->addWidget(hw, 8, 1);
  // The order matters: the type handler selects the URL form as index 0 and the SRT form as index
  // 1.
  forms->addWidget(urlPage);
  forms->addWidget(srtPage);

  // Not called for the type shown at the start. That works because the first stream type is not an
  // SRT one, which fits the form at index 0 and an empty placeholder.
  connect(type, &QComboBox::currentTextChanged, this, [forms, host](const QString& text) {
    forms->setCurrentIndex(text.startsWith("SRT") ? 1 : 0);
    host->setPlaceholderText(text.contains("Listener") ? "(listen on all interfaces)" : QString());
  });

  results["Stream / SRT"] = [=](QString& error) {
    AddedInput choice;
    choice.type = "Stream";
    const QString kind = type->currentText();
    choice.source.streamType = kind.toStdString();
    // Buffer and low latency are taken from the URL form for SRT types too.
    choice.source.buffer = buffer->value();
    choice.source.lowLatency = lowLatency->isChecked();
    if (kind.startsWith("SRT")) {
      const QString name = host->text().trimmed();
      if (name.isEmpty() && !kind.contains("Listener")) {
        error = "Please enter a Hostname.";
        return std::vector<AddedInput>();
      }
      // The ends are already trimmed, so this catches blanks and control characters inside the
      // name: " cam1 " passes as "cam1", "cam 1" is refused.
      if (name.contains(QRegularExpression("[\\s\\x00-\\x1f]"))) {
        error = "Please enter a Hostname without spaces.";
        return std::vector<AddedInput>();
      }
      // SRT would refuse such a phrase at every connection attempt.
      if (const std::string why = srtPassphraseRefusal(passphrase->text().toStdString());
          !why.empty()) {
        error = QString::fromStdString(why) + ".";
        return std::vector<AddedInput>();
      }
      SrtInputSettings srt;
      srt.hostname = name.toStdString();
      srt.port = port->value();
      srt.latency = latency->value();
      srt.decoderDelay = decoderDelay->value();
      srt.streamId = streamId->text().toStdString();
      srt.passphrase = passphrase->text().toStdString();
      srt.keyLength = keyLength->currentText().toInt();
      srt.audioTrack = track->currentText().toStdString();
      srt.hwDecoder = hw->isChecked();
      choice.source.srt = srt;
      choice.title = QString("SRT %1:%2")
                       .arg(name.isEmpty() ? QString("0.0.0.0") : name)
                       .arg(port->value())
                       .toStdString();
    } else {
      const QString address = url->currentText().trimmed();
      if (address.isEmpty()) {
        error = "Please enter a URL.";
        return std::vector<AddedInput>();
      }
      choice.source.url = address.toStdString();
      // The history is read afresh rather than taken from the combo box, and only an accepted
      // address gets this far.
      writeSetting("streamHistory", withAddress(readSetting("streamHistory"), address));
    }
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
