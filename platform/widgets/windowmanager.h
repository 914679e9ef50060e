#pragma once

#include <functional>

class QColor;
class QWidget;

// What the window manager does with a top-level window, beyond what Qt tells the window itself.
// Off X11 (the offscreen platform of the tests included) the window system covers the screen
// on its own and Qt reports the frame with every change.

// Whether the window system makes a window full screen when its state asks for it. On X11 a
// window manager does when it offers full screen; with none, the window has to take the
// screen's geometry itself.
bool WindowManagerGivesFullScreen(const QWidget& window);

// Calls `changed` whenever the window manager changes the frame it draws around `window`, after
// Qt has taken the change in. Qt itself tells the window only with its next move or resize, and
// a frame may change without either, for instance when full screen ends in place. Ends with the
// window.
void WatchFrame(QWidget& window, std::function<void()> changed);

// Has the window system fill the area that a resize adds to `window` with `colour` at once, until
// the window paints it there. Left to itself, a window manager's frame shows through (white
// under openbox) for the frame or two that the window takes to paint.
void FillNewAreaWith(QWidget& window, const QColor& colour);
