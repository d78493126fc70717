// The Teams Setup dialog: the meeting link, the name Brivane joins under,
// the picture size asked for new inputs and the return feed. "Connect"
// stores the setup on every Teams input and joins; "Save For Later" only
// stores it.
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
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/windows.h"
#include "meetings/teams/links.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/teams_ui.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::teams {
namespace {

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
  QLabel* message = nullptr;
};

MeetingSetup readForm(const Form& f) {
  MeetingSetup s;
  s.link = linkFromText(f.link->text()).toStdString();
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

bool validate(const MeetingSetup& s, QLabel* message) {
  if (inputKeys().empty()) {
    message->setText(QStringLiteral("Add a Teams input first."));
    return false;
  }
  if (s.link.empty()) {
    message->setText(QStringLiteral("Paste the meeting link: ") + exampleLinks() + QStringLiteral("."));
    return false;
  }
  return true;
}

QLabel* plain(const QString& text) { return new QLabel(text); }

Window* build(const std::string& key) {
  const MeetingSetup setup = setupOf(key);
  auto* w = new Window(QStringLiteral("Teams Setup"), 620, 0, MainWindow::instance(), true);
  auto* panel = new QWidget;
  panel->setProperty("light", true);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("Microsoft Teams"));
  title->setStyleSheet(QStringLiteral("font-size:24px;font-weight:800;color:%1;").arg(teamsBlue()));
  header->addWidget(title);
  header->addWidget(meet::hintLabel(QStringLiteral(
                        "One meeting at a time for all Teams inputs. Brivane joins by the link as a guest, no "
                        "login; the meeting's host lets it in from the lobby.")),
                    1, Qt::AlignBottom);
  layout->addLayout(header);

  auto f = std::make_shared<Form>();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(2, 1);
  f->link = new QLineEdit(QString::fromStdString(setup.link));
  f->link->setPlaceholderText(exampleLinks());
  f->link->setObjectName(QStringLiteral("teamsLink"));
  auto* paste = new QPushButton(QStringLiteral("Paste Link"));
  grid->addWidget(plain(QStringLiteral("Meeting Link")), 0, 0);
  grid->addWidget(f->link, 0, 1, 1, 2);
  grid->addWidget(paste, 0, 3);
  f->name = new QLineEdit(QString::fromStdString(setup.name));
  grid->addWidget(plain(QStringLiteral("Your Name")), 1, 0);
  grid->addWidget(f->name, 1, 1, 1, 2);
  f->resolution = meet::listCombo(resolutions(), QString::fromStdString(setup.resolution));
  grid->addWidget(plain(QStringLiteral("Participant Resolution")), 2, 0);
  grid->addWidget(f->resolution, 2, 1);
  grid->addWidget(meet::infoMark(QStringLiteral("The picture size Brivane asks from Teams for new inputs. Teams "
                                                "sends what the participant's camera and connection give, up to "
                                                "this size."),
                                 teamsBlue()),
                  2, 2, Qt::AlignLeft);
  auto* feed = new QLabel(QStringLiteral("Return Feed (to participants)"));
  feed->setStyleSheet(QStringLiteral("font-weight:600;"));
  grid->addWidget(feed, 3, 0, 1, 3);
  f->video = meet::listCombo(returnVideos(), QString::fromStdString(setup.videoSource));
  grid->addWidget(plain(QStringLiteral("Video Source")), 4, 0);
  grid->addWidget(f->video, 4, 1);
  grid->addWidget(meet::infoMark(QStringLiteral("Brivane's camera in the meeting: an output of the production. "
                                                "None = camera off."),
                                 teamsBlue()),
                  4, 2, Qt::AlignLeft);
  f->kbps = new QSpinBox;
  f->kbps->setRange(200, 4000);
  f->kbps->setSingleStep(100);
  f->kbps->setSuffix(QStringLiteral(" kbps"));
  f->kbps->setValue(setup.kbps);
  grid->addWidget(plain(QStringLiteral("Video Bitrate")), 5, 0);
  grid->addWidget(f->kbps, 5, 1);
  f->audio = meet::listCombo(returnAudios(), QString::fromStdString(setup.audioSource));
  grid->addWidget(plain(QStringLiteral("Audio Source")), 6, 0);
  grid->addWidget(f->audio, 6, 1);
  grid->addWidget(meet::infoMark(QStringLiteral("Brivane's microphone in the meeting: an audio bus with an "
                                                "automatic mix-minus \u2014 the participants never hear "
                                                "themselves. None = microphone off."),
                                 teamsBlue()),
                  6, 2, Qt::AlignLeft);
  f->direct = new QCheckBox(QStringLiteral("Media past a VPN (straight from the network adapter)"));
  f->direct->setChecked(setup.direct);
  grid->addWidget(f->direct, 7, 1, 1, 3);
  f->black = new QCheckBox(QStringLiteral(
      "Black screen when there is no picture (no \u201cNot connected\u201d, \u201cCamera off\u201d cards)"));
  f->black->setChecked(setup.blackCards);
  grid->addWidget(f->black, 8, 1, 1, 3);
  layout->addLayout(grid);

  layout->addWidget(meet::hintLabel(QStringLiteral(
      "With a VPN on, the meeting's video and sound may lose packets: Brivane then sends its media straight from "
      "the network adapter, past the VPN. Untick if this network reaches the meeting only through the VPN. The "
      "meeting's host lets Brivane in from the lobby.")));
  f->message = new QLabel;
  f->message->setWordWrap(true);
  f->message->setStyleSheet(QStringLiteral("color:#B3261E;"));
  layout->addWidget(f->message);
  w->bodyLayout->addWidget(panel);

  Btn* connect = w->addFooterButton(QStringLiteral("Connect"), true);
  Btn* later = w->addFooterButton(QStringLiteral("Save For Later"));
  Btn* cancel = w->addFooterButton(QStringLiteral("Cancel"));
  QObject::connect(paste, &QPushButton::clicked, w, [f] {
    const QString found = linkFromText(QGuiApplication::clipboard()->text());
    if (found.isEmpty()) {
      f->message->setText(QStringLiteral("No meeting link on the clipboard."));
      return;
    }
    f->link->setText(found);
    f->message->clear();
  });
  auto store = [w, f](bool join) {
    const MeetingSetup s = readForm(*f);
    if (!validate(s, f->message)) return;
    saveSetup(s, join);
    w->close();
  };
  QObject::connect(connect, &QPushButton::clicked, w, [store] { store(true); });
  QObject::connect(later, &QPushButton::clicked, w, [store] { store(false); });
  QObject::connect(cancel, &QPushButton::clicked, w, &QWidget::close);
  return w;
}

}  // namespace

QWidget* setupDialog() { return openDialog().data(); }

void openSetup(const std::string& inputKey) {
  if (Window* w = openDialog()) {
    w->raise();
    w->activateWindow();
    return;
  }
  std::string key = inputKey;
  if (key.empty()) {
    const std::vector<std::string> keys = inputKeys();
    if (!keys.empty()) key = keys.front();
  }
  Window* w = meet::showOnce<Window>(openDialog(), [key] { return build(key); });
  if (w) QTimer::singleShot(0, w, [w] { meet::fitOnScreen(w); });
}

}  // namespace brv::teams
