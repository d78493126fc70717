// The modal "Web Browser Proxy" dialog for all browser inputs.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "app/module_ext.h"
#include "sources/browser/proxy_settings.h"
#include "sources/browser/ui/browser_ui_module.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/main_window.h"

namespace brv {

// Edits the one proxy setting that all browser inputs share. The stored settings and password fill
// the fields, the modal dialog runs, and only an accepted change is written back: the password
// through its own store, the rest as the "proxy" object inside the "browser" settings. Cancelling,
// or accepting without a change, writes nothing and shows no message.
void openProxyDialog() {
  nlohmann::json blob = settingsExt("browser");
  // The whole object is kept and only its "proxy" entry is replaced later, so other browser
  // settings survive. Anything but an object is replaced by an empty one.
  if (!blob.is_object()) blob = nlohmann::json::object();
  const nlohmann::json saved = browser::savedProxy();
  // A field that is missing or is not a string yields the fallback, so get is never called on the
  // wrong type.
  const auto text = [&saved](const char* name, const char* fallback) {
    const auto it = saved.find(name);
    return QString::fromStdString(it != saved.end() && it->is_string() ? it->get<std::string>()
                                                                       : fallback);
  };
  int savedPort = 1080;
  if (const auto it = saved.find("port"); it != saved.end() && it->is_number_integer())
    savedPort = it->get<int>();
  const std::string storedPassword = browser::storedProxyPassword();

  QDialog dialog(MainWindow::instance());
  dialog.setWindowTitle(QStringLiteral("Web Browser Proxy"));
  auto* form = new QFormLayout(&dialog);
  auto* type = new QComboBox(&dialog);
  // The first text is what the operator sees, the second is the value that is stored and compared.
  const std::pair<const char*, const char*> types[] = {{"None (direct)", "none"},
                                                      {"HTTP", "http"},
                                                      {"HTTPS", "https"},
                                                      {"SOCKS5", "socks5"},
                                                      {"SOCKS4", "socks4"}};
  for (const auto& [label, data] : types) type->addItem(label, QString(data));
  selectStoredValue(type, text("type", "none"));
  auto* host = new QLineEdit(text("host", ""), &dialog);
  host->setPlaceholderText(QStringLiteral("IP address (such as 127.0.0.1) or host name"));
  auto* port = new QSpinBox(&dialog);
  // A stored port outside this range is clamped by setValue: 70000 shows as 65535, which then
  // counts as a change when the operator presses OK.
  port->setRange(1, 65535);
  port->setValue(savedPort);
  auto* user = new QLineEdit(text("user", ""), &dialog);
  user->setPlaceholderText(QStringLiteral("optional"));
  auto* password = new QLineEdit(QString::fromStdString(storedPassword), &dialog);
  password->setEchoMode(QLineEdit::Password);
  password->setPlaceholderText(QStringLiteral("optional"));
  auto* note = new QLabel(
      QStringLiteral("Used by all Web Browser inputs (not by Brivane's own connections). Takes "
                     "effect after Brivane restarts."),
      &dialog);
  note->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(QStringLiteral("Type"), type);
  form->addRow(QStringLiteral("Server"), host);
  form->addRow(QStringLiteral("Port"), port);
  form->addRow(QStringLiteral("User"), user);
  form->addRow(QStringLiteral("Password"), password);
  form->addRow(note);
  form->addRow(buttons);

  const auto enableFields = [=] {
    const bool on = type->currentData().toString() != QLatin1String("none");
    for (QWidget* w : {static_cast<QWidget*>(host), static_cast<QWidget*>(port),
                       static_cast<QWidget*>(user), static_cast<QWidget*>(password)})
      w->setEnabled(on);
  };
  // Called once by hand after the stored type is selected, as the signal connected below reports
  // only later changes.
  enableFields();
  QObject::connect(type, &QComboBox::currentIndexChanged, &dialog, enableFields);

  if (runModal(dialog) != QDialog::Accepted) return;
  // The fields are read even when disabled, so choosing "none" keeps the host, port and user for
  // the next time a proxy is switched on.
  const nlohmann::json proxy = {{"type", type->currentData().toString().toStdString()},
                                {"host", host->text().trimmed().toStdString()},
                                {"port", port->value()},
                                {"user", user->text().toStdString()}};
  const std::string newPassword = password->text().toStdString();
  // The password is compared separately because it is not part of the proxy object. Settings that
  // lack one of the four fields differ from the new object, so OK stores them in full even if
  // nothing was edited.
  if (proxy == saved && newPassword == storedPassword) return;
  browser::storeProxyPassword(newPassword);
  blob["proxy"] = proxy;
  setSettingsExt("browser", blob);
  showMessage(QMessageBox::Information, QStringLiteral("Web Browser Proxy"),
              QStringLiteral("The proxy takes effect when Brivane is started again."),
              QMessageBox::Ok, MainWindow::instance());
}

}  // namespace brv
