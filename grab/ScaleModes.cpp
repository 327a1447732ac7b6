#include "grab/ScaleModes.h"

namespace vitrine {

std::optional<ScaleMode> ScaleModeTable::ModeFor(int index) const {
  if (index < 0 || index >= static_cast<int>(bytes.size())) return std::nullopt;
  const std::uint8_t byte = bytes[static_cast<std::size_t>(index)];
  if (byte >= kScaleModeCount) return std::nullopt;
  return static_cast<ScaleMode>(byte);
}

bool ApplyScaleModeChoice(const ScaleModeTable& table, int selectedIndex, ScaleModeTarget& view) {
  const std::optional<ScaleMode> mode = table.ModeFor(selectedIndex);
  if (!mode) return false;
  view.SetScaleMode(*mode);
  return true;
}

}  // namespace vitrine
