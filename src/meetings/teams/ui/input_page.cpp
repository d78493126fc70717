#include "meetings/teams/ui/input_page.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "meetings/kit/ui/form_parts.h"
#include "meetings/kit/ui/new_meeting_input.h"
#include "meetings/teams/links.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/teams_ui.h"

namespace brv::teams {

std::vector<NewInput> acceptInput(QString& error, const QString& linkText) {
  meet::NewMeetingInputConfig config;
  config.type = "Teams";
  config.title = "Teams";
  config.notALink =
      QStringLiteral("This is not a meeting link (") + exampleLinks() + QStringLiteral(").");
  config.findLink = [](const QString& text) { return linkFromText(text); };
  config.readSetup = [](const nlohmann::json& j, MeetingSetup& s) { from_json(j, s); };
  config.idle = [] { return status().state == QLatin1String("idle"); };
  config.saveSetup = &saveSetup;
  config.openSetup = [](const std::string& key) { openSetup(key); };
  return meet::newMeetingInput(config, linkText, error);
}

QWidget* inputPage(InputPageRegistry::NewInputs& accept) {
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  auto* title = new QLabel(QStringLiteral("Microsoft Teams"));
  title->setStyleSheet(QStringLiteral("font-size:30px;font-weight:800;color:%1;").arg(teamsBlue()));
  layout->addWidget(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(new QLabel(QStringLiteral("Meeting Link")));
  auto* field = new QLineEdit(QString::fromStdString(setupOf(std::string()).link));
  field->setPlaceholderText(exampleLinks());
  row->addWidget(field, 1);
  auto* paste = new QPushButton(QStringLiteral("Paste Link"));
  row->addWidget(paste);
  layout->addLayout(row);
  QObject::connect(paste, &QPushButton::clicked, field, [field] {
    const QString found = linkFromText(QGuiApplication::clipboard()->text());
    if (!found.isEmpty()) field->setText(found);
  });
  auto* banner = new QLabel(QStringLiteral(
      "Paste the link of a Microsoft Teams meeting and click OK: Brivane joins as a guest, no login and nothing to "
      "install. Somebody in the meeting lets it in from the lobby."));
  banner->setWordWrap(true);
  banner->setStyleSheet(
      QStringLiteral("background:%1;color:#fff;padding:7px 10px;font-size:12px;").arg(teamsBlue()));
  layout->addWidget(banner);
  layout->addWidget(meet::hintLabel(QStringLiteral(
      "Each Teams input shows one participant's camera or screen share. Add more Teams inputs for more "
      "participants (or right-click a participant in the Teams Manager): they all join the same meeting. Every "
      "input carries the meeting's audio. Brivane is a participant too and sends a return feed: an output as its "
      "camera and an audio bus, with an automatic mix-minus, as its microphone.")));
  layout->addStretch(1);
  QPointer<QLineEdit> weak(field);
  accept = [weak](QString& error) { return acceptInput(error, weak ? weak->text() : QString()); };
  return page;
}

}  // namespace brv::teams
