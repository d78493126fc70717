/*
 * Builds the audio engine's status window and fills it from the engine's statistics. One closure
 * reads the stats and settings, sets the labels and replaces the table's lines; it runs once at
 * opening and then on a timer owned by the window. engineInfoLines() only formats what it is
 * given.
 */
#include "ui/mixer/engine_info.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// A negative width pads on the right, a positive one on the left: "Mixer" gets 9 spaces after it,
// "4800" gets 8 before it. Longer texts are not cut, and the columns line up only in a fixed-width
// font.
QString line(const QString& name, const QString& middle, const QString& last) {
  return QString("%1 %2 %3").arg(name, -14).arg(middle, 12).arg(last);
}

}  // namespace

QStringList engineInfoLines(const AudioEngine::Stats& stats, bool masterOnHeadphones) {
  QStringList lines{line("Name", "Blocks", "Underruns"),
                    line("Mixer", QString::number(stats.blocks), QString::number(stats.late))};
  // std::map orders its names by bytes already.
  for (const auto& [name, underruns] : stats.devices)
    lines << line(QString::fromStdString(name), QString(), QString::number(underruns));
  const auto phones = stats.devices.find("headphones");
  // The line is left out when the master has an entry of its own or the headphones have none;
  // otherwise it repeats the headphones' count.
  if (masterOnHeadphones && phones != stats.devices.end() && !stats.devices.count("master"))
    lines << line("master", QString(),
                  QString("%1 (shares the headphones device)").arg(phones->second));
  return lines;
}

void openAudioEngineInfo(const Engine& engine) {
  auto* window = new Window("Audio Engine", 520, 300, MainWindow::instance(), true);
  auto* form = new QFormLayout;
  auto* status = new QLabel("Running");
  status->setObjectName("engineStatus");
  status->setStyleSheet("background:#006400;color:#fff;padding:3px 8px;");
  auto* errors = new QLabel("0");
  errors->setObjectName("mixingErrors");
  form->addRow("Status:", status);
  form->addRow("Sample Rate:", new QLabel("48000hz"));
  form->addRow("Bit Rate:", new QLabel("32 Bit Float"));
  form->addRow("Mixing Errors:", errors);
  window->bodyLayout->addLayout(form);
  auto* list = new QListWidget;
  list->setObjectName("engineTable");
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  list->setFont(fixed);
  list->setStyleSheet(QString("font-family:'%1',monospace;").arg(fixed.family()));
  window->bodyLayout->addWidget(list, 1);
  QObject::connect(window->addFooterButton("Close", true), &QPushButton::clicked, window,
                   &QDialog::close);

  // The labels and the list belong to the window, which is also the context of the timer's
  // connection, so the updates end with it. The engine is held by reference and must outlive the
  // window.
  const auto fill = [&engine, status, errors, list] {
    const AudioEngine* audio = engine.audioEngine();
    const AudioEngine::Stats stats = audio ? audio->stats() : AudioEngine::Stats{};
    const AudioOutputsSettings& outputs = Store::get().settings.audioOutputs;
    // Two outputs both set to "None" do not count as shared.
    const bool shared = outputs.master.device != "None" &&
                        outputs.master.device == outputs.headphones.device &&
                        outputs.master.channels == outputs.headphones.channels;
    errors->setText(QString::number(stats.late));
    status->setText(audio && audio->running() ? "Running" : "Stopped");
    list->clear();
    list->addItems(engineInfoLines(stats, shared));
  };
  fill();
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, fill);
  timer->start(1000);
  window->show();
}

}  // namespace brv
