#pragma once

// The six scrolling keys of the main window as plain steps: each key, in the
// smooth or the jump mode, is a list of target positions, each computed from
// the position the step before reached after clamping.

#include <optional>
#include <vector>

namespace vandrelle {

// The scroll area: 785 rows of content in a 335-row view.
inline constexpr int kScrollRange = 785;
inline constexpr int kScrollView = 335;
inline constexpr int kScrollMax = kScrollRange - kScrollView; // 450

enum class ScrollKey { PageUp, PageDown, Up, Down, Home, End };

// The virtual-key code of each key, the order in which the handler tests them.
[[nodiscard]] std::optional<ScrollKey> scrollKeyForVirtualKey(int virtualKey);

[[nodiscard]] constexpr int clampScrollPosition(int position) {
    return position < 0 ? 0 : position > kScrollMax ? kScrollMax : position;
}

// The positions one key press visits, clamped, one per step; a smooth loop
// always runs all its steps, even those that move nothing.
[[nodiscard]] std::vector<int> scrollSteps(ScrollKey key, bool smooth, int position);

} // namespace vandrelle
