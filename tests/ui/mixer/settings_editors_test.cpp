/*
 * Drives the compressor, gate and EQ editors, and the knob and graph they are built on, with
 * synthetic mouse and wheel events. An editor gets a getter and a setter for its settings record,
 * and here both lead to an in-memory record, so a test can tell what an edit stored and whether a
 * write took place. Loading must not write, even when the stored values lie outside what the
 * widgets can show. The graphs and the gate light read live levels from a shared meter block,
 * which may be null. Where a state depends on time, the tests call the update method themselves
 * instead of waiting.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <cmath>

#include "audio/engine/mixer.h"
#include "test_support.h"
#include "ui/mixer/settings/compressor_editor.h"
#include "ui/mixer/settings/eq_editor.h"
#include "ui/mixer/settings/eq_graph.h"
#include "ui/mixer/settings/gate_editor.h"
#include "ui/mixer/settings/param_knob.h"
#include "../ui_kit_support.h"

namespace brv {

namespace {

// A stored record and every record the editor wrote.
template <typename Record>
struct Records {
  // What the getter hands to the editor; the setter replaces it, so a later read sees the edit.
  Record stored;
  std::vector<Record> written;
  // Both functions capture this, so the Records object must stay where it is and outlive each
  // editor built on it. The tests declare it before the editor for that reason.
  std::function<Record()> getter() {
    return [this] { return stored; };
  }
  std::function<void(const Record&)> setter() {
    return [this](const Record& r) {
      stored = r;
      written.push_back(r);
    };
  }
};

// Sends one wheel event at a position in the widget's own coordinates. A delta of 120 is one notch
// of an ordinary wheel, and a positive one turns away from the user. sendEvent delivers at once,
// so the effect can be checked on return.
void wheel(QWidget* w, QPointF at, int delta) {
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

// Sends the double click event by itself, without the press and release that come before it from a
// real mouse, so no drag is begun or left open.
void doubleClick(QWidget* w, QPointF at) {
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

TEST(ParamKnob, MappingDragWheelAndReset) {
  ParamKnob release("Release", 5, 2500, 100, "ms", 0, true);
  // The last constructor argument makes the scale logarithmic: the middle is the geometric mean,
  // sqrt(5 * 2500) = 111.8, which rounds to 112. A linear scale would give 1252.5.
  EXPECT_EQ(std::round(release.fromNorm(0.5)), 112);
  EXPECT_NEAR(release.toNorm(release.fromNorm(0.3)), 0.3, 1e-12);
  QSignalSpy spy(&release, &ParamKnob::valueChanged);
  // Out of range input is clamped to the nearer end, here 9000 to 2500, and neither this nor the
  // next call may emit.
  release.setValue(9000);
  EXPECT_EQ(release.value, 2500);
  release.setValue(2500);
  EXPECT_EQ(spy.count(), 0) << "loading never emits";

  ParamKnob gain("Gain", -12, 36, 0, "dB", 1, false);
  QSignalSpy gains(&gain, &ParamKnob::valueChanged);
  gain.setValue(-12);
  // The drag counts upwards: from y 200 to 120 is 80 px, half the travel, so half of the 48 dB
  // range is added to -12 and gives 12. At y 40 the full 160 px give 36.
  QTest::mousePress(&gain, Qt::LeftButton, {}, QPoint(30, 200));
  QTest::mouseMove(&gain, QPoint(30, 120));  // half of 160 px
  EXPECT_DOUBLE_EQ(gain.value, 12);
  QTest::mouseMove(&gain, QPoint(30, 40));
  EXPECT_DOUBLE_EQ(gain.value, 36);
  const int emitted = gains.count();
  QTest::mouseMove(&gain, QPoint(30, -100));
  EXPECT_EQ(gains.count(), emitted) << "beyond the end nothing changes";
  // With Shift the whole travel takes 800 px.
  gain.setValue(-12);
  // A new press sets a new origin. From 900 to 500 is 400 px, half of the 800 px fine travel, so
  // the result is 12 again.
  QTest::mousePress(&gain, Qt::LeftButton, {}, QPoint(30, 900));
  // Built by hand because QTest::mouseMove takes no keyboard modifiers. A move has no causing
  // button, so the held left button goes in the second button argument.
  QMouseEvent fine(QEvent::MouseMove, QPointF(30, 500), QPointF(30, 500), Qt::NoButton,
                   Qt::LeftButton, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&gain, &fine);
  EXPECT_DOUBLE_EQ(gain.value, 12);
  // The wheel at the end still emits; a double click at the default too.
  gain.setValue(36);
  // Drops the signals of the drags, so the counts below belong to the wheel and the double click
  // alone.
  gains.clear();
  wheel(&gain, QPointF(30, 30), 120);
  ASSERT_EQ(gains.count(), 1);
  EXPECT_DOUBLE_EQ(gains.at(0).at(0).toDouble(), 36);
  gain.setValue(0);
  doubleClick(&gain, QPointF(30, 30));
  EXPECT_EQ(gains.count(), 2);
  EXPECT_EQ(gain.valueText(), "0.0 dB");
}

TEST(CompressorEditor, EnableAutoGainAndRatioText) {
  Records<CompressorSettings> records;
  records.stored.ratio = 0.5;
  records.stored.style = "Warm";  // not in the list
  CompressorEditor editor(records.getter(), records.setter(), nullptr);
  EXPECT_TRUE(records.written.empty()) << "loading writes nothing";
  // The knob shows the stored 0.5 as 1.0, while the record keeps 0.5 because nothing has been
  // written.
  EXPECT_EQ(editor.ratioKnob->valueText(), "1.0:1");
  editor.enableBox->setChecked(true);
  ASSERT_EQ(records.written.size(), 1u);
  EXPECT_TRUE(records.stored.enabled);
  // Enabling replaces the unusable ratio 0.5 with 4 in the same single write that sets enabled.
  EXPECT_EQ(records.stored.ratio, 4);
  EXPECT_EQ(editor.ratioKnob->valueText(), "4.0:1");  // shown without reopening
  // A style the list lacks must survive a write caused by another control; taking the style from
  // the list's current entry would lose it.
  EXPECT_EQ(records.stored.style, "Warm");
  editor.autoGainBox->setChecked(true);
  EXPECT_FALSE(editor.gainKnob->isEnabled());
  EXPECT_TRUE(records.stored.autoMakeup);
  // 9.94 keeps one decimal while 20 and 99.4 have none. 99.5, which would round to 100, is shown
  // as infinity.
  for (const auto& [ratio, text] : std::vector<std::pair<double, QString>>{
           {4, "4.0:1"}, {9.94, "9.9:1"}, {20, "20:1"}, {99.4, "99:1"}, {99.5, "∞:1"}})
    EXPECT_EQ(ratioText(ratio), text) << ratio;
  // The graph draws with and without a meter block.
  QImage picture(600, 260, QImage::Format_ARGB32);
  editor.graph->resize(600, 260);
  // The painter is declared after the image and so is destroyed first, as an image must outlive
  // the painter working on it. The pixels aren't compared; the point is that paint copes with null
  // meters and with a fresh block.
  QPainter p(&picture);
  editor.graph->paint(p);
  editor.graph->meters = std::make_shared<audio::DetailedMeters>();
  editor.graph->paint(p);
}

TEST(GateEditor, LightFollowsTheGateGain) {
  Records<GateSettings> records;
  auto meters = std::make_shared<audio::DetailedMeters>();
  GateEditor editor(records.getter(), records.setter(), meters);
  // Lets show() make the editor visible to Qt without a window appearing on the screen.
  editor.setAttribute(Qt::WA_DontShowOnScreen);
  editor.show();
  // Updates the light before each reading, so the result doesn't depend on when the editor would
  // do so itself.
  const auto colour = [&] {
    editor.updateLight();
    return editor.light->styleSheet();
  };
  EXPECT_EQ(colour(), "background:#3A4048;border-radius:7px;");
  editor.enableBox->setChecked(true);
  EXPECT_TRUE(records.stored.enabled);
  // The limit is 0.5 and belongs to the closed side: 0.51 is still green, 0.5 is already red.
  for (const auto& [gain, expected] :
       std::vector<std::pair<float, QString>>{{1.0f, "#2ECC40"}, {0.51f, "#2ECC40"},
                                              {0.5f, "#C0392B"}, {0.01f, "#C0392B"}}) {
    meters->gate = gain;
    EXPECT_EQ(colour(), QString("background:%1;border-radius:7px;").arg(expected)) << gain;
  }
  // The one write counted here is the enabling above.
  editor.rangeKnob->setValue(20);
  EXPECT_EQ(records.written.size(), 1u) << "loading a knob writes nothing";
  // Without meters the light is left unstyled, although the stored gate is enabled by now.
  GateEditor blind(records.getter(), records.setter(), nullptr);
  blind.updateLight();
  EXPECT_TRUE(blind.light->styleSheet().isEmpty());
}

TEST(EqGraph, DoubleClickedBandsDragsAndWheel) {
  EqGraph graph;
  graph.resize(966, 300);  // a 900 px plot
  QSignalSpy changes(&graph, &EqGraph::changed);
  const double y0 = graph.yOf(0);
  // The frequency of the click picks the type: a low cut near the left end, a high cut near the
  // right, a bell between. A cut has no gain, so the 40 px above the zero line are ignored and 0
  // is stored.
  doubleClick(&graph, QPointF(graph.xOf(25), y0 - 40));
  doubleClick(&graph, QPointF(graph.xOf(16000), y0));
  doubleClick(&graph, QPointF(graph.xOf(1000), graph.yOf(6)));
  ASSERT_EQ(graph.eq.bands.size(), 3u);
  EXPECT_TRUE(graph.eq.enabled);
  // low and bell refer into the vector of bands. They hold until the resize further down, which
  // may move the elements, so don't use them after it.
  const EqBand& low = graph.eq.bands[0];
  EXPECT_EQ(std::make_tuple(low.type, low.freq, low.gain, low.slope),
            std::make_tuple(std::string("LowCut"), 25.0, 0.0, 12));
  EXPECT_EQ(graph.eq.bands[1].type, "HighCut");
  const EqBand& bell = graph.eq.bands[2];
  EXPECT_EQ(bell.type, "Bell");
  EXPECT_NEAR(bell.freq, 1000, 3);
  EXPECT_DOUBLE_EQ(bell.gain, 6.0);
  EXPECT_DOUBLE_EQ(bell.q, 1.0);
  EXPECT_EQ(changes.count(), 3);

  // The wheel: a cut's slope holds at 48 and steps down; Q stays in range.
  graph.eq.bands[0].slope = 48;
  wheel(&graph, graph.nodePos(graph.eq.bands[0]), 120);
  EXPECT_EQ(graph.eq.bands[0].slope, 48);
  wheel(&graph, graph.nodePos(graph.eq.bands[0]), -120);
  EXPECT_EQ(graph.eq.bands[0].slope, 36);
  // The position is worked out anew for each notch. Eighty notches are enough to take Q from 1 to
  // its upper end, 40, where it stays.
  for (int i = 0; i < 80; ++i) wheel(&graph, graph.nodePos(bell), 120);
  EXPECT_DOUBLE_EQ(graph.eq.bands[2].q, 40);

  // A Tilt Shelf dragged to +6 on the axis stores +12.
  graph.eq.bands[2].type = "TiltShelf";
  graph.eq.bands[2].gain = 0;
  // Rounding to whole pixels is why the gain is compared with a tolerance of 0.2. The release
  // names the start point again, and the gain must still be the one from the move.
  const QPoint start = graph.nodePos(graph.eq.bands[2]).toPoint();
  QTest::mousePress(&graph, Qt::LeftButton, {}, start);
  QTest::mouseMove(&graph, QPoint(start.x(), int(std::lround(graph.yOf(6)))));
  QTest::mouseRelease(&graph, Qt::LeftButton, {}, start);
  EXPECT_NEAR(graph.eq.bands[2].gain, 12, 0.2);

  // At 24 bands a double click adds nothing and emits nothing; a preset
  // with 25 keeps them all.
  for (std::size_t count : {24u, 25u}) {
    graph.eq.bands.resize(count);
    changes.clear();
    doubleClick(&graph, QPointF(graph.xOf(300), graph.yOf(-20)));
    EXPECT_EQ(graph.eq.bands.size(), count);
    EXPECT_EQ(changes.count(), 0);
  }
  // The wheel over empty space with no selection passes on.
  graph.selected = -1;
  // Built here rather than with the helper, because the test needs the event itself to read its
  // accepted flag. An ignored wheel event goes on to the parent widget, which can then scroll.
  QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&graph, &e);
  EXPECT_FALSE(e.isAccepted());
}

TEST(EqGraph, AnalyzersRunOnlyWhileShown) {
  auto meters = std::make_shared<audio::DetailedMeters>();
  {
    EqGraph graph;
    graph.meters = meters;
    // The tick compares the graph's visibility with the meter block's flag; showing or hiding
    // takes effect at the next one.
    graph.tick();
    EXPECT_FALSE(meters->analyzerOn.load()) << "hidden";
    graph.setAttribute(Qt::WA_DontShowOnScreen);
    graph.show();
    graph.tick();
    EXPECT_TRUE(meters->analyzerOn.load());
    graph.hide();
    graph.tick();
    EXPECT_FALSE(meters->analyzerOn.load());
    // Shown and ticked again, so the flag is on when the scope ends. The last check then tests the
    // destructor, not the hiding.
    graph.show();
    graph.tick();
  }
  EXPECT_FALSE(meters->analyzerOn.load()) << "a closed graph stops them";
}

TEST(EqGraph, MenuTypesAndStoredNonsenseDrawnClamped) {
  EqGraph graph;
  graph.resize(600, 300);
  EqBand bell;
  bell.gain = 4;
  graph.eq.bands = {bell};
  // The answer must be queued before the menu opens, because contextMenu doesn't return until the
  // menu is closed.
  test::ModalAnswers answers({test::pick("Notch")});
  graph.contextMenu(graph.nodePos(bell).toPoint(), 0);
  EXPECT_EQ(graph.eq.bands[0].type, "Notch");
  // A notch has no gain, so changing the type also clears the 4 left from the bell.
  EXPECT_EQ(graph.eq.bands[0].gain, 0);

  for (const auto& [type, freq, q] :
       std::vector<std::tuple<const char*, double, double>>{{"Bogus", 1000, 0},
                                                            {"Bell", -5, 1},
                                                            {"LowShelf", std::nan(""), 1}}) {
    EqBand odd;
    odd.type = type;
    odd.freq = freq;
    odd.q = q;
    const EqBand shown = EqGraph::drawable(odd);
    // NaN compares false with every number, so these checks also fail if a NaN frequency gets
    // through unchanged.
    EXPECT_GE(shown.freq, 20);
    EXPECT_LE(shown.freq, 20000);
    EXPECT_GE(shown.q, 0.1);
    // The uncorrected band goes into the graph, so paint has to do the clamping itself.
    graph.eq.bands = {odd};
    QImage picture(600, 300, QImage::Format_ARGB32);
    QPainter p(&picture);
    graph.paint(p);
  }
}

TEST(EqEditor, BandRowResetAndLoadingWritesNothing) {
  Records<EqSettings> records;
  EqBand bell;
  bell.gain = 4;
  EqBand odd;
  odd.freq = -5;
  odd.slope = 7;
  records.stored.enabled = true;
  records.stored.bands = {bell, odd};
  EqEditor editor(records.getter(), records.setter(), nullptr);
  EXPECT_TRUE(records.written.empty());
  EXPECT_EQ(editor.bandLabel->text(), "No band selected");
  EXPECT_FALSE(editor.freqSpin->isEnabled());

  // selected is a plain field, so setting it tells no one; the signal is emitted by hand to make
  // the band row follow.
  editor.graph->selected = 1;
  Q_EMIT editor.graph->selectionChanged(1);
  EXPECT_EQ(editor.freqSpin->value(), 20) << "shown clamped";
  EXPECT_EQ(editor.slopeBox->currentText(), "7 dB/oct") << "a slope the list lacks, as stored";
  EXPECT_TRUE(records.written.empty()) << "stored unchanged until edited";

  editor.graph->selected = 0;
  Q_EMIT editor.graph->selectionChanged(0);
  EXPECT_TRUE(editor.gainSpin->isEnabled());
  editor.shapeBox->setCurrentIndex(editor.shapeBox->findData("Notch"));
  // QComboBox doesn't emit activated when the index is set from code, so the user's choice is
  // imitated with an explicit emit.
  Q_EMIT editor.shapeBox->activated(editor.shapeBox->currentIndex());
  ASSERT_EQ(records.written.size(), 1u);
  EXPECT_EQ(records.stored.bands[0].type, "Notch");
  EXPECT_EQ(records.stored.bands[0].gain, 0);
  EXPECT_FALSE(editor.gainSpin->isEnabled());
  EXPECT_FALSE(editor.slopeBox->isEnabled());

  editor.resetButton->click();
  EXPECT_TRUE(records.stored.enabled) << "Reset keeps the enable state";
  EXPECT_TRUE(records.stored.bands.empty());
  EXPECT_EQ(editor.graph->selected, -1);

  // A double click in the graph adds a band and checks Enable EQ.
  records.stored.enabled = false;
  EqEditor off(records.getter(), records.setter(), nullptr);
  off.graph->resize(600, 300);
  doubleClick(off.graph, QPointF(off.graph->xOf(500), off.graph->yOf(3)));
  EXPECT_TRUE(records.stored.enabled);
  EXPECT_TRUE(off.enableBox->isChecked());
  // The enabled frequency box shows that the new band is selected as well.
  EXPECT_TRUE(off.freqSpin->isEnabled());
}

}  // namespace brv
