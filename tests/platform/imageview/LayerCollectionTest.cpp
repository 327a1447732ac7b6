#include "platform/imageview/LayerCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vitrine {
namespace {

// Records what reaches it, like a rubber band or lens would react.
class RecordingLayer : public PositionedLayer {
 public:
  RecordingLayer(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  ~RecordingLayer() override { log_.push_back(name_ + " destroyed"); }
  void MouseDown(const LayerMouseEvent& e) override { Log("down", e); }
  void MouseMove(const LayerMouseEvent& e) override { Log("move", e); }
  void MouseUp(const LayerMouseEvent& e) override { Log("up", e); }

 private:
  void Log(const char* what, const LayerMouseEvent& e) {
    log_.push_back(name_ + " " + what + " " + std::to_string(e.position.x) + "," + std::to_string(e.position.y));
  }
  std::string name_;
  std::vector<std::string>& log_;
};

LayerMouseEvent At(int x, int y) { return {LayerMouseEvent::Button::Left, {x, y}}; }

TEST(LayerCollection, OrderAddRemoveAndBringToFront) {
  std::vector<std::string> log;
  LayerCollection layers;
  int changes = 0;
  layers.OnChange = [&] { ++changes; };
  auto& a = layers.Add<RecordingLayer>("a", log);
  auto& b = layers.Add<RecordingLayer>("b", log);
  auto& c = layers.Add<RecordingLayer>("c", log);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(a.Index(), 0);
  EXPECT_EQ(c.Index(), 2);
  a.BringToFront();
  EXPECT_EQ(&layers.At(0), &b);
  EXPECT_EQ(&layers.At(1), &c);
  EXPECT_EQ(&layers.At(2), &a);
  layers.Remove(&c);
  EXPECT_EQ(log, (std::vector<std::string>{"c destroyed"}));
  EXPECT_EQ(layers.Count(), 2);
  EXPECT_EQ(b.Collection(), &layers);
  Layer stranger;
  layers.Remove(&stranger);  // not ours: ignored
  EXPECT_EQ(layers.Count(), 2);
}

TEST(LayerCollection, OptionsWordAndNoUpdate) {
  LayerCollection layers;
  int changes = 0;
  auto& layer = layers.Add();
  layers.OnChange = [&] { ++changes; };
  EXPECT_EQ(layer.Options(), Layer::kVisible);
  layer.SetOptions(0xB0000000u);
  EXPECT_TRUE(layer.Visible());
  EXPECT_TRUE(layer.MouseEvents());
  // With the no-update bit set the layer's own changes stay quiet.
  const int before = changes;
  layer.SetLocation({1, 2, 3, 4});
  EXPECT_EQ(changes, before);
  layer.SetOptions(Layer::kVisible);
  layer.SetLocation({5, 6, 7, 8});
  EXPECT_EQ(changes, before + 2);
}

TEST(LayerCollection, ScaledLayerFollowsTheMapping) {
  LayerCollection layers;
  auto& layer = layers.Add();
  layer.SetLocation({10, 20, 30, 40});
  EXPECT_EQ(layer.ViewRect(), (FloatRect{10, 20, 30, 40}));
  layer.SetScaled(true);
  layers.SetMapping({2, 0.5f, -100, 7});
  EXPECT_EQ(layer.ViewRect(), (FloatRect{-80, 17, -40, 27}));
}

TEST(LayerCollection, MouseGoesToTheTopmostHitLayerUntilRelease) {
  std::vector<std::string> log;
  LayerCollection layers;
  auto& low = layers.Add<RecordingLayer>("low", log);
  low.SetLocation({0, 0, 100, 100});
  low.SetMouseEvents(true);
  auto& high = layers.Add<RecordingLayer>("high", log);
  high.SetLocation({50, 50, 150, 150});
  high.SetMouseEvents(true);
  auto& deaf = layers.Add<RecordingLayer>("deaf", log);
  deaf.SetLocation({0, 0, 200, 200});  // no mouse events: never hit

  EXPECT_EQ(layers.LayerAt({60, 60}), &high);
  EXPECT_EQ(layers.LayerAt({10, 10}), &low);
  EXPECT_EQ(layers.LayerAt({180, 180}), nullptr);

  EXPECT_TRUE(layers.MouseDown(At(60, 60)));
  EXPECT_TRUE(layers.MouseMove(At(10, 10)));  // dragged off: still the pressed layer
  EXPECT_TRUE(layers.MouseUp(At(5, 5)));
  EXPECT_EQ(layers.MouseCapture(), nullptr);
  EXPECT_FALSE(layers.MouseDown(At(180, 180)));
  EXPECT_FALSE(layers.MouseUp(At(180, 180)));
  high.SetVisible(false);
  EXPECT_EQ(layers.LayerAt({60, 60}), &low);
  EXPECT_EQ(log, (std::vector<std::string>{"high down 60,60", "high move 10,10", "high up 5,5"}));
}

TEST(LayerCollection, RemovingThePressedLayerEndsTheCapture) {
  std::vector<std::string> log;
  LayerCollection layers;
  auto& layer = layers.Add<RecordingLayer>("lens", log);
  layer.SetLocation({0, 0, 10, 10});
  layer.SetMouseEvents(true);
  ASSERT_TRUE(layers.MouseDown(At(1, 1)));
  layers.Remove(&layer);
  EXPECT_EQ(layers.MouseCapture(), nullptr);
  EXPECT_FALSE(layers.MouseMove(At(2, 2)));
  EXPECT_FALSE(layers.MouseUp(At(2, 2)));
}

// A layer that says when it is destroyed.
class TrackedLayer : public PositionedLayer {
 public:
  explicit TrackedLayer(std::vector<std::string>& log) : log_(log) {}
  ~TrackedLayer() override { log_.push_back("destroyed"); }

 private:
  std::vector<std::string>& log_;
};

// A rubber band removes itself when the button goes up: its hook, a
// std::function held by the layer, is still running when it asks.
TEST(LayerCollection, AHookMayRemoveItsOwnLayerWhileItRuns) {
  std::vector<std::string> log;
  LayerCollection layers;
  auto& other = layers.Add<TrackedLayer>(log);
  auto& layer = layers.Add<TrackedLayer>(log);
  layer.SetLocation({0, 0, 10, 10});
  layer.SetMouseEvents(true);
  const std::string name(40, 'x');  // on the heap, inside the hook's captures
  layer.OnMouseUp = [&layers, &log, name](Layer& self, const LayerMouseEvent&) {
    layers.Remove(&self);
    log.push_back(name.substr(0, 3) + (self.Collection() == nullptr ? " out" : " in"));
    log.push_back(std::to_string(layers.Count()));
  };
  // A nested dispatch ends before the outer one; nothing is destroyed then.
  layer.OnMouseDown = [&layers](Layer&, const LayerMouseEvent&) { layers.MouseMove(At(1, 1)); };
  ASSERT_TRUE(layers.MouseDown(At(1, 1)));
  ASSERT_TRUE(layers.MouseUp(At(1, 1)));
  EXPECT_EQ(log, (std::vector<std::string>{"xxx out", "1", "destroyed"}));
  EXPECT_EQ(layers.Count(), 1);
  EXPECT_EQ(&layers.At(0), &other);
  EXPECT_EQ(layers.MouseCapture(), nullptr);

  // Also from a paint hook, and a Clear from a hook.
  auto& painter = layers.Add<TrackedLayer>(log);
  painter.OnPaint = [&layers, name](Layer&, Bitmap32&, const ClipRect&) {
    layers.Clear();
    EXPECT_EQ(name.size(), 40u);
  };
  Bitmap32 buffer(4, 4);
  layers.Paint(buffer, {0, 0, 4, 4});
  EXPECT_EQ(layers.Count(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"xxx out", "1", "destroyed", "destroyed", "destroyed"}));
}

TEST(LayerCollection, HooksOfAPlainLayer) {
  LayerCollection layers;
  auto& layer = layers.Add();
  layer.SetLocation({0, 0, 10, 10});
  layer.SetMouseEvents(true);
  Layer* pressed = nullptr;
  layer.OnMouseDown = [&](Layer& l, const LayerMouseEvent&) { pressed = &l; };
  layers.MouseDown(At(3, 3));
  EXPECT_EQ(pressed, &layer);
}

}  // namespace
}  // namespace vitrine
