// The What's New window: the release notes of every version, refreshed
// when a check saves newer notes.
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/paths.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "updater/update/release_notes.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"
#include "updater/update/ui/updater_windows.h"
#include "updater/updater.h"

namespace brv::updater {

namespace {

// Picks between the notes saved in the data folder and those built into the program, then renders
// both parts. It runs when the window opens and again through refreshWhatsNew.
void fill(QLabel* header, QTextBrowser* notes) {
  const nlohmann::json doc = chooseNotes(readNotesFile(Paths::dataDir() + "/changelog.json"),
                                         readNotesFile(":/changelog.json"));
  header->setText(whatsNewHeader(appVersion(), availableVersion()));
  // setHtml() replaces the document and loses the reading position, so the position is saved and
  // put back. A refresh while the user reads then does not jump to the top.
  const int scroll = notes->verticalScrollBar()->value();
  notes->setHtml(whatsNewHtml(doc, appVersion(), notesLanguage()));
  notes->verticalScrollBar()->setValue(scroll);
}

}  // namespace

void showChangelog() {
  UpdaterState& s = state();
  QPointer<QWidget>& open = windows().whatsNewWindow;
  if (open) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* window = new Window("What's New in Brivane", 640, 600, MainWindow::instance(), true);
  window->setAttribute(Qt::WA_DeleteOnClose);
  open = window;
  auto* header = new QLabel(window);
  header->setWordWrap(true);
  auto* notes = new QTextBrowser(window);
  notes->setObjectName("whatsNewNotes");
  notes->setOpenExternalLinks(true);
  window->bodyLayout->addWidget(header);
  window->bodyLayout->addWidget(notes, 1);
  fill(header, notes);
  // The callback lives in the process-wide state and does not own the widgets. The guarded
  // pointers make a late call do nothing once either widget is gone.
  QPointer<QLabel> h(header);
  QPointer<QTextBrowser> n(notes);
  s.refreshWhatsNew = [h, n] {
    if (h && n) fill(h, n);
  };
  // Empties the slot when the window goes, restoring the rule that it is set only while a window
  // is open.
  QObject::connect(window, &QObject::destroyed, [] { state().refreshWhatsNew = nullptr; });
  Btn* checkButton = window->addFooterButton("Check for Updates", false, true);
  QObject::connect(checkButton, &QPushButton::clicked, [] { check(true); });
  Btn* close = window->addFooterButton("Close", true);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  window->show();
  // A silent check follows once the window is visible and the refresh slot is set, so newer notes
  // can replace the ones already shown.
  check(false);
}

}  // namespace brv::updater
