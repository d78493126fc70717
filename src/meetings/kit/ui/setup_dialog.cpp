/*
 * Builds the setup form from a stored setup and turns it back into one when a footer button is
 * pressed. The button handlers share one small struct of widget pointers. Connect and Save For
 * Later run the same steps: read the form, ask the configuration whether it refuses the result,
 * then save and close. They differ only in the join flag passed to the save. A refusal is shown in
 * the form's message line and leaves the dialog open with everything the user typed.
 */
#include "meetings/kit/ui/setup_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "meetings/kit/ui/form_parts.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::meet {
namespace {

// The widgets belong to the dialog; this struct only points at them and must not be used once the
// dialog is gone.
struct SetupForm {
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

QComboBox* setupChoices(const std::vector<std::string>& items, const std::string& current,
                        bool ignoreCase) {
  auto* c = new QComboBox;
  for (const std::string& i : items) c->addItem(QString::fromStdString(i));
  // MatchFixedString ignores case, so a stored "none" finds an item "None". The item's spelling is
  // then what the form shows and saves.
  const Qt::MatchFlags match =
      ignoreCase ? Qt::MatchFixedString : Qt::MatchExactly | Qt::MatchCaseSensitive;
  // A stored choice the list does not know is added and shown, so OK
  // keeps it.
  if (const int at = c->findText(QString::fromStdString(current), match); at >= 0)
    c->setCurrentIndex(at);
  else
    selectStoredValue(c, QString::fromStdString(current));
  return c;
}

MeetingSetup readSetupForm(const SetupForm& f, const SetupDialogConfig& config) {
  MeetingSetup s;
  // What is saved is the link found in the text, not the text itself; when none is found the link
  // is empty and the refusal check gets to judge that.
  s.link = config.findLink(f.link->text()).toStdString();
  const QString name = f.name->text().trimmed();
  // A name that is empty or only spaces is replaced here, so the saved setup always has one.
  s.name = name.isEmpty() ? std::string("Brivane") : name.toStdString();
  s.resolution = f.resolution->currentText().toStdString();
  s.videoSource = f.video->currentText().toStdString();
  s.audioSource = f.audio->currentText().toStdString();
  s.kbps = f.kbps->value();
  s.direct = f.direct->isChecked();
  s.blackCards = f.black->isChecked();
  return s;
}

}  // namespace

// The window is returned without being shown. Its handlers hold copies of the configuration, so
// the caller's own may go out of scope.
Window* buildSetupDialog(const MeetingSetup& setup, const SetupDialogConfig& config) {
  auto* w = new Window(config.windowTitle, 620, 0, MainWindow::instance(), true);
  auto* panel = new QWidget;
  panel->setProperty("light", true);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new QLabel(config.brand);
  title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;color:%2;")
                           .arg(config.brandPixels)
                           .arg(config.colour));
  header->addWidget(title);
  header->addWidget(hintLabel(config.intro), 1, Qt::AlignBottom);
  layout->addLayout(header);

  // Shared because the handlers run long after this function has returned. Each handler's copy
  // keeps the struct alive, and it is freed when the dialog's connections go; it holds plain
  // pointers, so it does not keep the dialog alive in turn.
  auto f = std::make_shared<SetupForm>();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Column 2 takes the spare width. The link and name fields span columns 1 and 2 and grow with
  // the dialog, while the combo boxes stay in column 1 with their info marks beside them.
  grid->setColumnStretch(2, 1);
  f->link = new QLineEdit(QString::fromStdString(setup.link));
  f->link->setPlaceholderText(config.linkPlaceholder);
  if (!config.linkObjectName.isEmpty()) f->link->setObjectName(config.linkObjectName);
  // Both kinds are handled as a plain push button from here on, so the click handler below is the
  // same for either.
  QPushButton* paste = config.buttonPaste ? new Btn(QStringLiteral("Paste Link"))
                                          : new QPushButton(QStringLiteral("Paste Link"));
  grid->addWidget(new QLabel(QStringLiteral("Meeting Link")), 0, 0);
  grid->addWidget(f->link, 0, 1, 1, 2);
  grid->addWidget(paste, 0, 3);
  f->name = new QLineEdit(QString::fromStdString(setup.name));
  grid->addWidget(new QLabel(QStringLiteral("Your Name")), 1, 0);
  grid->addWidget(f->name, 1, 1, 1, 2);
  f->resolution = setupChoices(resolutions(), setup.resolution, config.choicesIgnoreCase);
  grid->addWidget(new QLabel(QStringLiteral("Participant Resolution")), 2, 0);
  grid->addWidget(f->resolution, 2, 1);
  grid->addWidget(
      infoMark(
          QStringLiteral("The picture size Brivane asks from %1 for new inputs. %1 sends what the "
                         "participant's camera and connection give, up to this size.")
              .arg(config.client),
          config.colour),
      2, 2, Qt::AlignLeft);
  auto* feed = new QLabel(QStringLiteral("Return Feed (to participants)"));
  feed->setStyleSheet(QStringLiteral("font-weight:600;"));
  grid->addWidget(feed, 3, 0, 1, 3);
  f->video = setupChoices(returnVideos(), setup.videoSource, config.choicesIgnoreCase);
  grid->addWidget(new QLabel(QStringLiteral("Video Source")), 4, 0);
  grid->addWidget(f->video, 4, 1);
  grid->addWidget(
      infoMark(
          QStringLiteral(
              "Brivane's camera in the meeting: an output of the production. None = camera off."),
          config.colour),
      4, 2, Qt::AlignLeft);
  f->kbps = new QSpinBox;
  // The range has to come before the value: a new spin box ends at 99 and would cut a stored 1500
  // down to that. A stored value outside the range is clamped, so 5000 shows as 4000 and is saved
  // as 4000.
  f->kbps->setRange(200, 4000);
  f->kbps->setSingleStep(100);
  f->kbps->setSuffix(QStringLiteral(" kbps"));
  f->kbps->setValue(setup.kbps);
  grid->addWidget(new QLabel(QStringLiteral("Video Bitrate")), 5, 0);
  grid->addWidget(f->kbps, 5, 1);
  f->audio = setupChoices(returnAudios(), setup.audioSource, config.choicesIgnoreCase);
  grid->addWidget(new QLabel(QStringLiteral("Audio Source")), 6, 0);
  grid->addWidget(f->audio, 6, 1);
  grid->addWidget(
      infoMark(QStringLiteral("Brivane's microphone in the meeting: an audio bus with an automatic "
                              "mix-minus \u2014 the participants never hear themselves. None = "
                              "microphone off."),
               config.colour),
      6, 2, Qt::AlignLeft);
  f->direct = new QCheckBox(QStringLiteral("Media past a VPN (straight from the network adapter)"));
  f->direct->setChecked(setup.direct);
  grid->addWidget(f->direct, 7, 1, 1, 3);
  f->black =
      new QCheckBox(QStringLiteral("Black screen when there is no picture (no \u201cNot "
                                   "connected\u201d, \u201cCamera off\u201d cards)"));
  f->black->setChecked(setup.blackCards);
  grid->addWidget(f->black, 8, 1, 1, 3);
  layout->addLayout(grid);

  layout->addWidget(hintLabel(config.vpnNote));
  f->message = new QLabel;
  if (!config.messageObjectName.isEmpty()) f->message->setObjectName(config.messageObjectName);
  // Wrapping lets a long refusal grow downwards instead of widening the dialog.
  f->message->setWordWrap(true);
  f->message->setStyleSheet(QStringLiteral("color:#B3261E;"));
  layout->addWidget(f->message);
  w->bodyLayout->addWidget(panel);

  Btn* connect = w->addFooterButton(QStringLiteral("Connect"), true);
  Btn* later = w->addFooterButton(QStringLiteral("Save For Later"));
  Btn* cancel = w->addFooterButton(QStringLiteral("Cancel"));
  // Goes through the scrolling helper, since on a low screen the message line at the form's end
  // may be out of view.
  const auto say = [f](const QString& text) { showFormMessage(f->message, text); };
  QObject::connect(paste, &QPushButton::clicked, w, [f, config, say] {
    // The clipboard may hold a whole invitation; only the link found in it goes into the field.
    // When there is none, the field keeps what it had.
    const QString found = config.findLink(QGuiApplication::clipboard()->text());
    if (found.isEmpty()) {
      say(config.noLinkOnClipboard);
      return;
    }
    f->link->setText(found);
    // A refusal shown earlier no longer applies to the new link.
    f->message->clear();
  });
  // The dialog is the context of the connections below, so these handlers are disconnected when it
  // is destroyed and cannot reach its widgets afterwards.
  auto store = [w, f, config, say](bool join) {
    const MeetingSetup s = readSetupForm(*f, config);
    // An empty string means the setup is accepted; any other text is the reason to show.
    if (const QString refusal = config.refusal(s); !refusal.isEmpty()) {
      say(refusal);
      return;
    }
    // The setup was read into its own copy above, so the save does not depend on the widgets, and
    // the dialog closes only after the save has returned.
    config.save(s, join);
    w->close();
  };
  QObject::connect(connect, &QPushButton::clicked, w, [store] { store(true); });
  QObject::connect(later, &QPushButton::clicked, w, [store] { store(false); });
  // Closes without reading the form, so nothing typed is saved.
  QObject::connect(cancel, &QPushButton::clicked, w, &QWidget::close);
  return w;
}

}  // namespace brv::meet
