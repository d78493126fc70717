/*
 * Covers the smaller tool windows and their helpers: output file naming, the raise-or-create and
 * table helpers, the media converter and the diagnostics report. The naming, table and report
 * tests call the functions directly with fixed data. The converter test instead works the real
 * window with generated clips, following its progress through the table's status column and the
 * files that appear in the folder, so it depends on waits with long limits.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "media_fixtures.h"
#include "test_support.h"
#include "ui/kit/window.h"
#include "ui/tools/diagnostics_report.h"
#include "ui/tools/media_converter.h"
#include "ui/tools/tool_windows.h"
#include "ui/tools/video_tools.h"
#include "ui/ui_kit_support.h"

using namespace brv;

TEST(ToolWindows, OutputNamesOfTheTasksAndTheConverter) {
  struct Case {
    QString source;
    int task;
    QString output;
  };
  // Task 0 adds " - Indexed", lowers the extension's case and turns m4v into mp4; task 1 gives a
  // PNG with the same base name; task 2 adds " - Repaired" and keeps the extension.
  for (const Case& c : std::vector<Case>{{"/rec/show.MOV", 0, "/rec/show - Indexed.mov"},
                                         {"/rec/show.m4v", 0, "/rec/show - Indexed.mp4"},
                                         {"/rec/show.mov", 1, "/rec/show.png"},
                                         {"/rec/cam1.avi", 2, "/rec/cam1 - Repaired.avi"}})
    EXPECT_EQ(videotools::outputPathFor(c.source, c.task), c.output);

  // Real files are needed here because outputFor looks at what is on disk before it settles on a
  // name. Their content does not matter.
  QTemporaryDir dir;
  const QString d = dir.path();
  test::writeFile(d + "/cam.mov", "x");
  test::writeFile(d + "/cam - ProRes.mov", "x");
  test::writeFile(d + "/rec.mov", "x");
  // A MOV in its own folder never replaces itself, an existing file or an
  // output already given to another queued file.
  EXPECT_EQ(converter::outputFor(d + "/cam.mov", d, {}), d + "/cam - ProRes 2.mov");
  // The plain name rec.mov is taken on disk, so a number is added.
  EXPECT_EQ(converter::outputFor(d + "/rec.avi", d, {}), d + "/rec 2.mov");
  // Nothing called new.mov exists yet, but the third argument lists it as promised to another
  // file, which counts just as much.
  EXPECT_EQ(converter::outputFor(d + "/new.avi", d, {d + "/new.mov"}), d + "/new 2.mov");
  EXPECT_EQ(converter::outputFor(d + "/new.avi", "/out", {}), "/out/new.mov");
  EXPECT_EQ(formatHms(3725000), "01:02:05");
  EXPECT_EQ(formatHms(-5), "00:00:00");
  // Hours are not wrapped into days: 360000000 ms is 100 hours.
  EXPECT_EQ(formatHms(360000000), "100:00:00");
}

TEST(ToolWindows, RaiseOrCreateKeepsOneWindowAndFillTableKeepsSelection) {
  // The slot is a QPointer, so it empties itself when the window is deleted and the next call
  // builds a new one.
  QPointer<Window> slot;
  int built = 0;
  auto factory = [&] {
    ++built;
    return new Window("One", 200, 100, nullptr, true);
  };
  Window* first = raiseOrCreate(slot, factory);
  ASSERT_NE(first, nullptr);
  // Null means that the window already existed and was raised. A caller can therefore tell a new
  // window, which still needs filling, from an old one.
  EXPECT_EQ(raiseOrCreate(slot, factory), nullptr);
  EXPECT_EQ(built, 1);
  delete first;
  EXPECT_NE(raiseOrCreate(slot, factory), nullptr);
  EXPECT_EQ(built, 2);
  delete slot.data();

  std::unique_ptr<QTableWidget> table(makeTable({"A", "B"}));
  // The first row has three cells for two columns; the surplus cell is dropped and the column
  // count stays at 2.
  fillTable(table.get(), {{"1", "x", "ignored"}, {"2", "y"}}, "empty");
  table->selectRow(1);
  QTableWidgetItem* kept = table->item(1, 0);
  fillTable(table.get(), {{"1", "x"}, {"2", "y"}}, "empty");
  // The same item pointer shows that cells are updated in place. Replacing the items would lose
  // the selected row and leave pointers held by others dangling.
  EXPECT_EQ(table->item(1, 0), kept);
  EXPECT_EQ(table->currentRow(), 1);
  EXPECT_EQ(table->columnCount(), 2);
  // With no rows the message becomes the table's tooltip, and the rows of the previous fill are
  // gone.
  fillTable(table.get(), {}, "empty");
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(table->toolTip(), "empty");
}

namespace {

// The status is the format string of the progress bar in column 3, not its rendered text: a
// running conversion therefore reads as "%p%", and a finished one as a word such as "Done". A row
// without a bar gives an empty string.
QString rowStatus(QTableWidget* table, int row) {
  auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(row, 3));
  return bar ? bar->format() : QString();
}

// Finds a button by its exact text. It returns null when there is none, and the callers below
// click the result without checking, so a renamed button crashes the test instead of failing it.
QPushButton* button(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

TEST(MediaConverterWindow, StopCancelsTheCurrentFileAndBeginCarriesOn) {
  QTemporaryDir dir;
  const QString a = test::makeClip(dir, "a.mp4", 1, {"-c:v", "libx264", "-c:a", "aac"});
  // The middle clip is longer and larger than the others, which leaves more time to stop it
  // halfway.
  const QString b = test::makeClip(dir, "b.mkv", 6, {"-s", "640x480", "-c:v", "libx264", "-c:a", "aac"});
  const QString c = test::makeClip(dir, "c.mp4", 1, {"-c:v", "libx264", "-c:a", "aac"});
  ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());

  openMediaConverter();
  QWidget* w = nullptr;
  // The window is found by its title, so a new title has to be changed here as well.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowTitle() == "Brivane Media Converter") w = top;
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  {
    // The answers must be in place before the clicks, since a modal file dialog holds up the click
    // that opens it. The fourth answer repeats the first file.
    test::ModalAnswers answers({test::fileAnswer(a), test::fileAnswer(b), test::fileAnswer(c),
                                test::fileAnswer(a)});
    for (int i = 0; i < 4; ++i) button(w, "Add Files")->click();
  }
  ASSERT_EQ(table->rowCount(), 3);  // the same path is listed once
  EXPECT_EQ(table->item(1, 2)->text(), "h264, 640x480, 25.00 fps, aac 48000 Hz");
  EXPECT_EQ(table->item(1, 1)->text(), "00:00:06");

  button(w, "Begin Conversion")->click();
  // Files are converted in row order, so once row 1 shows a percentage, row 0 is finished and row
  // 2 has not begun.
  ASSERT_TRUE(test::waitFor([&] { return rowStatus(table, 1) == "%p%"; }, 60000));
  button(w, "Stop Conversion")->click();
  ASSERT_TRUE(test::waitFor([&] { return rowStatus(table, 1) == "Cancelled"; }, 60000));
  EXPECT_EQ(rowStatus(table, 0), "Done");
  EXPECT_EQ(rowStatus(table, 2), "");  // still queued
  // There is no b.mov: the cancelled conversion leaves no partial file behind.
  EXPECT_EQ(test::folderFiles(dir.path()), QStringList({"a.mov", "a.mp4", "b.mkv", "c.mp4"}));

  // Beginning again takes up the cancelled file from the start of the list's unfinished part and
  // then the queued one. Row 2 is last, so waiting for it covers row 1. The finished file is not
  // converted twice, or a second output for it would show in the folder.
  button(w, "Begin Conversion")->click();
  ASSERT_TRUE(test::waitFor([&] { return rowStatus(table, 2) == "Done"; }, 120000));
  EXPECT_EQ(rowStatus(table, 1), "Done");
  EXPECT_EQ(test::folderFiles(dir.path()),
            QStringList({"a.mov", "a.mp4", "b.mkv", "b.mov", "c.mov", "c.mp4"}));
  w->close();
  test::processPending();
}

// Fills the facts with fixed values, so that the whole report can be compared as one string and
// does not depend on the machine. Any change to wording, section order or rounding has to be made
// in the expected text too.
TEST(DiagnosticsReport, WritesEverySectionFromTheFacts) {
  diagnostics::Facts f;
  f.version = "1.0.39";
  f.when = "2026-12-18 10:00:00";
  f.product = "Debian GNU/Linux 12 (bookworm)";
  f.cpuArch = "x86_64";
  f.qtVersion = "6.4.2";
  f.buildArch = "x86_64";
  f.logicalProcessors = 8;
  f.adapter = "0 llvmpipe (OpenGL)";
  f.vendor = "Mesa";
  f.renderer = "llvmpipe (OpenGL)";
  f.api = "OpenGL 3.3";
  f.shaders = "GLSL 330";
  f.maxTextureSize = 16384;
  f.outputWidth = 1920;
  f.outputHeight = 1080;
  // Shown with one decimal, as 3.3 ms, while the frame rates keep two or three.
  f.renderMs = 3.25;
  f.renderFps = 25;
  // A screen name containing "%2" must come through unchanged; filling a QString pattern one
  // argument at a time would take it for a placeholder. The last field marks the primary screen.
  f.screens = {{"VNC-0", 0, 0, 1920, 1080, 60, 1, true}, {"%2 side", 1920, 0, 1280, 1024, 59.94, 1.5, false}};
  f.outputSize = "1920x1080";
  f.frameRate = "25";
  f.formatLabel = "1080p25";
  f.aspect = "Widescreen";
  f.outputFormat = "UYVY";
  f.engineFps = 25;
  f.masterDevice = "default";
  f.headphonesDevice = "default";
  // Index 0 is Bus A, so this is Bus B. The other buses have no device and are still listed, with
  // nothing after the colon.
  f.busDevices[1] = "Speakers";
  f.cameras = {{"USB Cam", true}};
  f.captureDevices = {{"Null Input", 2, true}, {"Mic", 1, false}};
  f.midiOutputs = {"Brivane Activators"};
  f.ffmpegVersion = "5.1.9";
  f.hwDecoders = {"vaapi", "vdpau"};
  f.swEncoders = {"libx264", "libx265"};
  using Is = DoorState::Listening;
  // The doors cover the four wordings: listening, not listening with a reason, not listening
  // without one, and disabled.
  f.doors = {{"Web Controller", "port 8088", Is::Yes},
             {"TCP API", "port 8099", Is::No, "the port is in use"},
             {"Brivane Call", "port 8089", Is::No},
             {"OSC", "UDP port 9000", Is::Disabled}};
  f.ipv4Addresses = {"127.0.0.1", "10.0.0.5"};
  f.cpuApp = 12.34;
  f.cpuTotal = 50;
  const QString error = "No signal";
  // The error is passed by pointer and null leaves the error part out. The second input has no
  // video, so "audio only" replaces its 0 x 0 size.
  f.inputs = {diagnostics::inputLine(1, "Camera", "Capture", true, 1280, 720, "Running", &error),
              diagnostics::inputLine(2, "Music", "Audio", false, 0, 0, "Paused", nullptr)};
  f.outputs = {{"Stream 1", "rtmp://live.example/app/****"}};
  const char* expected =
      "Brivane 1.0.39 Diagnostics — 2026-12-18 10:00:00\n"
      "Platform: Debian GNU/Linux 12 (bookworm) · x86_64 · Qt 6.4.2 · CPU: x86_64 (8 logical "
      "processors)\n"
      "\n==== Graphics ====\n"
      "Selected adapter: 0 llvmpipe (OpenGL)\nGPU Vendor: Mesa\nGPU Renderer: llvmpipe (OpenGL)\n"
      "API: OpenGL 3.3 · Shaders: GLSL 330\nMax texture size: 16384\n"
      "Compositor: 1920x1080 · render 3.3 ms · 25.00 fps\n"
      "\n==== Displays ====\n"
      "1: VNC-0 1920x1080 at 0,0 · 60.00 Hz · scale 1 (Primary)\n"
      "2: %2 side 1280x1024 at 1920,0 · 59.94 Hz · scale 1.5\n"
      "\n==== Output Format ====\n"
      "Output size: 1920x1080 · Frame rate: 25 (1080p25) · Aspect: Widescreen\n"
      "Output format: UYVY · Engine fps: 25.000\n"
      "\n==== Audio ====\n"
      "Mixer engine: 48000 Hz · 480 frame blocks (10 ms) · Master device: default · Headphones: "
      "default\n"
      "Bus A: \nBus B: Speakers\nBus C: \nBus D: \nBus E: \nBus F: \nBus G: \n"
      "\n==== Devices ====\n"
      "Video inputs: 1\n  0: USB Cam [default]\n"
      "Audio inputs: 2\n  0: Null Input (2 ch) [default]\n  1: Mic (1 ch)\n"
      "Audio outputs: 0\n"
      "MIDI inputs: none · MIDI outputs: Brivane Activators\n"
      "\n==== FFmpeg ====\n"
      "FFmpeg libraries 5.1.9\nHardware decoders: vaapi, vdpau\n"
      "Hardware encoders: none usable on this machine\nSoftware encoders: libx264, libx265\n"
      "\n==== Network ====\n"
      "Web Controller port 8088: listening\nTCP API port 8099: not listening (the port is in use)\n"
      "Brivane Call port 8089: not listening\nOSC UDP port 9000: disabled\n"
      "  Address: 127.0.0.1\n  Address: 10.0.0.5\n"
      "\n==== System ====\n"
      "CPU Brivane: 12.3 % · CPU total: 50.0 %\n"
      "\n==== Inputs ====\n"
      "1 Camera [Capture] 1280x720 Running — ERROR: No signal\n"
      "2 Music [Audio] audio only Paused\n"
      "\n==== Outputs ====\n"
      "Stream 1 → rtmp://live.example/app/****\n"
      "\nScan completed.";
  EXPECT_EQ(diagnostics::report(f).toStdString(), std::string(expected));

  // Default facts must still give a full report, with a sentence or "none" in place of each empty
  // list checked here.
  diagnostics::Facts empty;
  const QString bare = diagnostics::report(empty);
  EXPECT_TRUE(bare.contains("\n==== Inputs ====\nNo inputs\n"));
  EXPECT_TRUE(bare.contains("\n==== Outputs ====\nNo active encoders\n"));
  EXPECT_TRUE(bare.contains("MIDI inputs: none · MIDI outputs: none"));
  EXPECT_TRUE(bare.contains("Hardware decoders: none usable on this machine"));
}
