#include "meetings/telemost/ui/setup_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "meetings/telemost/facade.h"
#include "meetings/telemost/hosts.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "meetings/telemost/ui/telemost_ui.h"

namespace brv::telemost {
namespace {

const char* kGreen = "#2FA84F";

QPointer<Window>& openDialog() {
  static QPointer<Window> w;
  return w;
}

struct Form {
  QLineEdit* link = nullptr;
  QLineEdit* name = nullptr;
  QComboBox* resolution = nullptr;
  QComboBox* video = nullptr;
  QComboBox* audio = nullptr;
  QSpinBox* kbps = nullptr;
  QCheckBox* direct = nullptr;
  QCheckBox* black = nullptr;
  QLabel* error = nullptr;
};

MeetingSetup readSetupForm(const Form& f) {
  MeetingSetup s;
  s.link = findLink(f.link->text()).toStdString();
  const QString name = f.name->text().trimmed();
  s.name = name.isEmpty() ? std::string("Brivane") : name.toStdString();
  s.resolution = f.resolution->currentText().toStdString();
  s.videoSource = f.video->currentText().toStdString();
  s.audioSource = f.audio->currentText().toStdString();
  s.kbps = f.kbps->value();
  s.direct = f.direct->isChecked();
  s.blackCards = f.black->isChecked();
  return s;
}

bool checkSetup(const MeetingSetup& s, QLabel* error) {
  if (inputKeys().empty()) {
    error->setText(QStringLiteral("Add a Telemost input first."));
    return false;
  }
  if (s.link.empty()) {
    error->setText(QStringLiteral("Paste the meeting link: ") + hosts().sampleLink() +
                   QStringLiteral(" (Telemost ▸ Copy link)."));
    return false;
  }
  return true;
}

void fitToScreen(Window* w) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->wordWrap() && l->isVisible() && l->width() > 0) l->setMinimumHeight(l->heightForWidth(l->width()));
  QScreen* screen = MainWindow::instance() ? MainWindow::instance()->screen() : w->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  w->adjustSize();
  w->resize(w->width(), std::min(w->height(), area.height() - 60));
  w->move(area.left() + (area.width() - w->frameGeometry().width()) / 2, area.top() + 30);
}

}  // namespace

QLabel* hintLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:#555;font-size:12px;"));
  return l;
}

QComboBox* choiceCombo(const std::vector<std::string>& items) {
  auto* c = new QComboBox;
  for (const std::string& i : items) c->addItem(QString::fromStdString(i));
  return c;
}

void selectChoice(QComboBox* combo, const std::string& value) {
  const int i = combo->findText(QString::fromStdString(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) combo->setCurrentIndex(i);
}

QLabel* infoIcon(const QString& text) {
  auto* l = new QLabel(QStringLiteral("ⓘ"));
  l->setToolTip(QStringLiteral("<p style='white-space:normal'>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
  l->setCursor(Qt::WhatsThisCursor);
  l->setStyleSheet(QStringLiteral("color:%1;font-size:15px;font-weight:700;").arg(QString::fromLatin1(kGreen)));
  return l;
}

QWidget* setupWindow() { return openDialog().data(); }

void openSetup(const std::string& inputKey) {
  if (Window* w = openDialog()) {
    w->raise();
    w->activateWindow();
    return;
  }
  std::string key = inputKey;
  if (key.empty() && !inputKeys().empty()) key = inputKeys().front();
  const MeetingSetup setup = setupOf(key);
  auto* w = new Window(QStringLiteral("Telemost Setup"), 620, 0, MainWindow::instance(), true);
  w->setAttribute(Qt::WA_DeleteOnClose);
  openDialog() = w;
  auto* panel = new QWidget;
  panel->setProperty("light", true);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("Telemost"));
  title->setStyleSheet(QStringLiteral("font-size:28px;font-weight:800;color:%1;").arg(QString::fromLatin1(kGreen)));
  header->addWidget(title);
  header->addWidget(hintLabel(QStringLiteral("One meeting at a time for all Telemost inputs. Brivane joins by the "
                                             "link as a guest: no Yandex login.")),
                    1, Qt::AlignBottom);
  layout->addLayout(header);
  auto form = std::make_shared<Form>();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(2, 1);
  form->link = new QLineEdit(QString::fromStdString(setup.link));
  form->link->setPlaceholderText(hosts().sampleLink());
  auto* paste = new QPushButton(QStringLiteral("Paste Link"));
  grid->addWidget(new QLabel(QStringLiteral("Meeting Link")), 0, 0);
  grid->addWidget(form->link, 0, 1, 1, 2);
  grid->addWidget(paste, 0, 3);
  form->name = new QLineEdit(QString::fromStdString(setup.name));
  grid->addWidget(new QLabel(QStringLiteral("Your Name")), 1, 0);
  grid->addWidget(form->name, 1, 1, 1, 2);
  form->resolution = choiceCombo(resolutions());
  selectChoice(form->resolution, setup.resolution);
  grid->addWidget(new QLabel(QStringLiteral("Participant Resolution")), 2, 0);
  grid->addWidget(form->resolution, 2, 1);
  grid->addWidget(infoIcon(QStringLiteral("The picture size Brivane asks from Telemost for new inputs. Telemost "
                                          "sends what the participant's camera and connection give, up to this "
                                          "size.")),
                  2, 2, Qt::AlignLeft);
  auto* feed = new QLabel(QStringLiteral("Return Feed (to participants)"));
  feed->setStyleSheet(QStringLiteral("font-weight:600;"));
  grid->addWidget(feed, 3, 0, 1, 3);
  form->video = choiceCombo(returnVideos());
  selectChoice(form->video, setup.videoSource);
  grid->addWidget(new QLabel(QStringLiteral("Video Source")), 4, 0);
  grid->addWidget(form->video, 4, 1);
  grid->addWidget(infoIcon(QStringLiteral("Brivane's camera in the meeting: an output of the production. None = "
                                          "camera off.")),
                  4, 2, Qt::AlignLeft);
  form->kbps = new QSpinBox;
  form->kbps->setRange(200, 4000);
  form->kbps->setSingleStep(100);
  form->kbps->setSuffix(QStringLiteral(" kbps"));
  form->kbps->setValue(setup.kbps);
  grid->addWidget(new QLabel(QStringLiteral("Video Bitrate")), 5, 0);
  grid->addWidget(form->kbps, 5, 1);
  form->audio = choiceCombo(returnAudios());
  selectChoice(form->audio, setup.audioSource);
  grid->addWidget(new QLabel(QStringLiteral("Audio Source")), 6, 0);
  grid->addWidget(form->audio, 6, 1);
  grid->addWidget(infoIcon(QStringLiteral("Brivane's microphone in the meeting: an audio bus with an automatic "
                                          "mix-minus — the participants never hear themselves. None = microphone "
                                          "off.")),
                  6, 2, Qt::AlignLeft);
  form->direct = new QCheckBox(QStringLiteral("Media past a VPN (straight from the network adapter)"));
  form->direct->setChecked(setup.direct);
  grid->addWidget(form->direct, 7, 1, 1, 3);
  form->black = new QCheckBox(QStringLiteral("Black screen when there is no picture (no “Not connected”, “Camera off” cards)"));
  form->black->setChecked(setup.blackCards);
  grid->addWidget(form->black, 8, 1, 1, 3);
  layout->addLayout(grid);
  layout->addWidget(hintLabel(QStringLiteral(
      "With a VPN on, Telemost's video and sound lose packets (the meeting shows “poor connection”): Brivane then "
      "sends its media straight from the network adapter, past the VPN. Untick if this network reaches Telemost "
      "only through the VPN.")));
  form->error = new QLabel;
  form->error->setWordWrap(true);
  form->error->setStyleSheet(QStringLiteral("color:#B3261E;"));
  layout->addWidget(form->error);
  w->bodyLayout->addWidget(panel);
  Btn* connect = w->addFooterButton(QStringLiteral("Connect"), true);
  Btn* later = w->addFooterButton(QStringLiteral("Save For Later"));
  Btn* cancel = w->addFooterButton(QStringLiteral("Cancel"));
  QObject::connect(paste, &QPushButton::clicked, w, [form] {
    const QString found = findLink(QGuiApplication::clipboard()->text());
    if (found.isEmpty()) {
      form->error->setText(QStringLiteral("No Telemost link on the clipboard."));
      return;
    }
    form->link->setText(found);
    form->error->clear();
  });
  auto store = [w, form](bool join) {
    const MeetingSetup s = readSetupForm(*form);
    if (!checkSetup(s, form->error)) return;
    saveSetup(s, join);
    w->close();
  };
  QObject::connect(connect, &QPushButton::clicked, w, [store] { store(true); });
  QObject::connect(later, &QPushButton::clicked, w, [store] { store(false); });
  QObject::connect(cancel, &QPushButton::clicked, w, &QWidget::close);
  w->show();
  QTimer::singleShot(0, w, [w] { fitToScreen(w); });
}

}  // namespace brv::telemost
