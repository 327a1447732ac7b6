#pragma once

#include <cstddef>
#include <functional>

namespace vitrine::testing {

// A stack far smaller than the main thread's 8 MiB: a walk that recursed
// once per level of a 10,000-deep nest would overflow it.
inline constexpr std::size_t kSmallStackBytes = 256 * 1024;

// Runs `body` on a thread of its own whose stack holds `stackBytes`, and
// waits for it. (std::thread cannot be given a stack size.)
void RunOnSmallStack(const std::function<void()>& body, std::size_t stackBytes = kSmallStackBytes);

}  // namespace vitrine::testing
