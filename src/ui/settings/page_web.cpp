// The Web Controller and Tally Lights pages: the web controller and HTTP
// API, the TCP API, access and the call service; the Arduino tally pins.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>

#include "app/remote_address.h"
#include "app/safe_path.h"
#include "ui/kit/toast.h"
#include "ui/settings/door_line.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

// Builds the web, calls and tally pages. Plain fields are bound to `web` members by a macro, while
// lists of text are edited as one separated line that split and joined convert in each direction.
// Those list fields write to `working` as the user types, and their refreshers leave a focused
// field alone so that typing is not disturbed. The remote folder and address lists also check each
// entry and go back to their earlier value when the text is refused.
#define BRV_WEB(member) [](AppSettings& s) -> auto& { return s.web.member; }

// The counterpart of split: with the default separator, a and b become "a, b". An empty list gives
// an empty text.
QString joined(const std::vector<std::string>& items, const QString& separator = ", ") {
  QStringList out;
  for (const std::string& item : items) out << QString::fromStdString(item);
  return out.join(separator);
}

// Drops empty parts before trimming and blank ones after it, so "a, ,b," gives a and b. Order and
// duplicates are kept, and the space that joined puts after a separator disappears again.
std::vector<std::string> split(const QString& text, QChar separator = u',') {
  std::vector<std::string> out;
  for (const QString& part : text.split(separator, Qt::SkipEmptyParts)) {
    const QString item = part.trimmed();
    if (!item.isEmpty()) out.push_back(item.toStdString());
  }
  return out;
}

}  // namespace

// Sections follow the order of the calls. Values edited here go to `working`; the list fields do
// so through handlers of their own, as a vector cannot be bound to a line of text directly.
QWidget* SettingsWindow::buildWeb() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Web Controller");
  page->addWidget(doorLine("Web Controller", "webDoorState"));
  page->addWidget(chk("Enabled", BRV_WEB(enabled)));
  QHBoxLayout* port = formRow(page, "Port");
  QSpinBox* webPort = spin(1, 65535, BRV_WEB(port), 80);
  webPort->setObjectName("webPort");
  port->addWidget(webPort);
  auto* open = new QPushButton("Open in Browser");
  connect(open, &QPushButton::clicked, this, [this] {
    // Reads the port at the click, so the address uses the number now in the form.
    QDesktopServices::openUrl(QUrl(QString("http://localhost:%1/").arg(working.web.port)));
  });
  port->addWidget(open);
  port->addStretch();
  QHBoxLayout* user = formRow(page, "User Name");
  user->addWidget(line(BRV_WEB(username), 200));
  user->addStretch();
  QHBoxLayout* password = formRow(page, "Password");
  QLineEdit* passwordEdit = line(BRV_WEB(password), 200, true, "No password");
  passwordEdit->setObjectName("webPassword");
  password->addWidget(passwordEdit);
  password->addStretch();
  QHBoxLayout* open2 = formRow(page, "Pages without Login");
  auto* pages = new QLineEdit;
  pages->setPlaceholderText("page names, comma separated");
  // textEdited fires for the user's typing but not for setText, so the refresher below can write
  // to the field without setting off this handler.
  connect(pages, &QLineEdit::textEdited, this, [this](const QString& text) {
    working.web.allowWithoutLogin = split(text);
    refreshAll();
  });
  refreshers.push_back([this, pages] {
    // Each keystroke ends in refreshAll. Without this test, typing "a," would store just a, and
    // the field would be rewritten as "a", so a second name could never be started.
    if (pages->hasFocus()) return;
    const QString text = joined(working.web.allowWithoutLogin);
    if (pages->text() != text) pages->setText(text);
  });
  open2->addWidget(pages);
  page->addWidget(chk("Allow this machine without login", BRV_WEB(allowLocal)));
  page->addWidget(chk("Enhanced Security", BRV_WEB(enhancedSecurity)));
  page->addWidget(chk("Local network only", BRV_WEB(lanOnly)));

  settingsSection(page, "Remote Callers");
  page->addWidget(settingsHint(
      "What controllers on the network (TCP, HTTP, OSC) may open. Folders are separated by \";\": "
      "absolute folders, or Documents, Videos, Pictures, Music and Recordings. The home folder, "
      "a folder holding it, the data folder and / are never open to them."));
  // A list takes only entries that name what it holds: while one does not,
  // the typed text is not taken, and once the field is left it shows the
  // list it keeps again with the reason beside it.
  using Refusal = QString (*)(const std::string&);
  // Gives the reason for the first refused entry, or an empty text if none is refused. An empty
  // list has nothing to refuse, so clearing a field is accepted.
  const auto refusalOf = [](const std::vector<std::string>& entries, Refusal refusal) {
    for (const std::string& entry : entries)
      if (QString why = refusal(entry); !why.isEmpty()) return why;
    return QString();
  };
  // The refusal says how the list is written as well: "a; b" in the list
  // of addresses is one entry, not two.
  const auto listRow = [this, page, refusalOf](const QString& label, const QString& name,
                                               QChar separator, const QString& hint,
                                               std::vector<std::string> WebSettings::*member,
                                               Refusal refusal, const QString& several) {
    QHBoxLayout* row = formRow(page, label);
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    // The list as it was when this round of typing began: the prefixes
    // taken on the way ("localhost:3" of "localhost:3000x") are not what
    // a refused text leaves behind.
    auto before = std::make_shared<std::optional<std::vector<std::string>>>();
    connect(edit, &QLineEdit::textEdited, this,
            [this, separator, member, refusal, refusalOf, before](const QString& text) {
              // Only the first edit of a round saves the list; later keystrokes find it set and
              // must not overwrite it with a half-typed state.
              if (!*before) *before = working.web.*member;
              std::vector<std::string> entries = split(text, separator);
              // `working` keeps the last accepted list, and nothing is refreshed while the text is
              // being finished.
              if (!refusalOf(entries, refusal).isEmpty()) return;
              working.web.*member = std::move(entries);
              refreshAll();
            });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit, separator, member, refusal, refusalOf, several, before] {
              // Takes the saved list and clears it in one step. This comes before the early
              // return, so a round that ends well also leaves nothing behind for the next one.
              const std::optional<std::vector<std::string>> held = std::exchange(*before, {});
              // The text in the field is tested again, because `working` may hold an earlier,
              // accepted prefix of it.
              const QString why = refusalOf(split(edit->text(), separator), refusal);
              if (why.isEmpty()) return;
              // If the round began with A, typing took B on the way and the final text is refused,
              // B differs from A and A is put back. If nothing was taken on the way the two are
              // equal, and no refresh is needed.
              if (held && working.web.*member != *held) {
                working.web.*member = *held;
                refreshAll();
              }
              // Keeps listeners from seeing the correction as a change. The former state is
              // restored afterwards instead of plain false, so a block set elsewhere would
              // survive.
              const bool blocked = edit->blockSignals(true);
              // Written here directly because Return also ends editing while the field keeps its
              // focus, and the refresher skips a focused field.
              edit->setText(joined(working.web.*member, QString(separator) + " "));
              edit->selectAll();
              edit->blockSignals(blocked);
              showFieldToast(why + ". " + several, 4000, edit);
            });
    refreshers.push_back([this, edit, separator, member] {
      if (edit->hasFocus()) return;
      // Adds a space after the separator for reading; split trims it, so "Documents; Videos" comes
      // back as the same two entries.
      const QString text = joined(working.web.*member, QString(separator) + " ");
      if (edit->text() != text) edit->setText(text);
    });
    row->addWidget(edit);
  };
  const QString folders = QStringLiteral("Separate several folders with \";\".");
  // A semicolon separates folders, which leaves commas free for use inside a folder name.
  listRow("Folders", "remoteFolders", u';', "none: remote callers open no file",
          &WebSettings::remoteFolders, &remoteFolderEntryRefusal, folders);
  listRow("Media Folders", "remoteMediaFolders", u';', "media of new inputs, besides the folders",
          &WebSettings::remoteMediaFolders, &remoteFolderEntryRefusal, folders);
  // Addresses use a comma instead, so the message shown with a refusal names that separator.
  listRow("Local Addresses", "localAddresses", u',', "none, or host:port, comma separated",
          &WebSettings::localAddresses, &localAddressEntryRefusal,
          QStringLiteral("Separate several addresses with commas."));
  page->addWidget(settingsHint(
      "Addresses of this machine that their web pages, streams and data sources may name "
      "(localhost:3000 for a graphics server); the application's own ports never."));

  settingsSection(page, "TCP API");
  page->addWidget(doorLine("TCP API", "tcpDoorState"));
  page->addWidget(chk("Enabled", BRV_WEB(tcpEnabled)));
  page->addWidget(chk("Local network only", BRV_WEB(tcpLanOnly)));
  QHBoxLayout* tcp = formRow(page, "Port");
  QSpinBox* tcpPort = spin(1, 65535, BRV_WEB(tcpPort), 80);
  tcpPort->setObjectName("tcpPort");
  tcp->addWidget(tcpPort);
  tcp->addStretch();
  QWidget* maxHolder = nullptr;
  QHBoxLayout* max = formRow(page, "Connections at most", &maxHolder);
  max->addWidget(spin(1, 4096, BRV_WEB(tcpMaxConnections), 80));
  max->addStretch();
  showIf(maxHolder, kAdvancedShown);

  settingsSection(page, "Telestrator");
  page->addWidget(chk("Enabled", BRV_WEB(telestrator)));
  QHBoxLayout* source = formRow(page, "Source");
  source->addWidget(cmb({"Output", "Output 2", "Output 3", "Output 4"}, BRV_WEB(telestratorSource),
                        140));
  source->addStretch();
  QHBoxLayout* quality = formRow(page, "Quality");
  quality->addWidget(
      cmb({"H264 1mbps", "H264 2mbps", "H264 4mbps"}, BRV_WEB(telestratorQuality), 140));
  quality->addStretch();
  QCheckBox* hw = chk("Hardware Encoder", BRV_WEB(telestratorHw));
  // Only this box is greyed; the other Telestrator controls stay in use.
  storedOnly(hw);
  page->addWidget(hw);

  settingsSection(page, "Calls");
  page->addWidget(doorLine("Brivane Call", "callDoorState"));
  QHBoxLayout* callPort = formRow(page, "Call Port");
  QSpinBox* callPortBox = spin(1, 65535, BRV_WEB(callPort), 80);
  callPortBox->setObjectName("callPort");
  callPort->addWidget(callPortBox);
  callPort->addStretch();
  page->addWidget(chk("Use the call service", BRV_WEB(callCloud)));
  // Like a plain row, but tied as a whole to the advanced settings. The control itself stays
  // enabled.
  auto advancedRow = [this, page](const QString& label, QWidget* control) {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, label, &holder);
    row->addWidget(control);
    row->addStretch();
    showIf(holder, kAdvancedShown);
  };
  advancedRow("Call Server", line(BRV_WEB(callServer), 300));
  advancedRow("Call Id", line(BRV_WEB(callId), 300));
  advancedRow("Call Token", line(BRV_WEB(callToken), 300, true));
  advancedRow("Call Address", line(BRV_WEB(callAddress), 300));
  page->addStretch(1);
  return widget;
}

// Lays out one row per light with a number box for each of its pins, then a greyed box for a value
// that is only stored.
QWidget* SettingsWindow::buildTally() {
  auto [widget, page] = settingsPage();
  settingsSection(page, "Arduino Tally Lights");
  page->addWidget(settingsHint("The output pins of each light: Output (red), Preview (green) and "
                               "Active."));
  for (int i = 0; i < 10; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // The label width of 80 replaces the default of 175, leaving room for three pins in the row.
    QHBoxLayout* row = formRow(page, QString("Light %1").arg(i + 1), nullptr, 80);
    const std::vector<std::pair<QString, int ArduinoTally::*>> pins = {
        {"Output", &ArduinoTally::tally},
        {"Preview", &ArduinoTally::preview},
        {"Active", &ArduinoTally::active}};
    for (const auto& [label, member] : pins) {
      row->addWidget(settingsHint(label));
      // The index and the member pointer are copied, since `pins` is rebuilt for each light and
      // gone by the time the box is used.
      row->addWidget(spin(0, 99, [index, member = member](AppSettings& s) -> int& {
        // For "Light 3" and its Preview box this is s.tally.arduino[2].preview.
        return s.tally.arduino[index].*member;
      }, 60));
    }
    row->addStretch();
  }
  settingsSection(page, QString());
  // Written out because the flag belongs to `tally`, while BRV_WEB reaches only members of `web`.
  QCheckBox* radio = chk("Radio Far tally", [](AppSettings& s) -> bool& {
    return s.tally.radioFar;
  });
  storedOnly(radio);
  page->addWidget(radio);
  page->addStretch(1);
  return widget;
}

#undef BRV_WEB

}  // namespace brv
