// The Performance and Decoders pages: rendering, clock and capture options,
// deinterlacing and the file types FFmpeg opens. Rows an operator should not
// need are shown only with Show Advanced Settings.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui/settings/page_helpers.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

// Builds two pages of labelled rows, each control bound to a member of `performance` or `decoders`
// through a lambda made by a macro. Local helpers create the usual row, and their flags decide two
// separate things: whether the row shows only with the advanced settings, and whether its control
// is greyed as merely stored. Rows that need a hint or another kind of control are put together by
// hand. Blocked Decoders has no bound field; a refresher writes its text from `working`.
#define BRV_PERF(member) [](AppSettings& s) -> auto& { return s.performance.member; }
// The `auto&` return type matters: plain `auto` would hand back a copy, and an edit would never
// reach the settings. It also follows the type of the member, so the same macro serves flags,
// numbers and text.
#define BRV_DEC(member) [](AppSettings& s) -> auto& { return s.decoders.member; }

}  // namespace

// Rows appear in the order of the calls below, so moving a call moves its row. Each helper appends
// to the page at once and registers the hiding and greying itself.
QWidget* SettingsWindow::buildPerformance() {
  auto [widget, page] = settingsPage();
  // A check box carries its own text, so it needs no holder and hiding the box hides the whole
  // row.
  auto check = [this, page](const QString& text, BoolField field, bool advanced,
                            bool kept = false) {
    QCheckBox* box = chk(text, std::move(field));
    page->addWidget(box);
    if (advanced) showIf(box, kAdvancedShown);
    if (kept) storedOnly(box);
    return box;
  };
  auto combo = [this, page](const QString& label, const QList<QString>& items, StringField field,
                            bool advanced, bool kept = false) {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, label, &holder);
    QComboBox* box = cmb(items, std::move(field), 160);
    row->addWidget(box);
    row->addStretch();
    // The holder is hidden rather than the box, as otherwise the label would be left standing
    // alone on the page.
    if (advanced) showIf(holder, kAdvancedShown);
    if (kept) storedOnly(box);
  };

  settingsSection(page, "Rendering");
  combo("Display Method", {"Auto", "LowLatency", "Smooth", "Legacy"}, BRV_PERF(displayMethod),
        false);
  combo("Output Format", {"UYVY", "YUY2", "RGB32", "ARGB32"}, BRV_PERF(outputFormat), true);
  combo("Graphics Adapter", {"Default"}, BRV_PERF(graphicsAdapter), true);
  // Both flags are set: the row appears only with the advanced settings, and even then its box is
  // disabled.
  combo("Video Renderer", {"VMR9", "EVR"}, BRV_PERF(videoRenderer), true, true);
  combo("Process Priority", {"Normal", "Idle", "BelowNormal", "AboveNormal", "High"},
        BRV_PERF(priority), true);
  {
    // Built by hand since the combo helper neither takes an int field nor adds a hint. The braces
    // let the next block use the names `holder` and `row` again.
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, "Preview Frame Skip", &holder);
    row->addWidget(cmbInt({0, 1, 2, 3, 4}, BRV_PERF(previewSkip), 80));
    row->addWidget(settingsHint("frames skipped between drawn previews"));
    row->addStretch();
    showIf(holder, kAdvancedShown);
  }
  {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, "Clock Adjustment", &holder);
    // The hint gives the unit: 3600 adds 3.6 seconds in each hour, which is one millisecond per
    // second. Negative values take time away.
    row->addWidget(dspin(-100000, 100000, 1, 0, BRV_PERF(clockAdjustment), 90));
    row->addWidget(settingsHint("milliseconds per hour added to the frame clock"));
    row->addStretch();
    showIf(holder, kAdvancedShown);
  }
  check("Low Latency Capture", BRV_PERF(lowLatencyCapture), false);
  check("High Performance Inputs", BRV_PERF(highInputPerformance), false);
  check("High Performance Outputs", BRV_PERF(highOutputPerformance), false);
  check("GPU Alerts in the status bar", BRV_PERF(gpuAlerts), false);
  check("Convert YUV Range", BRV_PERF(convertYuvRange), true);
  check("Sync to Display Refresh", BRV_PERF(syncRefresh), true);
  check("Lock Frame Clock to GPU", BRV_PERF(lockGt), true);
  check("Flip Fullscreen Outputs", BRV_PERF(flipFullscreen), true);
  check("Flip Previews", BRV_PERF(flipPreviews), true);
  check("Lock Memory", BRV_PERF(memoryLock), true);
  check("Prefer the Discrete GPU", BRV_PERF(optimus), true);
  // From here to the last check box `kept` is set as well, so these show their stored value but
  // cannot be changed.
  check("NDI Thumbnails", BRV_PERF(ndiThumbnails), true, true);
  check("Disable Updates", BRV_PERF(disableUpdates), true, true);
  check("Disable Effects on Previews", BRV_PERF(disableEffectsOnPreviews), true, true);
  check("NDI Isolation", BRV_PERF(ndiIsolation), true, true);
  page->addStretch(1);
  return widget;
}

// Uses the same kind of rows as buildPerformance, bound to the decoder settings, except for the
// FFmpeg path and the list of blocked decoders.
QWidget* SettingsWindow::buildDecoders() {
  auto [widget, page] = settingsPage();
  const QList<QString> deinterlacing = {"None", "Blend", "Discard", "Motion Adaptive"};
  // Has no default for `kept`, unlike its namesake in buildPerformance, so each call below states
  // both flags.
  auto combo = [this, page](const QString& label, const QList<QString>& items, StringField field,
                            bool advanced, bool kept) {
    QWidget* holder = nullptr;
    QHBoxLayout* row = formRow(page, label, &holder);
    QComboBox* box = cmb(items, std::move(field), 160);
    row->addWidget(box);
    row->addStretch();
    if (advanced) showIf(holder, kAdvancedShown);
    if (kept) storedOnly(box);
  };
  settingsSection(page, "Deinterlacing");
  combo("Cameras", deinterlacing, BRV_DEC(deintCamera), false, false);
  combo("Videos", deinterlacing, BRV_DEC(deintVideo), false, false);
  settingsSection(page, "FFmpeg");
  QHBoxLayout* types = formRow(page, "File Types");
  types->addWidget(line(BRV_DEC(ffmpegTypes), 0, false, "*.mp4,*.mov"));
  page->addWidget(settingsHint("Files of these types are opened with FFmpeg, comma separated."));
  QWidget* pathHolder = nullptr;
  QHBoxLayout* path = formRow(page, "FFmpeg Path", &pathHolder);
  QLineEdit* ffmpeg =
      line([](AppSettings& s) -> std::string& { return s.ffmpegPath; }, 0, false, QString());
  storedOnly(ffmpeg);
  path->addWidget(ffmpeg);
  showIf(pathHolder, kAdvancedShown);
  settingsSection(page, QString());
  combo("MPEG-2 Decoder", {"Auto"}, BRV_DEC(mpeg2), true, true);
  combo("MPEG Audio Decoder", {"Auto"}, BRV_DEC(mpegAudio), true, true);
  combo("H.264 Decoder", {"Auto"}, BRV_DEC(x264), true, true);
  QCheckBox* zaro = chk("zAro Deinterlacing", BRV_DEC(zaroDeint));
  storedOnly(zaro);
  page->addWidget(zaro);
  showIf(zaro, kAdvancedShown);
  QWidget* blockedHolder = nullptr;
  QHBoxLayout* blockedRow = formRow(page, "Blocked Decoders", &blockedHolder);
  QLabel* blocked = settingsHint(QString());
  // The stretch factor gives the label the rest of the row, so a long list of names has room.
  blockedRow->addWidget(blocked, 1);
  showIf(blockedHolder, kAdvancedShown);
  // The label is for reading only, and this closure is what fills it. An empty list gives "None";
  // the names a and b give "a, b", in stored order.
  refreshers.push_back([this, blocked] {
    QStringList names;
    for (const std::string& name : working.decoders.blocked) names << QString::fromStdString(name);
    const QString text = names.isEmpty() ? QString("None") : names.join(", ");
    // Setting the text only when it differs leaves the label alone on refreshes that change
    // nothing here.
    if (blocked->text() != text) blocked->setText(text);
  });
  page->addStretch(1);
  return widget;
}

#undef BRV_PERF
#undef BRV_DEC

}  // namespace brv
