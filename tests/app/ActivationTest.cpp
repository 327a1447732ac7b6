#include "app/Activation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vitrine {
namespace {

using Focus = ActivationTracker::Focus;

// One step of a session: the focus moving, a modal window closing, or the
// main window coming on screen.
struct Step {
  enum Kind { Move, Unblock, Show } kind = Move;
  Focus focus = Focus::Nobody;
  bool dialogOpen = false;
};

Step To(Focus focus, bool dialogOpen = false) { return {Step::Move, focus, dialogOpen}; }
Step Unblock(bool dialogOpen = false) { return {Step::Unblock, Focus::Nobody, dialogOpen}; }
Step Shown() { return {Step::Show, Focus::Nobody, false}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
  // Whether each step activates the main window.
  std::vector<bool> activates;
};

class ActivationCase : public testing::TestWithParam<Case> {};

TEST_P(ActivationCase, ActivatesExactlyWhenTheMainWindowBecomesTheProgramsActiveWindow) {
  ActivationTracker tracker;
  std::vector<bool> seen;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::Move:
        seen.push_back(tracker.FocusChanged(step.focus, step.dialogOpen));
        break;
      case Step::Unblock:
        seen.push_back(tracker.Unblocked(step.dialogOpen));
        break;
      case Step::Show:
        seen.push_back(tracker.Shown());
        break;
    }
  }
  EXPECT_EQ(seen, GetParam().activates);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ActivationCase,
    testing::Values(Case{"FirstFocus", {To(Focus::MainWindow)}, {true}},
                    Case{
                        "FocusStayingIsNoNewActivation", {To(Focus::MainWindow), To(Focus::MainWindow)}, {true, false}},
                    Case{"BackFromAnotherProgramIsNone",
                         {To(Focus::MainWindow), To(Focus::Nobody), To(Focus::MainWindow)},
                         {true, false, false}},
                    Case{"BackFromAnotherWindowOfTheProgram",
                         {To(Focus::MainWindow), To(Focus::OwnWindow), To(Focus::MainWindow)},
                         {true, false, true}},
                    Case{"MenusAndTipsTakeNoActivation",
                         {To(Focus::MainWindow), To(Focus::PopupOrTip), To(Focus::MainWindow)},
                         {true, false, false}},
                    Case{"ModalWindowClosingActivatesAndTheFocusAfterItDoesNot",
                         {To(Focus::MainWindow), To(Focus::OwnWindow), Unblock(), To(Focus::MainWindow)},
                         {true, false, true, false}},
                    Case{"ErrorBoxOpenIgnoresFocusAndItsClosingIsNoActivation",
                         {To(Focus::MainWindow), To(Focus::OwnWindow, true), Unblock(true), To(Focus::MainWindow)},
                         {true, false, false, false}},
                    Case{"ModalClosingBeforeAnyFocus", {Unblock(), To(Focus::MainWindow)}, {true, false}},
                    // No window manager, or one that gives the focus elsewhere.
                    Case{"ShownWithoutAnyFocus", {Shown()}, {true}},
                    Case{"ShownThenTheFirstFocusIsNoSecondActivation", {Shown(), To(Focus::MainWindow)}, {true, false}},
                    Case{"FocusBeforeTheFirstExposureActivatesOnce", {To(Focus::MainWindow), Shown()}, {true, false}},
                    Case{"ShownThenAnotherProgramThenBackIsNone",
                         {Shown(), To(Focus::Nobody), To(Focus::MainWindow)},
                         {true, false, false}},
                    Case{"ShownThenBackFromAnotherWindowOfTheProgram",
                         {Shown(), To(Focus::OwnWindow), To(Focus::MainWindow)},
                         {true, false, true}},
                    Case{"ShownAgainAfterBeingHiddenIsNone", {Shown(), Shown()}, {true, false}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vitrine
