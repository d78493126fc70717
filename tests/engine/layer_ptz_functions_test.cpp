// The layer functions (switching, binding and moving layers under their
// Layer and MultiViewOverlay names) and the virtual PTZ camera that moves
// an input's main position when no camera control takes the call.
#include <gtest/gtest.h>

#include "function_fixture.h"

namespace brv {
namespace {

using test::FunctionTest;

// Runs functions by name on input "a", titled "Red", and reads the result from its layers or its
// main position. Function values count layers from one while the tests index from zero, so value
// "2" is layers()[1]. Moves are checked by marking each layer with its own zoom and reading the
// zooms back as an order. For PTZ calls the pan limit is the zoom less one, so a picture at zoom 1
// cannot pan at all.
class LayerFunctions : public FunctionTest {
 protected:
  std::vector<LayerState>& layers() { return in("a").layers; }
  // Marks the first four layers by their zoom 1..4 and keeps only those.
  void fourLayers() {
    // Both the size and the content are reset, so nothing from an earlier move carries over into
    // the next case.
    layers().resize(4);
    for (size_t i = 0; i < 4; ++i) {
      layers()[i] = LayerState();
      layers()[i].position.zoom = static_cast<double>(i + 1);
    }
  }
  std::vector<double> order() {
    std::vector<double> zooms;
    for (const auto& l : layers()) zooms.push_back(l.position.zoom);
    return zooms;
  }
};

TEST_F(LayerFunctions, SwitchingLayers) {
  layers()[0].enabled = false;
  // Without a value the call means the first layer.
  run("LayerOnOff", "a");
  EXPECT_TRUE(layers()[0].enabled);
  layers()[1].enabled = false;
  // The fraction is cut off, not rounded: 2.7 is layer 2.
  run("LayerOn", "a", "2.7");
  EXPECT_TRUE(layers()[1].enabled);
  run("MultiViewOverlayOff", "a", "2");
  EXPECT_FALSE(layers()[1].enabled);
  run("MultiViewOverlay", "a", "2");
  EXPECT_TRUE(layers()[1].enabled);

  const auto before = layers();
  // Below the first layer, past the last, too large for an integer, and negative: none may reach a
  // layer.
  for (const char* value : {"0", "99", "1e30", "-3"}) {
    SCOPED_TRACE(value);
    const auto revision = Store::get().editRevision();
    run("LayerOff", "a", value);
    EXPECT_EQ(layers(), before);
    EXPECT_GT(Store::get().editRevision(), revision);  // still marked unsaved
  }
  EXPECT_EQ(failure("LayerOn", "nothing", "1"), "Input not found");
}

TEST_F(LayerFunctions, BindingLayers) {
  layers()[1].enabled = false;
  // The first part is the layer, the second the input, here by its number; "Blue" below finds the
  // same input by its title.
  run("SetLayer", "a", "2,2");
  EXPECT_EQ(layers()[1].input, "b");
  EXPECT_TRUE(layers()[1].enabled);
  run("SetMultiViewOverlay", "a", "3,Blue");
  EXPECT_EQ(layers()[2].input, "b");
  layers()[1].enabled = false;
  // Leaving the input out clears the binding, yet the layer is still switched on.
  run("SetLayer", "a", "2");
  EXPECT_FALSE(layers()[1].input.has_value());
  EXPECT_TRUE(layers()[1].enabled);
  // An input that is not found also clears the binding instead of keeping the "b" set above.
  run("SetLayer", "a", "3,nothing");
  EXPECT_FALSE(layers()[2].input.has_value());
}

TEST_F(LayerFunctions, MovingLayers) {
  struct Move {
    const char* value;
    std::vector<double> expected;
  };
  // "3,1" takes layer 3 out and puts it first, so 1 and 2 each slip back a place. A target outside
  // the list is clamped: 9 means the last place and -5 the first. A layer 0 does not exist, so
  // nothing moves.
  const std::vector<Move> moves = {
      {"3,1", {3, 1, 2, 4}}, {"1,9", {2, 3, 4, 1}}, {"1", {1, 2, 3, 4}},
      {"0,2", {1, 2, 3, 4}}, {"2,-5", {2, 1, 3, 4}}, {"4,3", {1, 2, 4, 3}},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.value);
    fourLayers();
    // Marks one layer beyond its position, to show that the whole layer travels and not just the
    // zoom.
    layers()[2].input = "b";
    layers()[2].cropping = true;
    run("MoveMultiViewOverlay", "a", m.value);
    EXPECT_EQ(order(), m.expected);
    for (const auto& l : layers())
      if (l.position.zoom == 3) {
        EXPECT_TRUE(l.input == "b" && l.cropping);
      }
  }
  // A layer or place that does not read is refused, not taken as 1.
  fourLayers();
  for (const auto& [value, part] : {std::pair{"two,1", "two"}, {"3,first", "first"}})
    EXPECT_EQ(failure("MoveMultiViewOverlay", "a", value),
              std::string("Value is not a number: ") + part);
  EXPECT_EQ(order(), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(LayerFunctions, VirtualPtzMovesTheMainPosition) {
  Position& p = in("a").positionMain;
  run("PTZMoveLeft", "a");
  EXPECT_EQ(p.panX, 0);  // zoom 1: stays centred
  p.zoom = 1.5;
  // Twenty steps of 0.04 would reach 0.8, but zoom 1.5 allows a pan of 0.5 at most.
  for (int i = 0; i < 20; ++i) run("PTZMoveLeft", "a");
  EXPECT_DOUBLE_EQ(p.panX, 0.5);
  run("PTZMoveDownRight", "a");
  EXPECT_DOUBLE_EQ(p.panX, 0.46);
  EXPECT_DOUBLE_EQ(p.panY, 0.04);

  p = Position();
  run("PTZZoomIn", "a", "10");
  // At value 10 a step multiplies the zoom by 1.8, and zooming out divides by the same factor.
  EXPECT_DOUBLE_EQ(p.zoom, 1.8);
  for (int i = 0; i < 5; ++i) run("PTZZoomIn", "a", "10");
  // 1.8 times 1.8 is 3.24 and the next step would give 5.83, so the zoom stops at its limit of 5.
  EXPECT_EQ(p.zoom, 5);
  // 4 is the furthest pan at zoom 5, so zooming out has to pull it in.
  p.panX = 4;
  run("PTZZoomOut", "a", "10");
  EXPECT_DOUBLE_EQ(p.zoom, 5 / 1.8);
  EXPECT_DOUBLE_EQ(p.panX, 5 / 1.8 - 1);  // pulled inside the new limit
  for (int i = 0; i < 5; ++i) run("PTZZoomOut", "a", "10");
  EXPECT_EQ(p.zoom, 1);
  EXPECT_EQ(p.panX, 0);

  p.zoom = 2;
  // Values this small all give the same least step, so zero does not stop the move and a negative
  // one does not reverse it.
  for (const char* tiny : {"0", "-4", "0.001"}) {
    p.panY = 0;
    run("PTZMoveDown", "a", tiny);
    EXPECT_DOUBLE_EQ(p.panY, 0.0008) << tiny;
  }

  // Pan and zoom steps leave these fields alone; home has to reset the entire position.
  p.rotate = 30;
  p.cropX2 = 0.5;
  p.zoomX = 2;
  run("PTZHome", "a");
  EXPECT_EQ(p, Position());
  run("PTZFocusNear", "a");  // no move: nothing
  EXPECT_EQ(p, Position());
  EXPECT_EQ(failure("PTZMoveLeft", "nothing"), "Input not found");

  const size_t count = production().inputs.size();
  p.zoom = 2;
  run("PTZCreateVirtualInput", "a");
  EXPECT_EQ(production().inputs.size(), count + 1);
  // Looked up again instead of read through p, because adding an input may move the inputs in
  // memory.
  EXPECT_EQ(in("a").positionMain.zoom, 2);
}

// With no camera to take the call, a step the picture cannot make says
// why; one it can make moves it.
TEST_F(LayerFunctions, VirtualPtzThatCannotMoveSaysWhy) {
  const std::string none = "Nothing changed: Input 1 (Red) has no PTZ camera";
  struct Case {
    const char* name;
    // Zoom 1.5 with pan 0.5 is exactly at the edge, so a further move left has nowhere to go.
    double zoom, panX;
    const char* value;
    // Empty means the picture moved and there is nothing to report.
    std::string answer;
  } cases[] = {
      {"PTZMoveUp", 1, 0, "", none + ", and its picture is not zoomed in"},
      {"PTZZoomOut", 1, 0, "", none + ", and its picture is not zoomed in"},
      {"PTZHome", 1, 0, "", none + ", and its picture is at the home position already"},
      {"PTZZoomIn", 5, 0, "", none + ", and its picture is zoomed in all the way"},
      {"PTZMoveLeft", 1.5, 0.5, "", none + ", and its picture is at the edge already"},
      {"PTZFocusAuto", 1, 0, "", none},
      {"PTZMoveStop", 1.5, 0, "", none},
      {"PTZZoomStop", 1.5, 0, "", none},
      {"PTZMoveUp", 1.5, 0, "abc", "Value is not a number: abc"},
      {"PTZMoveLeft", 1.5, 0, "", ""},
      {"PTZHome", 1.5, 0, "", ""},
  };
  for (const Case& c : cases) {
    Position& p = in("a").positionMain;
    p = Position();
    p.zoom = c.zoom;
    p.panX = c.panX;
    const Position before = p;
    // An answer may come back as the result or be thrown; both are held against the same text.
    try {
      EXPECT_EQ(run(c.name, "a", c.value), c.answer) << c.name;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.answer) << c.name;
    }
    // The position changes exactly when the answer is empty, so a refused step cannot move the
    // picture unnoticed.
    EXPECT_EQ(in("a").positionMain != before, c.answer.empty()) << c.name;
  }
}

TEST_F(LayerFunctions, ACameraControlTakesPtzCallsFirst) {
  std::string taken;
  // Returning true takes the call; false lets it go on to the built-in function.
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall& c) {
    if (name.rfind("PTZ", 0) != 0) return false;
    taken = name + " " + c.input();
    return true;
  });
  // The hook gets the function's registered spelling and the input's key, even though the call
  // used lower case and the title.
  run("ptzmoveleft", "Red", "1");
  EXPECT_EQ(taken, "PTZMoveLeft a");
  EXPECT_EQ(in("a").positionMain, Position());
}

}  // namespace
}  // namespace brv
