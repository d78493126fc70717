/*
 * Builds a window that turns one source file into one output by a job on a worker thread. Browsing
 * for a source, or changing the task with a source entered, proposes an output name through
 * outputPathFor. Convert checks the fields, probes the source and hands copies of the inputs to
 * the JobRunner, whose callbacks move the bar and write the result line. The task number selects
 * texts, file extension and job alike. refresh derives labels and enabled states from the widgets
 * and runner->running(), so it has to run again after either changes.
 */
#include "ui/tools/video_tools.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "app/safe_path.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/tools/job_runner.h"
#include "ui/tools/media/media_jobs.h"
#include "ui/tools/tool_windows.h"

namespace brv {

namespace {

struct Task {
  const char* label;
  const char* description;
  const char* filter;
  const char* suffix;
};

// The position in this array is the task number: 0 indexes, 1 writes images, 2 repairs. The combo
// box is filled in this order and the code below compares against these numbers, so reordering
// entries means changing those tests too.
const Task kTasks[] = {
    {"Index MOV and MP4 Recordings", "Index MOV and MP4 Source File in a format suitable for editing.",
     "MOV / MP4 (*.mov *.mp4 *.m4v)", " - Indexed"},
    {"Create Image Sequence",
     "Create a PNG Image Sequence from the Source File. A numbered image is created for every frame.",
     "Video Files (*.mp4 *.mov *.avi *.mkv *.mxf *.ts *.webm *.m4v *.mpg *.wmv)", ""},
    {"Repair Brivane AVI",
     "Repair a Brivane AVI recording that was not closed correctly (for example after a power "
     "failure).",
     "AVI (*.avi)", " - Repaired"},
};

const char* const kGreen = "QPushButton{background:#0B7A0B;color:#fff;border:1px solid #1D9A1D;}";

QPointer<Window>& videoToolsSlot() {
  static QPointer<Window> window;
  return window;
}

}  // namespace

namespace videotools {

// `task` has to be 0, 1 or 2, as it indexes kTasks unchecked. Just the last suffix of the source
// is cut and, for task 0, anything but "mov" becomes "mp4": "/rec/cam.1.m4v" gives "/rec/cam.1 -
// Indexed.mp4".
QString outputPathFor(const QString& source, int task) {
  const QFileInfo file(source);
  QString ext = "avi";
  if (task == 0) ext = file.suffix().compare("mov", Qt::CaseInsensitive) == 0 ? "mov" : "mp4";
  if (task == 1) ext = "png";
  return file.path() + "/" + file.completeBaseName() + kTasks[task].suffix + "." + ext;
}

}  // namespace videotools

void openVideoTools() {
  Window* w = raiseOrCreate(videoToolsSlot(), [] {
    return new Window("Brivane Video Tools", 620, 0, MainWindow::instance(), true);
  });
  if (!w) return;

  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(0, 90);
  auto* task = new QComboBox;
  task->setObjectName("task");
  for (const Task& t : kTasks) task->addItem(t.label);
  auto* description = new QLabel(kTasks[0].description);
  description->setWordWrap(true);
  description->setStyleSheet("color:#AEB4BA;");
  description->setMinimumHeight(30);
  auto* source = new QLineEdit;
  source->setObjectName("sourceField");
  auto* output = new QLineEdit;
  output->setObjectName("outputField");
  auto* browseSource = new QPushButton("Browse");
  auto* browseOutput = new QPushButton("Browse");
  auto* note = new QLabel;
  note->setStyleSheet("color:#AEB4BA;");
  grid->addWidget(new QLabel("Task"), 0, 0);
  grid->addWidget(task, 0, 1, 1, 2);
  grid->addWidget(description, 1, 1, 1, 2);
  grid->addWidget(new QLabel("Source File"), 2, 0);
  grid->addWidget(source, 2, 1);
  grid->addWidget(browseSource, 2, 2);
  grid->addWidget(new QLabel("Output File"), 3, 0);
  grid->addWidget(output, 3, 1);
  grid->addWidget(browseOutput, 3, 2);
  grid->addWidget(note, 4, 1, 1, 2);
  w->bodyLayout->addLayout(grid);
  auto* bar = new QProgressBar;
  // Progress values are multiplied by 1000 for the bar, so 0.25 sets it to 250.
  bar->setRange(0, 1000);
  bar->hide();
  w->bodyLayout->addWidget(bar);
  auto* status = new QLabel;
  status->setObjectName("status");
  status->setStyleSheet("color:#AEB4BA;");
  status->setWordWrap(true);
  w->bodyLayout->addWidget(status);
  QPushButton* folder = w->addFooterButton("Show in Folder", false, true);
  folder->hide();
  QPushButton* convert = w->addFooterButton("Convert");
  QPushButton* close = w->addFooterButton("Close", true);
  // As a child of the window the runner lives as long as the widgets its callbacks use.
  auto* runner = new JobRunner;
  runner->setParent(w);

  auto refresh = [=] {
    const int t = task->currentIndex();
    description->setText(kTasks[t].description);
    note->setVisible(t == 1);
    QString example = "name_00001.png";
    // Shows the name of the first image for the present output: "/rec/show.png" gives
    // "show_00001.png". The fixed example above stands in while the field is empty.
    if (!output->text().isEmpty())
      example = QFileInfo(media::imagePatternFor(output->text())).fileName().replace("%05d", "00001");
    note->setText(QString::fromUtf8("Images are numbered: ") + example + QString::fromUtf8(", …"));
    // One button serves as Convert and Cancel, and its click handler asks running() in the same
    // way. The input widgets are locked during a job, so the fields keep naming the files being
    // worked on, which Show in Folder relies on afterwards.
    const bool busy = runner->running();
    convert->setText(busy ? "Cancel" : "Convert");
    convert->setStyleSheet(busy ? QString() : QString(kGreen));
    for (QWidget* widget : std::initializer_list<QWidget*>{task, source, browseSource, output, browseOutput})
      widget->setEnabled(!busy);
  };

  QObject::connect(task, &QComboBox::currentIndexChanged, w, [=](int t) {
    // A change of task replaces the output name, including one typed by hand, because the
    // extension and suffix depend on the task. Without a source there is nothing to derive it from
    // and the field is left alone.
    if (!source->text().isEmpty()) output->setText(videotools::outputPathFor(source->text(), t));
    status->clear();
    bar->hide();
    folder->hide();
    refresh();
  });
  QObject::connect(browseSource, &QPushButton::clicked, w, [=] {
    const QString path = chooseOpenFile(w, "Source File", QString(),
                                        QString(kTasks[task->currentIndex()].filter) +
                                            ";;All Files (*)");
    if (path.isEmpty()) return;
    source->setText(path);
    output->setText(videotools::outputPathFor(path, task->currentIndex()));
    status->clear();
    folder->hide();
    refresh();
  });
  QObject::connect(browseOutput, &QPushButton::clicked, w, [=] {
    const QString path = chooseSaveFile(w, "Output File", output->text(), QString());
    if (path.isEmpty()) return;
    output->setText(path);
    refresh();
  });
  QObject::connect(output, &QLineEdit::textChanged, w, refresh);
  QObject::connect(folder, &QPushButton::clicked, w, [=] { showInFolder(output->text()); });
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
  QObject::connect(convert, &QPushButton::clicked, w, [=] {
    if (runner->running()) {
      runner->cancel();
      return;
    }
    const QString in = source->text().trimmed();
    const QString out = output->text().trimmed();
    if (in.isEmpty() || out.isEmpty()) {
      showError("Please select a Source File and an Output File.", "Brivane");
      return;
    }
    // Comparing canonical paths catches one file reached by two spellings or through a symbolic
    // link. An output that does not exist yet has an empty canonical path, which differs from that
    // of an existing source.
    if (in == out || QFileInfo(in).canonicalFilePath() == QFileInfo(out).canonicalFilePath()) {
      showError("The Output File must be different from the Source File.", "Brivane");
      return;
    }
    // The label is switched to rich text for the red colour, so the message is escaped: a file
    // name containing "<" would otherwise be read as markup. The other status texts switch back to
    // plain text for the same reason.
    auto failed = [=](const QString& message) {
      status->setTextFormat(Qt::RichText);
      status->setText("<span style='color:#FF6B6B'>" + message.toHtmlEscaped() + "</span>");
    };
    // A FIFO or a device would block the worker on open; a control
    // character would make the checked name differ from the opened one.
    const PathCheck readable = checkPathForReading(in, PathCaller::Local);
    if (!readable.ok() || !isCleanPathText(out)) {
      failed("Failed: " + (readable.ok() ? QString("Unusable output name") : readable.refusal));
      return;
    }
    // The probe result is used here for the status line; an empty summary leaves just
    // "Converting…".
    const media::ProbeInfo info = media::probe(in);
    status->setTextFormat(Qt::PlainText);
    status->setText(QString::fromUtf8("Converting%1…")
                        .arg(info.summary.isEmpty() ? QString() : " (" + info.summary + ")"));
    bar->setValue(0);
    bar->show();
    folder->hide();
    const QString pattern = media::imagePatternFor(output->text());
    // The task number, paths and pattern are captured by value because the job runs on the worker
    // thread, where widgets must not be read.
    const int t = task->currentIndex();
    runner->run(
        [in, out, pattern, t](const std::atomic<bool>& cancel, const JobRunner::ProgressFn& p,
                              QString* error) {
          // Tasks 0 and 2 share the remux and differ in its repair flag, which is true for task 2.
          if (t == 1) return media::imageSequence(in, pattern, cancel, p, error);
          return media::remux(in, out, t == 2, cancel, p, error);
        },
        [bar](double v) { bar->setValue(int(v * 1000)); },
        [=](bool ok, const QString& error) {
          if (ok) {
            // Fills the bar whatever the last reported progress was; after a failure it stays
            // where it stopped.
            bar->setValue(1000);
            status->setTextFormat(Qt::PlainText);
            status->setText("Completed: " + (t == 1 ? pattern : out));
            folder->show();
          } else {
            // The job's text is compared literally: "Cancelled" is shown as it is, while other
            // errors get "Failed: " in front.
            failed(error == "Cancelled" ? error : "Failed: " + error);
          }
          refresh();
        });
    // Runs after runner->run() so that running() is already asked about the new job and the button
    // can turn into Cancel.
    refresh();
  });
  refresh();
  w->show();
}

}  // namespace brv
