#include "ui/kit/preset_actions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/paths.h"
#include "app/presets.h"
#include "app/show_replace_words.h"
#include "app/store.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

bool g_quitConfirmed = false;
// Set for good by quitWithoutPrompt.
bool g_quitForGood = false;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// The file a save proposes in Documents. A new account may have no
// Documents folder yet: it is made, so the dialog opens there rather than
// in the working directory.
QString documentsFile(const QString& name) {
  const QString documents = Paths::documents();
  if (!QFileInfo(documents).isDir() && !QDir().mkpath(documents))
    qWarning("Unable to make the folder %s", qPrintable(documents));
  return documents + "/" + name;
}

bool anyOutputRunning() {
  const OutputStatus& s = Store::get().production.outputStatus;
  bool streaming = false;
  for (bool on : s.streaming) streaming = streaming || on;
  return s.recording || s.external || s.ziredAvazoz || streaming;
}

// A "Brivane" window with one label and Yes/No; true when accepted.
bool askInWindow(const QString& text, int width) {
  Window window("Brivane", width, 0, shellWindow(), false);
  window.bodyLayout->addWidget(new QLabel(text));
  QObject::connect(window.addFooterButton("Yes", true), &QPushButton::clicked, &window,
                   &QDialog::accept);
  QObject::connect(window.addFooterButton("No"), &QPushButton::clicked, &window, &QDialog::reject);
  return runModal(window) == QDialog::Accepted;
}

// Before the operator's New, Open or Last Preset puts another show in place
// of the one on air (`whose` names it): the save question when the show
// has unsaved changes, saying what the replacement stops; else, when it
// stops or changes anything on air, a question naming that. A file's show
// is not read before the question (`incoming` null), so the words hold for
// any file; New's blank show is known. `action` names the action ("Open a
// preset"): the save question says what it stops, the other asks whether
// to go on with it. What the show on air does meanwhile (a remote caller
// stops the recording, the rundown moves on) asks again in the words that
// then hold.
bool askReplacing(const QString& action, const QString& whose,
                  const ProductionState* incoming = nullptr) {
  const auto words = [incoming, &whose] {
    ShowReplaceWords now = showReplaceWords(incoming, whose);
    now.preview.clear();
    return now;
  };
  const auto yesNo = [](const QString& question) { return askYesNo(question, "Brivane"); };
  const QString lead = action + " in place of the show on air?";
  if (!Store::get().production.unsaved) return askWhileTheWordsHold(lead, words, yesNo);
  const ShowReplaceWords stops = words();
  if (!askSaveChanges(stops.empty() ? QString()
                                    : action + " in place of the show on air:\n" + stops.text()))
    return false;
  return askWhileTheWordsHold(lead, words, yesNo, &stops.onAir);
}

}  // namespace

const std::vector<PresetFormat>& presetFormats() {
  static const std::vector<PresetFormat> rows = {
      {"HD 1080p 29.97", "1920x1080", "NTSC 29.97p"},
      {"HD 1080p 25", "1920x1080", "PAL 25p"},
      {"HD 1080p 50", "1920x1080", "PAL 50p"},
      {"HD 1080p 59.94", "1920x1080", "NTSC 59.94p"},
      {"HD 1080p 30", "1920x1080", "NTSC 30p"},
      {"HD 1080p 60", "1920x1080", "NTSC 60p"},
      {"HD 1080i 50", "1920x1080", "PAL 50i"},
      {"HD 1080i 59.94", "1920x1080", "NTSC 59.94i"},
      {"HD 720p 50", "1280x720", "PAL 50p"},
      {"HD 720p 59.94", "1280x720", "NTSC 59.94p"},
      {"4K 2160p 25", "3840x2160", "PAL 25p"},
      {"4K 2160p 29.97", "3840x2160", "NTSC 29.97p"},
      {"4K 2160p 50", "3840x2160", "PAL 50p"},
      {"4K 2160p 59.94", "3840x2160", "NTSC 59.94p"},
      {"Vertical HD 25 (1080x1920 portion)", "3412x1920", "PAL 25p"},
      {"Vertical HD 29.97 (1080x1920 portion)", "3412x1920", "NTSC 29.97p"},
      {"Vertical HD 50 (1080x1920 portion)", "3412x1920", "PAL 50p"},
      {"Vertical HD 59.94 (1080x1920 portion)", "3412x1920", "NTSC 59.94p"},
  };
  return rows;
}

bool askSaveChanges(const QString& replacing) {
  Store& store = Store::get();
  if (!store.production.unsaved) return true;
  Window window("Brivane", 420, 0, shellWindow(), false);
  QString text =
      "Do you wish to save changes to the current preset?\n" + fromStd(store.production.presetName);
  if (!replacing.isEmpty()) text += "\n\n" + replacing;
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  window.bodyLayout->addWidget(label);
  enum { Save = 10, Discard = 11 };
  Btn* save = window.addFooterButton("Save", true);
  save->setStyleSheet("background:#006400;border-color:#189618;color:#fff;");
  Btn* discard = window.addFooterButton("Discard changes");
  discard->setStyleSheet("background:#8B0000;border-color:#D01818;color:#fff;");
  Btn* cancel = window.addFooterButton("Cancel");
  QObject::connect(save, &QPushButton::clicked, &window, [&window] { window.done(Save); });
  QObject::connect(discard, &QPushButton::clicked, &window, [&window] { window.done(Discard); });
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  const int answer = runModal(window);
  if (answer == Discard) return true;
  if (answer != Save) return false;
  presetSave(false);
  return !Store::get().production.unsaved;
}

void presetNew() {
  {
    // The blank show New puts in place, as it will be: the question names
    // what it holds (no play list entries, no rundown) instead of hedging.
    const ProductionState blank = Presets::blankProduction();
    if (!askReplacing("Start a new preset", "the new preset's", &blank)) return;
  }
  Store& store = Store::get();
  Window window("New Preset", 420, 0, shellWindow(), false);
  window.bodyLayout->addWidget(
      new QLabel("Creates a new blank Preset and optionally changes the output video format."));
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  line->addWidget(new QLabel("Format"));
  auto* combo = new QComboBox;
  combo->addItem(QString("Keep the current format (%1 %2)")
                     .arg(fromStd(store.settings.display.outputSize),
                          fromStd(store.settings.display.frameRate)),
                 -1);
  const auto& rows = presetFormats();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) combo->addItem(rows[i].label, i);
  line->addWidget(combo, 1);
  window.bodyLayout->addLayout(line);
  QObject::connect(window.addFooterButton("OK", true), &QPushButton::clicked, &window,
                   &QDialog::accept);
  QObject::connect(window.addFooterButton("Cancel"), &QPushButton::clicked, &window,
                   &QDialog::reject);
  if (runModal(window) != QDialog::Accepted) return;
  const int row = combo->currentData().toInt();
  if (row >= 0) {
    const PresetFormat& format = rows[row];
    store.updateSettings([&](AppSettings& s) {
      s.display.outputSize = format.outputSize;
      s.display.frameRate = format.frameRate;
    });
  }
  Presets::get().newPreset();
  if (row >= 0 && QString(rows[row].outputSize) == "3412x1920")
    store.update([](ProductionState& p) { p.ui.safeArea = "Vertical 9:16"; }, false);
}

void presetOpenFile(const QString& path) {
  try {
    Presets::get().open(path, false);
  } catch (const std::exception& e) {
    showError(QString("Unable to open preset: %1").arg(QString::fromUtf8(e.what())));
  }
}

void presetOpenAsk(const QString& path) {
  // The Last Preset holds the unsaved work while the question is open.
  if (Store::get().production.unsaved) Presets::get().flushLast();
  if (askReplacing("Open " + QFileInfo(path).fileName(), "the preset's")) presetOpenFile(path);
}

void presetOpen(const QString& filter) {
  if (!askReplacing("Open a preset", "the preset's")) return;
  QString patterns = "*.brvp *.brvpz";
  QString filters = "Brivane Preset (*.brvp *.brvpz)";
  for (const Presets::Format& f : Presets::formats()) {
    patterns += " *." + f.ext;
    filters += ";;" + f.filter;
  }
  const QString dialogFilter = !filter.isEmpty()
                                   ? filter + ";;All files (*)"
                                   : "Presets (" + patterns + ");;" + filters + ";;All files (*)";
  const QString path = chooseOpenFile(shellWindow(), "Open", Paths::documents(), dialogFilter);
  if (!path.isEmpty()) presetOpenFile(path);
}

void presetSave(bool saveAs) {
  Store& store = Store::get();
  QString path;
  if (!saveAs && store.production.presetPath && !store.production.presetPath->empty()) {
    path = fromStd(*store.production.presetPath);
  } else {
    const QString own = "Brivane Preset (*.brvp)";
    QString filters = own;
    for (const Presets::Format& f : Presets::formats()) filters += ";;" + f.filter;
    QString selected = own;
    QString ext = "brvp";
    if (store.production.presetPath) {
      if (auto format = Presets::formatFor(fromStd(*store.production.presetPath))) {
        selected = format->filter;
        ext = format->ext;
      }
    }
    path = chooseSaveFile(shellWindow(), "Save As",
                          documentsFile(fromStd(store.production.presetName) + "." + ext), filters,
                          &selected);
    if (path.isEmpty()) return;
    std::optional<Presets::Format> picked;
    for (const Presets::Format& f : Presets::formats())
      if (f.filter == selected) picked = f;
    if (picked && !Presets::formatFor(path)) {
      if (path.endsWith(".brvp", Qt::CaseInsensitive)) path.chop(5);
      path += "." + picked->ext;
    } else if (!picked && QFileInfo(path).suffix().isEmpty()) {
      // Qt's own dialog does not add the extension of the picked filter.
      path += ".brvp";
    }
  }
  try {
    Presets::get().save(path);
    showToast("Preset saved", 2500);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
}

void presetSaveBundle() {
  const QString path =
      chooseSaveFile(shellWindow(), "Save As Bundle",
                     documentsFile(fromStd(Store::get().production.presetName) + ".brvpz"),
                     "Brivane Preset Bundle (*.brvpz)");
  if (path.isEmpty()) return;
  try {
    Presets::get().saveBundle(path);
    showToast("Bundle saved", 2500);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
}

void presetLast() {
  const QString last = Presets::get().lastPresetPath();
  if (!Presets::get().lastPresetExists()) {
    showToast("No last preset yet", 2500);
    return;
  }
  // The Last Preset replaces the show on air; its unsaved changes are in the
  // Last Preset itself, so no save question comes.
  if (!askWhileTheWordsHold(
          "Open the Last Preset in place of the show on air?",
          [] {
            ShowReplaceWords now = showReplaceWords(nullptr, "the Last Preset's");
            now.preview.clear();
            return now;
          },
          [](const QString& question) { return askYesNo(question, "Brivane"); }))
    return;
  try {
    Presets::get().open(last, true);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  }
}

namespace {

// The quit question while outputs run. Its words follow what runs while it
// is open: a controller that stops the recording and the streams meanwhile
// leaves a question that says so, not one about outputs that are off.
bool askQuitWhileRunning() {
  const auto words = [] {
    return anyOutputRunning()
               ? QStringLiteral("Recording / streaming is in progress. Quit Brivane?")
               : QStringLiteral("Nothing is recorded or streamed any more. Quit Brivane?");
  };
  const QPointer<QMessageBox> box = new QMessageBox(
      QMessageBox::Question, "Brivane", words(), QMessageBox::Yes | QMessageBox::No, shellWindow());
  QObject::connect(&Store::get(), &Store::changed, box, [box, words] {
    if (box->text() != words()) box->setText(words());
  });
  const int result = runModal(*box);
  if (!box) return false;
  const bool yes = box->clickedButton()
                       ? box->standardButton(box->clickedButton()) == QMessageBox::Yes
                       : result == QMessageBox::Yes;
  delete box.data();
  return yes;
}

}  // namespace

bool confirmQuit() {
  if (g_quitConfirmed || g_quitForGood) return true;
  Store& store = Store::get();
  const bool running = anyOutputRunning();
  if (running) {
    if (!askQuitWhileRunning()) return false;
    if (store.production.unsaved && !askSaveChanges()) return false;
  } else if (store.production.unsaved) {
    if (!askSaveChanges()) return false;
  } else if (store.settings.options.confirmExit) {
    if (!askInWindow("Are you sure you wish to close Brivane?", 360)) return false;
  }
  // An output a controller started while a question without its words was
  // open is asked about before quitting stops it.
  if (!running && anyOutputRunning() && !askQuitWhileRunning()) return false;
  Presets::get().flushLast();
  g_quitConfirmed = true;
  QTimer::singleShot(0, qApp, [] { g_quitConfirmed = false; });
  return true;
}

void quitWithoutPrompt() {
  Presets::get().flushLast();
  g_quitForGood = true;
  QCoreApplication::quit();
}

}  // namespace brv
