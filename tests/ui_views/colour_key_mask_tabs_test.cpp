// The Colour Key and Mask pages on a real store: what their controls write
// and what a refresh shows.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QStackedWidget>

#include "input_settings_support.h"
#include "picture_tabs_support.h"
#include "state/input_state.h"

namespace brv::test {
namespace {

using ColourKeyPage = InputSettingsFixture;

TEST_F(ColourKeyPage, PresetsFindTheKeyColourAndKeepChannelsLumaAndFill) {
  InputSettingsWindow* w = open("a", "Colour Key");
  QWidget* page = w->pages()->currentWidget();
  SliderBox* strength = sliderLabelled(page, "Chroma Key");
  EXPECT_FALSE(strength->isEnabled());  // the key starts off
  store.updateInput("a", [](InputState& s) {
    s.colourKey.red = 0.2;
    s.colourKey.lumaKey = 0.3;
    s.colourKey.keyFillInput = "b";
  }, true);
  settle();
  // The presets work with the key off and turn it on.
  // A green screen with a white square: the green's mean, preset 2's values.
  SmallPicture green = solidPicture(10, 200, 30);
  for (int y = 30; y < 60; ++y)
    for (int x = 60; x < 100; ++x)
      for (int c = 0; c < 3; ++c) green.rgba[(y * 160 + x) * 4 + c] = 255;
  {
    FakePictureRead read(green);
    pushButton(page, "2")->click();
    settle();
  }
  const ColourKey& k = store.input("a")->colourKey;
  EXPECT_TRUE(k.enabled);
  EXPECT_EQ(k.colour, "#0AC81E");
  EXPECT_DOUBLE_EQ(k.chromaKey, 0.42);
  EXPECT_TRUE(k.chromaFilter && k.antiAliasing);
  EXPECT_EQ(k.antiAliasingLevel, "Low");
  EXPECT_DOUBLE_EQ(k.red, 0.2);
  EXPECT_DOUBLE_EQ(k.lumaKey, 0.3);
  EXPECT_EQ(k.keyFillInput, "b");
  EXPECT_TRUE(strength->isEnabled());

  // A grey picture and no read at all: the colour stays, the preset applies.
  for (const std::optional<SmallPicture>& picture :
       {std::optional<SmallPicture>(solidPicture(128, 128, 128)), std::optional<SmallPicture>()}) {
    FakePictureRead read(picture);
    pushButton(page, "3")->click();
    settle();
    EXPECT_EQ(store.input("a")->colourKey.colour, "#0AC81E");
    EXPECT_EQ(store.input("a")->colourKey.antiAliasingLevel, "Medium");
  }
  // Reset: defaults, key on, luma key and key/fill input survive.
  store.updateInput("a", [](InputState& s) { s.colourKey.enabled = false; }, true);
  settle();
  pushButton(page, "Reset")->click();
  settle();
  ColourKey expected;
  expected.enabled = true;
  expected.lumaKey = 0.3;
  expected.keyFillInput = "b";
  EXPECT_EQ(store.input("a")->colourKey, expected);
}

TEST_F(ColourKeyPage, KeyFillListLeavesItselfOutAndNoneRemovesTheField) {
  InputSettingsWindow* w = open("a", "Colour Key");
  auto* fill = w->pages()->currentWidget()->findChild<QComboBox*>("keyFillInput");
  ASSERT_NE(fill, nullptr);
  ASSERT_EQ(fill->count(), 3);
  EXPECT_EQ(fill->itemText(0), "None");
  EXPECT_EQ(fill->itemText(1), "2 Input b");
  Q_EMIT fill->activated(2);
  settle();
  EXPECT_EQ(store.input("a")->colourKey.keyFillInput, "c");
  EXPECT_EQ(fill->currentIndex(), 2);
  Q_EMIT fill->activated(0);
  settle();
  EXPECT_FALSE(store.input("a")->colourKey.keyFillInput.has_value());
  // A stored key that names no input shows as stored, marked.
  store.updateInput("a", [](InputState& s) { s.colourKey.keyFillInput = "gone"; }, true);
  settle();
  EXPECT_EQ(fill->currentText(), "gone (no such input)");
}

using MaskPage = InputSettingsFixture;

TEST_F(MaskPage, ShapesShowTheirControlsAndTheSplitAngleFoldsTheTilt) {
  InputSettingsWindow* w = open("a", "Mask");
  QWidget* page = w->pages()->currentWidget();
  auto* shape = page->findChild<QComboBox*>("maskShape");
  SliderBox* angle = sliderLabelled(page, "Angle");
  SliderBox* width = sliderLabelled(page, "Width");
  ASSERT_TRUE(shape && angle && width);
  EXPECT_EQ(shape->currentText(), "None");
  EXPECT_FALSE(width->isEnabled());
  EXPECT_FALSE(angle->isVisibleTo(page));

  Q_EMIT shape->activated(5);  // Split: keep the left
  settle();
  EXPECT_EQ(store.input("a")->mask.shape, "SplitLeft");
  EXPECT_TRUE(angle->isVisibleTo(page));
  EXPECT_FALSE(width->isVisibleTo(page));
  EXPECT_TRUE(angle->isEnabled());

  // Stored angle and tilt shown together, clamped; a change folds the tilt.
  const std::tuple<double, double, double> shown[] = {{10, 0.6, 55}, {170, 1.1, 180}};
  for (const auto& [a, r, expect] : shown) {
    store.updateInput("a", [a = a, r = r](InputState& s) {
      s.mask.angle = a;
      s.mask.radius = r;
    }, true);
    settle();
    EXPECT_EQ(angle->value(), expect);
  }
  angle->field()->setValue(56);
  settle();
  EXPECT_EQ(store.input("a")->mask.angle, 56);
  EXPECT_EQ(store.input("a")->mask.radius, 0.1);

  // Reset keeps the shape; an unknown stored shape shows as stored and
  // enables.
  store.updateInput("a", [](InputState& s) {
    s.mask.shape = "Ellipse";
    s.mask.x = 0.2;
    s.mask.feather = 0.3;
    s.mask.invert = true;
  }, true);
  settle();
  page->findChild<QPushButton*>("maskReset")->click();
  settle();
  MaskState expected;
  expected.shape = "Ellipse";
  EXPECT_EQ(store.input("a")->mask, expected);
  store.updateInput("a", [](InputState& s) { s.mask.shape = "Star"; }, true);
  settle();
  EXPECT_EQ(shape->currentText(), "Star");
  EXPECT_TRUE(width->isEnabled());
}

}  // namespace
}  // namespace brv::test
