/*
 * Checks the typed link, merges it into a setup copied from an existing input, and returns one
 * input that carries the result. The follow-up, a save with join or the setup dialog, is put on a
 * timer and runs after this function has returned. The timers copy the callbacks they need, so the
 * configuration need not outlive the call.
 */
#include "meetings/kit/ui/new_meeting_input.h"

#include <QCoreApplication>
#include <QTimer>

#include "meetings/kit/meeting_inputs.h"

namespace brv::meet {

std::vector<NewInput> newMeetingInput(const NewMeetingInputConfig& config, const QString& linkText,
                                      QString& error) {
  nlohmann::json params = nlohmann::json::object();
  const std::vector<std::string> keys = inputKeysOf(config.type);
  if (!keys.empty())
    if (const nlohmann::json first = paramsOf(keys.front()); first.contains("meeting"))
      params["meeting"] = first["meeting"];
  QString link;
  const QString text = linkText.trimmed();
  if (!text.isEmpty()) {
    link = config.findLink(text);
    // Only text that is not blank can be refused, and this happens before any timer is started.
    if (link.isEmpty()) {
      error = config.notALink;
      return {};
    }
  }
  MeetingSetup setup;
  // With no earlier setup to read, the default one is used.
  if (params.contains("meeting")) config.readSetup(params["meeting"], setup);
  bool changed = false;
  // Typing the link that is already stored is no change, so it is joined only if the client is
  // idle.
  if (!link.isEmpty() && link.toStdString() != setup.link) {
    setup.link = link.toStdString();
    changed = true;
  }
  params["meeting"] = setup;
  // Both run after the dialog added the input: the join stores the setup
  // on it too, and the Setup dialog finds it among the client's inputs.
  QObject* app = QCoreApplication::instance();
  if (!setup.link.empty()) {
    if (changed || config.idle())
      QTimer::singleShot(300, app, [setup, save = config.saveSetup] { save(setup, true); });
  } else {
    QTimer::singleShot(
        400, app, [type = config.type, open = config.openSetup, anyway = config.setupWithoutInput] {
          // The keys are read when the timer fires, not when it is set, so the list can include
          // the input just added.
          const std::vector<std::string> now = inputKeysOf(type);
          if (!now.empty())
            open(now.back());
          else if (anyway)
            open(std::string());
        });
  }
  NewInput input;
  input.type = config.type;
  input.title = config.title;
  input.source.params = params;
  return {input};
}

}  // namespace brv::meet
