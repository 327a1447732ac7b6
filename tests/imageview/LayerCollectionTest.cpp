#include "platform/imageview/LayerCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vitrine {
namespace {

// Records what reaches it, like a rubber band or lens would react.
class RecordingLayer : public Layer {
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
