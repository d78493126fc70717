/*
 * Checks the statistics window from the inside out: first the text formatters, then the functions
 * that turn session data and sender figures into tables of strings, then the window that shows
 * them in tabs. Table rows are joined with a bar so that one comparison covers a whole row. The
 * window test goes through the dialog registry, which can find the ids once tools::init has run.
 */
#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QTabBar>
#include <QTableWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/net_sender_stats.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "ui/tools/statistics_tabs.h"
#include "ui/tools/statistics_window.h"
#include "ui/tools/tools_module.h"

using namespace brv;

TEST(StatisticsTabs, FormattersAndLostToTiming) {
  // Negative durations are clamped to zero, part seconds are cut off rather than rounded (59999 ms
  // is 59 s), and hours run on past 24. A negative byte count means unknown and gives a dash.
  EXPECT_EQ(stats::hmsText(-5), "00:00:00");
  EXPECT_EQ(stats::hmsText(59999), "00:00:59");
  EXPECT_EQ(stats::hmsText(125 * 3600000.0), "125:00:00");
  EXPECT_EQ(stats::megabytesText(0), "0.0 MB");
  EXPECT_EQ(stats::megabytesText(1572864), "1.5 MB");
  EXPECT_EQ(stats::megabytesText(-1), "-");

  // Savable drops of 4 within the window, renderer drops at most twice
  // that: lost to timing, shown for 15 s.
  stats::Baselines::Track track;
  // The figures are time in ms, savable drops and renderer drops. The track remembers earlier
  // samples, so the calls must stay in time order. Two savable drops are too few; at 3000 ms there
  // are 4 against 8, exactly the limit of twice. The text then holds for 15 s: still there at
  // 17999, gone at 18001.
  EXPECT_EQ(stats::queueOffText(track, {1000, 0, 0}), "Off");
  EXPECT_EQ(stats::queueOffText(track, {2000, 2, 3}), "Off");
  EXPECT_EQ(stats::queueOffText(track, {3000, 4, 8}), QString::fromUtf8("Off – lost to timing"));
  EXPECT_EQ(stats::queueOffText(track, {17999, 4, 8}), QString::fromUtf8("Off – lost to timing"));
  EXPECT_EQ(stats::queueOffText(track, {18001, 4, 8}), "Off");
  // Mostly unsavable drops (a source running ahead) are no finding.
  stats::Baselines::Track ahead;
  stats::queueOffText(ahead, {0, 0, 0});
  // Nine renderer drops exceed twice the four savable ones, so the limit is missed by one.
  EXPECT_EQ(stats::queueOffText(ahead, {1000, 4, 9}), "Off");
}

TEST(StatisticsTabs, OutputSessionsBecomeSrtAndEncoderRows) {
  test::resetProduction();
  const QJsonArray sessions = QJsonDocument::fromJson(R"([
    {"kind":"srt","name":"SRT 1","target":"srt://a:9000","durationMs":3725000,"kbps":2500,
     "bytes":1572864,"sinks":[]},
    {"kind":"srt","name":"SRT 2","target":"srt://b","kbps":1000,"bytes":0,
     "sinks":[{"target":"srt://b:1","lossPct":0.5,"rttMs":12.4}]},
    {"kind":"record","name":"Recording","source":"Output","audio":"Master","resolution":"1920x1080",
     "codec":"h264","encoder":"libx264","kbps":2499.5,"fps":25,"dropped":3},
    {"kind":"record","name":"Recording 2","source":"Output","audio":"Master","resolution":"1920x1080",
     "codec":"h264","encoder":"libx264","kbps":800,"fps":19.6,"dropped":0,"behind":true,"lagMs":1250.4}])")
                                   .array();
  // Two of the four sessions are SRT and become rows. Without sinks the row shows the session's
  // own target and dashes for loss and round trip; with a sink, the sink's target takes its place.
  // 3725000 ms is 1 h, 2 min and 5 s, and a missing duration counts as zero.
  const stats::Table srt = stats::srt(Engine::get(), sessions);
  ASSERT_EQ(srt.rows.size(), 2u);
  EXPECT_EQ(srt.rows[0].join("|"), "SRT 1 srt://a:9000|01:02:05|2.50|-|1.5 MB|-");
  EXPECT_EQ(srt.rows[1].join("|"), "SRT 2 srt://b:1|00:00:00|1.00|0.50|0.0 MB|12");
  // The SRT sessions are encoders too and take rows 0 and 1, so the recordings are rows 2 and 3.
  // Figures are rounded for display: 2499.5 kbps becomes 2500 and a lag of 1250.4 ms becomes 1250.
  const stats::Table enc = stats::encoders(sessions);
  ASSERT_EQ(enc.rows.size(), 4u);
  EXPECT_EQ(enc.rows[2].join("|"),
            QString::fromUtf8("Recording|Output|Master|1920x1080|h264 (libx264) · 2500 kbps|25.0|3"));
  EXPECT_EQ(enc.rows[3].join("|"), QString::fromUtf8("Recording 2|Output|Master|1920x1080|h264 (libx264) · "
                                                     "800 kbps|19.6 · behind by 1250 ms|0"));
  EXPECT_EQ(stats::srt(Engine::get(), {}).footer, "No SRT connections");
  EXPECT_TRUE(stats::encoders({}).footer.endsWith(QString::fromUtf8(" · No active encoders")));
  // No inputs: only the Output row.
  const stats::Table overview = stats::overview(Engine::get());
  ASSERT_EQ(overview.rows.size(), 1u);
  EXPECT_EQ(overview.rows[0][0], "Output");
  EXPECT_EQ(overview.rows[0][7], "48000 Hz");
  // The footer says why it has no GPU memory figure rather than "- MB".
  EXPECT_TRUE(overview.footer.contains("GPU Memory: - (OpenGL gives programs no figure for it)"))
      << overview.footer.toStdString();
  EXPECT_FALSE(overview.footer.contains("- MB"));
}

// The NDI / OMT tab lists the senders the network video modules publish,
// with "-" for the figures a sender cannot tell.
TEST(StatisticsTabs, NetworkSendersBecomeNdiOmtRows) {
  test::resetProduction();
  // Stands in for a network module by filling the slot the tab reads. The slot is global, so it is
  // emptied again straight after the table is built.
  NetSenderStatsSlots::ndi() = [] {
    return std::vector<NetSenderStats>{{"Brivane - Output 1", -1, 120, 3, 2}};
  };
  const stats::Table t = stats::ndiOmt(Engine::get());
  NetSenderStatsSlots::ndi() = nullptr;
  ASSERT_EQ(t.rows.size(), 1u);
  // The -1 shows as a dash, the 3 has a column to itself, and 120 and 2 are folded into the last
  // column.
  EXPECT_EQ(t.rows[0], (QStringList{"Brivane - Output 1", "-", "-", "3", QString::fromUtf8("2 receivers \u00b7 120 frames sent")}));
  EXPECT_TRUE(t.footer.isEmpty());
  // An empty slot gives no rows rather than a failure.
  EXPECT_TRUE(stats::ndiOmt(Engine::get()).rows.empty());
}

TEST(StatisticsWindow, IdsOpenTabsAndTheLookupToggles) {
  test::resetProduction();
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  tools::init(context);
  // The part after the colon picks the tab; "OMT" lands on the tab that NDI and OMT share.
  DialogRegistry::open("statistics:OMT");
  QWidget* w = statisticsWindow();
  ASSERT_NE(w, nullptr);
  auto* tabs = w->findChild<QTabBar*>();
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "NDI / OMT");
  EXPECT_TRUE(w->findChild<QLabel*>("statsFooter")->text().startsWith("No NDI / OMT outputs"));
  tabs->setCurrentIndex(0);  // the columns follow the tab at once
  auto* table = w->findChild<QTableWidget*>();
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Input");
  // The Output row is looked up from the end because it follows the rows of the inputs.
  EXPECT_EQ(table->item(table->rowCount() - 1, 0)->text(), "Output");
  DialogRegistry::toggle("statistics");
  // Closing and deleting need not finish in one pass of the event loop, so it runs twice before
  // the lookup must give null.
  test::processPending();
  test::processPending();
  EXPECT_EQ(statisticsWindow(), nullptr);
  DialogRegistry::toggle("statistics");
  ASSERT_NE(statisticsWindow(), nullptr);
  // The plain id brings the new window up on the first tab, which was also the one selected before
  // the close.
  EXPECT_EQ(statisticsWindow()->findChild<QTabBar*>()->currentIndex(), 0);
  statisticsWindow()->close();
  test::processPending();
}
