#pragma once

namespace vitrine {

// The red two-line label over the main image view that a failed grab shows.
class ZeroSizeNotice {
 public:
  virtual ~ZeroSizeNotice() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

}  // namespace vitrine
