/*
 * Shows the Diagnostics window and gathers the facts its report is written from. openDiagnostics
 * builds the controls once and reads the graphics facts at that moment; each press of Start Scan
 * then runs collectFacts and puts the text of diagnostics::report into the view. The scan runs
 * inside the click handler, so the window does not respond until it is done. Copy and Save Log
 * work on the text in the view, not on fresh facts. The list of control doors above the view is
 * independent of scans and follows the door notifier.
 */
#include "ui/tools/diagnostics_window.h"

#include <QApplication>
#include <QCameraDevice>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMediaDevices>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QThread>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

#include "app/atomic_file.h"
#include "app/store.h"
#include "audio/capture/audio_capture.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/secrets.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gpu.h"
#include "sources/media/ffmpeg_info.h"
#include "sources/media/video_decoder.h"
#include "state/vocab/frame_rate.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/tools/diagnostics_report.h"
#include "ui/tools/tool_windows.h"

namespace brv {

namespace {

// QPointer turns null by itself when the window is destroyed, so the static never dangles. It is
// returned by reference so that raiseOrCreate works on this one slot.
QPointer<Window>& slot() {
  static QPointer<Window> window;
  return window;
}

// The defaults, empty strings and 0, stand for "no drawing device".
struct GpuFacts {
  QString vendor, renderer, api, shaders;
  int maxTextureSize = 0;
};

// The drawing device as it is: its own description names the back end
// ("llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL)", "... (Vulkan)").
GpuFacts gpuFacts() {
  GpuFacts facts;
  const Gpu* device = gpu();
  if (!device) return facts;
  facts.vendor = device->vendor();
  facts.renderer = device->description();
  facts.maxTextureSize = device->maxTextureSize();
  // The suffix alone decides the API. A description ending in "(Vulkan)" gives Vulkan and SPIR-V;
  // everything else, such as "... (OpenGL)", gets the fixed OpenGL labels, which are not queried
  // from the driver.
  if (facts.renderer.endsWith("(Vulkan)")) {
    facts.api = "Vulkan";
    facts.shaders = "SPIR-V";
  } else {
    facts.api = "OpenGL 3.3";
    facts.shaders = "GLSL 330";
  }
  return facts;
}

QStringList toList(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << QString::fromStdString(item);
  return list;
}

// The braces fill diagnostics::Device by position, so name, channels and isDefault must keep their
// order in that struct.
std::vector<diagnostics::Device> devices(const std::vector<AudioEngine::DeviceInfo>& list) {
  std::vector<diagnostics::Device> out;
  for (const auto& d : list)
    out.push_back({QString::fromStdString(d.name), d.channels, d.isDefault});
  return out;
}

// The settings come from the store, so edits in an open Settings window that OK has not yet stored
// do not show up in the report. The adapter text and graphics facts are passed in because they
// belong to the window, not to the scan.
diagnostics::Facts collectFacts(Engine& engine, const QString& adapter, const GpuFacts& g) {
  diagnostics::Facts f;
  const AppSettings& settings = Store::get().settings;
  f.version = QCoreApplication::applicationVersion();
  f.when = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
  f.product = QSysInfo::prettyProductName();
  f.cpuArch = QSysInfo::currentCpuArchitecture();
  f.qtVersion = qVersion();
  f.buildArch = QSysInfo::buildCpuArchitecture();
  f.logicalProcessors = QThread::idealThreadCount();
  f.adapter = adapter;
  f.vendor = g.vendor;
  f.renderer = g.renderer;
  f.api = g.api;
  f.shaders = g.shaders;
  f.maxTextureSize = g.maxTextureSize;
  // Without a compositor the size stays at its default and the report prints 0x0.
  if (const render::Compositor* c = render::compositor()) {
    f.outputWidth = c->outputWidth();
    f.outputHeight = c->outputHeight();
  }
  // One status is read for all four figures below, so they belong together.
  const auto status = engine.frameLoop().runTimeStatus();
  f.renderMs = status->renderMs;
  f.renderFps = status->renderFps;
  f.cpuApp = status->cpuProcess;
  f.cpuTotal = status->cpuSystem;
  for (QScreen* screen : QGuiApplication::screens()) {
    // geometry() is in device-independent pixels: a 3840x2160 panel at scale 2 is listed as
    // 1920x1080, with the scale beside it.
    const QRect r = screen->geometry();
    f.screens.push_back({screen->name(), r.x(), r.y(), r.width(), r.height(), screen->refreshRate(),
                         screen->devicePixelRatio(), screen == QGuiApplication::primaryScreen()});
  }
  const auto& display = settings.display;
  f.outputSize = QString::fromStdString(display.outputSize);
  f.frameRate = QString::fromStdString(display.frameRate);
  f.formatLabel = QString::fromStdString(formatLabel(display.outputSize, display.frameRate));
  f.aspect = QString::fromStdString(display.aspect);
  f.outputFormat = QString::fromStdString(settings.performance.outputFormat);
  f.engineFps = engine.fps();
  const auto& audio = settings.audioOutputs;
  // These are the device names chosen in the settings, not a check of what is open.
  f.masterDevice = QString::fromStdString(audio.master.device);
  f.headphonesDevice = QString::fromStdString(audio.headphones.device);
  for (int b = 0; b < 7; ++b)
    f.busDevices[size_t(b)] = QString::fromStdString(audio.buses.bus(char('A' + b)).device);
  const QCameraDevice defaultCamera = QMediaDevices::defaultVideoInput();
  for (const QCameraDevice& camera : QMediaDevices::videoInputs())
    f.cameras.emplace_back(camera.description(), camera == defaultCamera);
  f.captureDevices = devices(listCaptureDevices());
  // Inside this if, "audio" is the engine and hides the settings reference above. Without an audio
  // engine the list stays empty and the report counts 0 outputs.
  if (AudioEngine* audio = engine.audioEngine())
    f.playbackDevices = devices(audio->playbackDevices());
  f.midiInputs = Shortcuts::get().midiInputs();
  f.midiOutputs = Shortcuts::get().midiOutputs();
  const FfmpegInfo ff = ffmpegInfo();
  f.ffmpegVersion = QString::fromStdString(ff.version);
  // The hardware decoder the media inputs would use, when it opens here:
  // FFmpeg also names the device types it was built for that this machine
  // cannot run.
  if (AVBufferRef* device = sharedHardwareDevice()) {
    // For a hardware device reference, data points to an AVHWDeviceContext, whose type gives the
    // name. It must be read before the reference is released below.
    f.hwDecoders << QString::fromUtf8(
        av_hwdevice_get_type_name(reinterpret_cast<const AVHWDeviceContext*>(device->data)->type));
    av_buffer_unref(&device);
  }
  const enc::UsableEncoders usable = enc::usableEncoders(ff.encoders);
  f.hwEncoders = toList(usable.hardware);
  f.swEncoders = toList(usable.software);
  f.doors = DoorStates::all();
  // IPv6 addresses are left out; the loopback address is not filtered.
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
    if (address.protocol() == QAbstractSocket::IPv4Protocol) f.ipv4Addresses << address.toString();
  for (const InputState& input : std::as_const(Store::get().production.inputs)) {
    // A named local is needed because inputLine takes a pointer, which must stay valid during the
    // call. The pointer is null when the input has no error, so no ERROR part is written.
    const QString error = input.error ? QString::fromStdString(*input.error) : QString();
    f.inputs << diagnostics::inputLine(
        input.number, QString::fromStdString(input.title), QString::fromStdString(input.type),
        input.hasVideo, input.width, input.height, QString::fromStdString(input.state),
        input.error ? &error : nullptr);
  }
  // The outputs object is looked up by its object name, so renaming it would silently leave this
  // list empty and the report would say "No active encoders".
  if (QObject* outputs = qApp->findChild<QObject*>("brv.outputs")) {
    QString json;
    // A direct call is needed because the returned string is used on the next line. If the call
    // fails, json stays empty, parsing yields an empty array and the loop adds nothing.
    QMetaObject::invokeMethod(outputs, "statsJson", Qt::DirectConnection,
                              Q_RETURN_ARG(QString, json));
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    for (const QJsonValue& v : doc.array()) {
      const QJsonObject o = v.toObject();
      // Stream keys and pass phrases in a target never reach the report.
      f.outputs.emplace_back(
          o.value("name").toString(),
          QString::fromStdString(enc::maskUrl(o.value("target").toString().toStdString())));
    }
  }
  return f;
}

}  // namespace

// The scan handler keeps a reference to the engine, so the engine must outlive the window.
void openDiagnostics(Engine& engine) {
  Window* w = raiseOrCreate(slot(), [] {
    return new Window("Brivane Diagnostics", 800, 580, MainWindow::instance(), true);
  });
  // Everything below adds widgets to w, so it must run just once per window; a null result ends
  // the call here.
  if (!w) return;
  w->setSizeGripEnabled(true);
  const GpuFacts g = gpuFacts();

  QHBoxLayout* top = row();
  auto* scan = new QPushButton("Start Scan");
  scan->setMinimumHeight(30);
  auto* adapter = new QComboBox;
  adapter->setFixedWidth(380);
  // The single entry is also the report's "Selected adapter" text, including the leading "0 ".
  adapter->addItem("0 " + (g.renderer.isEmpty() ? QString("Software Renderer") : g.renderer));
  top->addWidget(scan);
  top->addWidget(adapter);
  top->addStretch(1);
  w->bodyLayout->addLayout(top);
  // The doors as they are now, before any scan: one that could not open
  // stands out in red with its cause.
  auto* doors = new QLabel;
  doors->setObjectName("doors");
  // Set explicitly so that Qt does not guess the format from the text: the lines below carry
  // escaped characters and are joined with <br>.
  doors->setTextFormat(Qt::RichText);
  doors->setWordWrap(true);
  const auto showDoors = [doors] {
    QStringList lines;
    for (const DoorState& door : DoorStates::all()) {
      // Escaping comes before the span is added, so a "<" in a door's text shows as itself while
      // the colour markup still works.
      const QString line = diagnostics::doorLine(door).toHtmlEscaped();
      lines << (door.listening == DoorState::Listening::No
                    ? "<span style='color:#FF8A80;font-weight:700'>" + line + "</span>"
                    : line);
    }
    doors->setText(lines.join("<br>"));
    // An empty list hides the label so that it takes no room in the layout.
    doors->setVisible(!lines.isEmpty());
  };
  // The label is the connection's context object, so the connection ends when the label is
  // destroyed and the captured pointer is not used after that.
  QObject::connect(&DoorStates::notifier(), &DoorNotifier::changed, doors, showDoors);
  // The signal reports later changes, so the first fill is done by hand.
  showDoors();
  w->bodyLayout->addWidget(doors);
  auto* view = new QPlainTextEdit;
  view->setObjectName("report");
  view->setReadOnly(true);
  view->setPlaceholderText("Click Start Scan to collect diagnostic information.");
  view->setStyleSheet("font-family:Menlo,Consolas,monospace;font-size:11px;");
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  w->bodyLayout->addWidget(view, 1);
  QPushButton* copy = w->addFooterButton("Copy", false, true);
  QPushButton* save = w->addFooterButton("Save Log...", false, true);
  QPushButton* close = w->addFooterButton("Close", true);
  // Both stay disabled until the first scan, as there is no text yet; the placeholder is not part
  // of toPlainText().
  copy->setEnabled(false);
  save->setEnabled(false);

  // Widget pointers and the graphics facts are captured by value because these locals are gone
  // when the function returns. Later scans therefore repeat the graphics facts read when the
  // window was built.
  QObject::connect(scan, &QPushButton::clicked, w, [=, &engine] {
    view->setPlainText(diagnostics::report(collectFacts(engine, adapter->currentText(), g)));
    copy->setEnabled(true);
    save->setEnabled(true);
  });
  QObject::connect(copy, &QPushButton::clicked, w, [=] {
    QGuiApplication::clipboard()->setText(view->toPlainText());
    showToast("Copied to clipboard", 2500);
  });
  QObject::connect(save, &QPushButton::clicked, w, [=] {
    const QString path = chooseSaveFile(w, "Save Log", "Brivane Diagnostics.txt", "Text (*.txt)");
    // An empty path means no file was chosen, so nothing is written or reported.
    if (path.isEmpty()) return;
    QString reason;
    // UTF-8 preserves the "·", "—" and "→" characters of the report. Any result other than Written
    // shows the reason and returns, so "Log saved" appears after a completed write alone.
    if (writeFileAtomically(path, view->toPlainText().toUtf8(), {}, &reason) !=
        AtomicWriteResult::Written) {
      showError("The log could not be saved to " + path + ": " + reason, "Brivane");
      return;
    }
    showToast("Log saved", 2500);
  });
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
  w->show();
}

}  // namespace brv
