#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/imageview/ScaleMode.h"

namespace vitrine {

// Turns a scale-mode radio group's selected index (0-based) into the view's
// scale mode. Each window holds its own copy; the radio groups have four
// items, so only the first four bytes are ever used.
struct ScaleModeTable {
  std::array<std::uint8_t, kScaleModeCount> bytes{0, 1, 2, 3, 4, 5};

  // The mode for `index`, or nothing when no entry exists for it (a radio
  // group with no selection reports -1).
  std::optional<ScaleMode> ModeFor(int index) const;
};

// The work of rgScaleModeClick: sets the mode that `table` gives for the
// radio group's `selectedIndex` on `view`, which re-centres it even when the
// mode is unchanged. An index without an entry leaves the view as it is.
// Returns whether a mode was set.
bool ApplyScaleModeChoice(const ScaleModeTable& table, int selectedIndex, ScaleModeTarget& view);

}  // namespace vitrine
