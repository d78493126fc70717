// The Web Browser page (a web page input) and the Video Call page (hosting
// or joining a call of the program's own call service).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>

#include "ui/inputselect/input_select.h"
#include "ui/inputselect/page_parts.h"
#include "ui/inputselect/page_texts.h"

namespace brv {

// Builds two pages of the Add Input dialog and stores, under each page's name in results, a
// function that turns the page into an input. That function captures the widget pointers and reads
// them when it is called, so it sees what the fields hold then, not what they held while the page
// was built. It returns one AddedInput, or writes a message to its error argument and returns an
// empty vector. The call page also shows and hides fields with the mode, and starts with a random
// password.
QWidget* maskedField(QLineEdit* field);

QString normaliseBrowserUrl(const QString& text) {
  if (!text.contains("://") && !text.startsWith("about:")) return "https://" + text;
  return text;
}

// Draws ten digits from the operating system's random source; bounded(10) gives 0 to 9. The
// password is built as text, so leading zeros stay and it has ten characters each time.
QString newCallPassword() {
  QString password;
  for (int i = 0; i < 10; ++i)
    password += QChar('0' + static_cast<int>(QRandomGenerator::system()->bounded(10)));
  return password;
}

QWidget* InputSelect::browserPage() {
  PageBody body = pageBody();
  auto* grid = new QGridLayout;
  grid->setColumnStretch(5, 1);
  auto* url = new QLineEdit;
  url->setObjectName("browserUrl");
  url->setPlaceholderText("https://");
  auto* width = new QSpinBox;
  width->setRange(16, 7680);
  width->setValue(1920);
  auto* height = new QSpinBox;
  height->setRange(16, 4320);
  height->setValue(1080);
  auto* version = new QComboBox;
  version->addItems({"V115", "V96", "V75"});
  version->setEnabled(false);
  version->setToolTip("Brivane has one built-in browser engine (Qt WebEngine)");
  auto* noGpu = new QCheckBox("Disable GPU Acceleration");
  noGpu->setEnabled(false);
  noGpu->setToolTip(
      "The built-in browser engine is shared by all Web Browser inputs: GPU acceleration cannot "
      "be switched per input");
  auto* css = new QPlainTextEdit;
  css->setMaximumHeight(110);
  css->setPlaceholderText(
      "body { background-color: rgba(0, 0, 0, 0); margin: 0px auto; overflow: hidden; }");
  grid->addWidget(new QLabel("URL"), 0, 0);
  grid->addWidget(url, 0, 1, 1, 5);
  grid->addWidget(new QLabel("Width"), 1, 0);
  grid->addWidget(width, 1, 1);
  grid->addWidget(new QLabel("Height"), 1, 2);
  grid->addWidget(height, 1, 3);
  grid->addWidget(new QLabel("Browser Version"), 2, 0);
  grid->addWidget(version, 2, 1);
  grid->addWidget(noGpu, 2, 2, 1, 2);
  grid->addWidget(new QLabel("CSS"), 3, 0, Qt::AlignTop);
  grid->addWidget(css, 3, 1, 1, 5);
  body.layout->addLayout(grid);
  body.layout->addStretch(1);
  // The pointers are copied into this function, so it may be called only while the page's widgets
  // exist.
  results["Web Browser"] = [=](QString& error) {
    const QString text = url->text().trimmed();
    if (text.isEmpty()) {
      error = "Please enter a URL.";
      return std::vector<AddedInput>();
    }
    AddedInput choice;
    choice.type = "Browser";
    choice.source.url = normaliseBrowserUrl(text).toStdString();
    BrowserInputSettings browser;
    browser.width = width->value();
    browser.height = height->value();
    browser.css = css->toPlainText().toStdString();
    // The version box and the GPU switch are disabled, so these two lines store the first list
    // item, V115, and false.
    browser.version = version->currentText().toStdString();
    browser.disableGpu = noGpu->isChecked();
    choice.source.browser = browser;
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

QWidget* InputSelect::callPage() {
  PageBody body = pageBody();
  auto* title = new QLabel(
      "<span style=\"font-size:22px;font-weight:800;color:#1A1A1A;\">Brivane</span> "
      "<span style=\"font-size:22px;font-weight:300;letter-spacing:2px;color:#1A1A1A;\">CALL</span>");
  title->setTextFormat(Qt::RichText);
  body.layout->addWidget(title);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(3, 1);
  auto* mode = new QComboBox;
  mode->addItems({"Host a Call", "Connect to Call"});
  auto* connectId = new QLineEdit;
  connectId->setPlaceholderText("Call ID, or IP:port for a direct call");
  auto* theirPassword = new QLineEdit;
  theirPassword->setPlaceholderText("password of its Video Call input");
  auto* password = new QLineEdit(newCallPassword());
  password->setObjectName("callPassword");
  auto* reset = new QPushButton("Reset Password");
  auto* video = new QComboBox;
  video->addItems({"Output 1", "Output 2", "Output 3", "Output 4", "None"});
  auto* audio = new QComboBox;
  audio->addItems({"Master", "Bus A", "Bus B", "Bus C", "Bus D", "Bus E", "Bus F", "Bus G",
                   "Headphones"});
  const QStringList sizes = {"1920x1080", "1280x720", "960x540", "854x480", "640x360", "426x240"};
  auto* returnSize = new QComboBox;
  returnSize->addItems(sizes);
  returnSize->setCurrentText("1280x720");
  auto* returnKbps = new QSpinBox;
  returnKbps->setRange(150, 20000);
  returnKbps->setValue(1200);
  returnKbps->setSuffix(" Kbps");
  auto* guestSize = new QComboBox;
  guestSize->addItems(sizes);
  guestSize->setCurrentText("1280x720");
  auto* guestKbps = new QSpinBox;
  guestKbps->setRange(150, 20000);
  guestKbps->setValue(1500);
  guestKbps->setSuffix(" Kbps");
  auto* p2p = new QCheckBox("Allow only direct peer to peer connections");
  p2p->setEnabled(false);
  p2p->setToolTip("Calls go direct when the networks allow it, else through the call server's relay");
  auto* connectLabel = new QLabel("Call ID / Address");
  auto* theirLabel = new QLabel("Their Password");
  auto* passwordLabel = new QLabel("Password");
  QWidget* theirField = maskedField(theirPassword);
  QWidget* ownField = maskedField(password);
  grid->addWidget(new QLabel("Mode"), 0, 0);
  grid->addWidget(mode, 0, 1);
  grid->addWidget(connectLabel, 1, 0);
  grid->addWidget(connectId, 1, 1);
  grid->addWidget(theirLabel, 2, 0);
  grid->addWidget(theirField, 2, 1);
  grid->addWidget(passwordLabel, 3, 0);
  grid->addWidget(ownField, 3, 1);
  grid->addWidget(reset, 3, 2);
  grid->addWidget(new QLabel("Return Video Source"), 4, 0);
  grid->addWidget(video, 4, 1);
  grid->addWidget(new QLabel("Return Audio Source"), 5, 0);
  grid->addWidget(audio, 5, 1);
  grid->addWidget(new QLabel("automatic mix-minus"), 5, 2);
  grid->addWidget(new QLabel("Return Quality"), 6, 0);
  grid->addWidget(returnSize, 6, 1);
  grid->addWidget(returnKbps, 6, 2);
  grid->addWidget(new QLabel("Guest Video Quality"), 7, 0);
  grid->addWidget(guestSize, 7, 1);
  grid->addWidget(guestKbps, 7, 2);
  grid->addWidget(p2p, 8, 1, 1, 2);
  body.layout->addLayout(grid);
  body.layout->addStretch(1);
  const auto applyMode = [=] {
    // Index 1 is Connect to Call; the order of the mode items decides this and the check in the
    // result function.
    const bool joining = mode->currentIndex() == 1;
    for (QWidget* w : {static_cast<QWidget*>(connectLabel), static_cast<QWidget*>(connectId),
                       static_cast<QWidget*>(theirLabel), theirField})
      w->setVisible(joining);
    for (QWidget* w : {static_cast<QWidget*>(passwordLabel), ownField, static_cast<QWidget*>(reset)})
      w->setVisible(!joining);
  };
  // The signal comes only when the index changes, so the first state has to be set by hand;
  // without it the fields of both modes would show at once.
  applyMode();
  connect(mode, &QComboBox::currentIndexChanged, this, applyMode);
  connect(reset, &QPushButton::clicked, password, [password] { password->setText(newCallPassword()); });
  results["Video Call"] = [=](QString& error) {
    // Only joining needs an id or address. When hosting, an empty field passes and connectId is
    // stored as it stands.
    if (mode->currentIndex() == 1 && connectId->text().trimmed().isEmpty()) {
      error = "Please enter the Call ID or the address (IP:port) of the Brivane to connect to.";
      return std::vector<AddedInput>();
    }
    CallSource call;
    // Hidden fields are stored too: a joining call keeps the generated password of its own, and a
    // hosting call keeps what was typed as their password before the mode was switched.
    call.password = password->text().trimmed().toStdString();
    call.audioSource = audio->currentText().toStdString();
    call.videoSource = video->currentText().toStdString();
    call.guestName.clear();
    call.connected = false;
    // buildCallRows compares this text with Connect to Call to tell the modes apart, so the item
    // texts here and there must stay the same.
    call.tab = mode->currentText().toStdString();
    call.bandwidth = "Default 720p 1200 Kbps";
    call.p2p = p2p->isChecked();
    call.advanced = call.debug = call.lowLatency = false;
    call.connectPassword = theirPassword->text().trimmed().toStdString();
    call.name.clear();
    call.returnResolution = returnSize->currentText().toStdString();
    // The spin box allows any whole rate from 150 to 20000, for example 1234, which the fixed rate
    // list of the settings window does not contain.
    call.returnKbps = returnKbps->value();
    call.returnFps = 30;
    call.guestResolution = guestSize->currentText().toStdString();
    call.guestKbps = guestKbps->value();
    call.guestFps = 30;
    // Removes spaces inside the id as well as around it: 123 456 789 becomes 123456789. text()
    // returns a copy, so the field keeps its look.
    call.connectId = connectId->text().remove(' ').toStdString();
    AddedInput choice;
    choice.type = "VideoCall";
    choice.source.call = call;
    return std::vector<AddedInput>{choice};
  };
  return body.widget;
}

}  // namespace brv
