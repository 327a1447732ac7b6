// The main window on a desktop that lacks roles: each command of a missing
// role stays in its place, disabled, with the desktop's reason as its tool
// tip; on the X11 desktop, which has them all, the same commands are there
// as always.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/qt/BalloonHint.h"
#include "platform/qt/GradientBitBtn.h"
#include "tests/support/MainWindowFixture.h"
#include "windows/FindWindow.h"
#include "windows/WindowDetails.h"
#include "windows/WindowPropertiesView.h"

namespace vitrine {
namespace {

using testing::MainWindowFixture;

// A command as the test looks at it: a menu item or a control.
struct Command {
  const char* name;
  QObject* object;
  std::string reason;  // empty: the command is offered
};

bool Enabled(QObject* object) {
  if (auto* action = qobject_cast<QAction*>(object)) return action->isEnabled();
  if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isEnabled();
  ADD_FAILURE() << "neither a menu item nor a control";
  return false;
}

QString ToolTip(QObject* object) {
  if (auto* action = qobject_cast<QAction*>(object)) return action->toolTip();
  if (auto* widget = qobject_cast<QWidget*>(object)) return widget->toolTip();
  return {};
}

// Checks each command against what its role says, and that a menu holding
// an absent command shows its tool tip.
void ExpectCommands(const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    ASSERT_NE(command.object, nullptr);
    if (command.reason.empty()) {
      EXPECT_TRUE(Enabled(command.object));
      continue;
    }
    EXPECT_FALSE(Enabled(command.object));
    EXPECT_EQ(ToolTip(command.object).toStdString(), command.reason);
    if (auto* action = qobject_cast<QAction*>(command.object)) {
      EXPECT_EQ(action->statusTip().toStdString(), command.reason);
      for (QObject* holder : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(holder)) {
          EXPECT_TRUE(menu->toolTipsVisible());
        }
      }
    }
  }
}

// The commands of the roles a desktop may lack, each with what its role
// says of itself, and two commands every desktop has.
std::vector<Command> Commands(TChooseForm& f, Desktop& desktop) {
  const std::string pick = desktop.Picker().Absence();
  const std::string pictures = desktop.Pictures().Absence();
  return {
      {"Pick Window", f.PickWindow1, pick},
      {"the crosshair", f.SpeedButton3, pick},
      {"Follow Desktop", f.FollowDesktop1, desktop.Watcher().Absence(Watched::Desktop)},
      {"Watch Events", f.WatchEvents1, desktop.Watcher().Absence(Watched::Events)},
      {"Grab in the Utils menu", f.Grab1, pictures},
      {"Grab in the pop-up menu", f.Grab2, pictures},
      {"the GRAB button", f.cyBitBtn1, pictures},
      {"Find Window", f.FindWindow1, ""},
      {"Window Details", f.WindowDetails1, ""},
  };
}

class AbsentRoles : public MainWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        ShowMainWindow(nullptr, WithheldRoles{.pictures = true, .hints = true, .picking = true, .watching = true}));
    ASSERT_TRUE(ActivateMain());
  }
};

TEST_F(AbsentRoles, EachCommandOfAMissingRoleIsDisabledAndSaysWhy) {
  ASSERT_FALSE(desktop_->Picker().Absence().empty());
  ExpectCommands(Commands(*form_, *desktop_));

  // The details window lists no properties on a desktop that cannot read
  // them, and says why.
  form_->WindowDetails1Click();
  ASSERT_TRUE(form_->DetailsForm);
  TWindowDetailsForm& details = *form_->DetailsForm;
  const std::string reason = desktop_->Watcher().Absence(Watched::Properties);
  ExpectCommands({{"the properties", details.Properties->PropertiesTree, reason},
                  {"Copy Properties", details.Properties->CopyPropertiesButton, reason}});
}

// A person who rests the pointer on the disabled crosshair reads why it
// does nothing.
TEST_F(AbsentRoles, TheCrosshairSaysWhyWhenThePointerRestsOnIt) {
  const QToolButton& crosshair = *form_->SpeedButton3;
  // Brought there from elsewhere, as a hand brings it: a pointer left
  // resting there by an earlier run enters nothing.
  ASSERT_TRUE(PointerTo(QPoint(0, 0)));
  ASSERT_TRUE(PointerTo(OnScreen(crosshair, crosshair.rect().center())));
  // The program's hints are its balloons.
  TJvBalloonHint& hints = *form_->JvBalloonHint1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return hints.HintShowing(); }, 10000));
  ASSERT_NE(hints.Balloon(), nullptr);
  EXPECT_EQ(hints.Balloon()->Text().toStdString(), desktop_->Picker().Absence());
}

// On the X11 desktop every role is there: the same commands are offered,
// and the crosshair keeps its bare look, without a tool tip.
class AllRoles : public MainWindowFixture {};

TEST_F(AllRoles, EveryCommandIsOffered) {
  const std::vector<Command> commands = Commands(*form_, *desktop_);
  for (const Command& command : commands) EXPECT_EQ(command.reason, "") << command.name;
  ExpectCommands(commands);
  EXPECT_TRUE(form_->SpeedButton3->toolTip().isEmpty());
  form_->WindowDetails1Click();
  ASSERT_TRUE(form_->DetailsForm);
  TWindowDetailsForm& details = *form_->DetailsForm;
  EXPECT_TRUE(Enabled(details.Properties->PropertiesTree));
}

}  // namespace
}  // namespace vitrine
