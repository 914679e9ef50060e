#pragma once

#include <QRect>
#include <cstdint>

// What the tests' other program (peer.cpp) shows, so that screenshots can tell it apart from
// the viewer: colours that no picture of the tests (all gray) and no part of the viewer has.
inline constexpr std::uint32_t kDeskColour = 0x00a000;   // the root window
inline constexpr std::uint32_t kPanelColour = 0xff00ff;  // the docked panel
inline constexpr int kPanelHeight = 32;                  // at the screen's bottom edge
// Where the drag source asks to stand, clear of the viewer's centred window.
inline const QRect kDragSourceRect(10, 10, 100, 100);
