// The MTS Link Setup dialog: the meeting all MTS Link inputs share.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include "meetings/mtslink/links.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "meetings/mtslink/ui/ui_parts.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::mtslink {
namespace {

QPointer<Window>& setupSlot() {
  static QPointer<Window> slot;
  return slot;
}

void fit(QWidget* w) {
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->wordWrap() && l->isVisible() && l->width() > 0) l->setMinimumHeight(l->heightForWidth(l->width()));
  QWidget* ref = MainWindow::instance() ? static_cast<QWidget*>(MainWindow::instance()) : w;
  const QRect avail = ref->screen() ? ref->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  const int width = w->width();
  w->adjustSize();
  w->resize(width, std::min(w->height(), avail.height() - 60));
  w->move(avail.x() + (avail.width() - w->frameGeometry().width()) / 2, avail.y() + 30);
}

}  // namespace

QWidget* setupWindow() { return setupSlot().data(); }

QString findMeetingLink(const QString& text) {
  for (const QString& part : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (!part.contains(QLatin1Char('/')) || !part.contains(QLatin1Char('.'))) continue;
    const QString link = normalizeLink(part);
    if (!link.isEmpty()) return link;
  }
  return normalizeLink(text);
}

void openSetup(const std::string& keyIn) {
  if (Window* open = setupSlot()) {
    open->raise();
    open->activateWindow();
    return;
  }
  std::string key = keyIn;
  if (key.empty() && !inputKeys().empty()) key = inputKeys().front();
  const MeetingSetup start = setupOf(key);
  auto* w = new Window(QStringLiteral("MTS Link Setup"), 620, 0, MainWindow::instance(), true);
  w->setAttribute(Qt::WA_DeleteOnClose);
  setupSlot() = w;
  auto* body = new QWidget(w);
  body->setProperty("light", true);
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(14, 12, 14, 12);
  v->setSpacing(8);
  w->bodyLayout->addWidget(body);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("MTS Link"));
  title->setStyleSheet(QStringLiteral("font-size:24px;font-weight:800;color:%1;").arg(kBrandColour));
  header->addWidget(title);
  header->addWidget(noteLabel(QStringLiteral(
                        "One meeting at a time for all MTS Link inputs. Brivane joins by the link as a guest, no login.")),
                    1, Qt::AlignBottom);
  v->addLayout(header);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(2, 1);
  auto* link = new QLineEdit(QString::fromStdString(start.link));
  link->setObjectName(QStringLiteral("mtslinkLink"));
  link->setPlaceholderText(linkPattern());
  auto* paste = new Btn(QStringLiteral("Paste Link"));
  auto* name = new QLineEdit(QString::fromStdString(start.name));
  auto* resolution = textCombo(resolutions(), start.resolution);
  auto* video = textCombo(returnVideos(), start.videoSource);
  auto* audio = textCombo(returnAudios(), start.audioSource);
  auto* kbps = new QSpinBox;
  kbps->setRange(200, 4000);
  kbps->setSingleStep(100);
  kbps->setSuffix(QStringLiteral(" kbps"));
  kbps->setValue(start.kbps);
  auto* direct = new QCheckBox(QStringLiteral("Media past a VPN (straight from the network adapter)"));
  direct->setChecked(start.direct);
  auto* black = new QCheckBox(
      QStringLiteral("Black screen when there is no picture (no “Not connected”, “Camera off” cards)"));
  black->setChecked(start.blackCards);
  grid->addWidget(new QLabel(QStringLiteral("Meeting Link")), 0, 0);
  grid->addWidget(link, 0, 1, 1, 2);
  grid->addWidget(paste, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Your Name")), 1, 0);
  grid->addWidget(name, 1, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Participant Resolution")), 2, 0);
  grid->addWidget(resolution, 2, 1);
  grid->addWidget(helpMarker(QStringLiteral("The picture size Brivane asks from MTS Link for new inputs. MTS Link "
                                            "sends what the participant's camera and connection give, up to this "
                                            "size.")),
                  2, 2, Qt::AlignLeft);
  auto* feed = new QLabel(QStringLiteral("Return Feed (to participants)"));
  feed->setStyleSheet(QStringLiteral("font-weight:600;"));
  grid->addWidget(feed, 3, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Video Source")), 4, 0);
  grid->addWidget(video, 4, 1);
  grid->addWidget(helpMarker(QStringLiteral("Brivane's camera in the meeting: an output of the production. None = "
                                            "camera off.")),
                  4, 2, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Video Bitrate")), 5, 0);
  grid->addWidget(kbps, 5, 1);
  grid->addWidget(new QLabel(QStringLiteral("Audio Source")), 6, 0);
  grid->addWidget(audio, 6, 1);
  grid->addWidget(helpMarker(QStringLiteral("Brivane's microphone in the meeting: an audio bus with an automatic "
                                            "mix-minus — the participants never hear themselves. None = microphone "
                                            "off.")),
                  6, 2, Qt::AlignLeft);
  grid->addWidget(direct, 7, 1, 1, 3);
  grid->addWidget(black, 8, 1, 1, 3);
  v->addLayout(grid);
  v->addWidget(noteLabel(QStringLiteral(
      "With a VPN on, the meeting's video and sound may lose packets: Brivane then sends its media straight from the "
      "network adapter, past the VPN. Untick if this network reaches the meeting only through the VPN. Joining as a "
      "guest accepts MTS Link's terms, as its own page does.")));
  auto* message = new QLabel;
  message->setObjectName(QStringLiteral("mtslinkMessage"));
  message->setWordWrap(true);
  message->setStyleSheet(QStringLiteral("color:#B3261E;"));
  v->addWidget(message);

  Btn* connectButton = w->addFooterButton(QStringLiteral("Connect"), true);
  Btn* later = w->addFooterButton(QStringLiteral("Save For Later"));
  Btn* cancel = w->addFooterButton(QStringLiteral("Cancel"));
  QObject::connect(cancel, &QPushButton::clicked, w, &QWidget::close);
  QObject::connect(paste, &QPushButton::clicked, w, [link, message] {
    const QString found = findMeetingLink(QApplication::clipboard()->text());
    if (found.isEmpty()) {
      message->setText(QStringLiteral("No meeting link on the clipboard."));
      return;
    }
    link->setText(found);
    message->clear();
  });
  auto finish = [=](bool join) {
    MeetingSetup s = start;
    s.link = findMeetingLink(link->text()).toStdString();
    s.name = name->text().trimmed().toStdString();
    if (s.name.empty()) s.name = "Brivane";
    s.resolution = resolution->currentText().toStdString();
    s.videoSource = video->currentText().toStdString();
    s.audioSource = audio->currentText().toStdString();
    s.kbps = kbps->value();
    s.direct = direct->isChecked();
    s.blackCards = black->isChecked();
    if (inputKeys().empty()) return message->setText(QStringLiteral("Add an MTS Link input first."));
    if (s.link.empty()) return message->setText(QStringLiteral("Paste the meeting link: ") + linkPattern());
    saveSetup(s, join);
    w->close();
  };
  QObject::connect(connectButton, &QPushButton::clicked, w, [finish] { finish(true); });
  QObject::connect(later, &QPushButton::clicked, w, [finish] { finish(false); });
  w->show();
  QTimer::singleShot(0, w, [w] { fit(w); });
}

}  // namespace brv::mtslink
