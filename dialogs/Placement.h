#pragma once

#include <QRect>
#include <QSize>

// Where a tool window of the main window stands (Changes, Find Setting,
// Compare): beside the main window where the screen has room for it, so
// that it covers none of the main window's controls.
//
// screen is the work area of the screen the main window is on, mainFrame
// the main window's frame and size the tool window's frame size. The result
// is the tool window's frame: to the right of the main window where it
// fits, else to the left, else at the screen's edge with more room; level
// with the main window's top, and always whole on the screen (smaller than
// size where the screen is smaller).
QRect PlacedBeside(const QRect &screen, const QRect &mainFrame, const QSize &size);

// Where a tool window whose frame is `frame` goes so that it no longer
// covers `control` (a control of the main window, in screen coordinates):
// the nearest place left of, right of, above or below the control that
// holds the whole window; where none does, the room there that comes
// nearest, with the window made smaller to fit it but no smaller than
// `least`. The frame as it is when it covers nothing of the control, or
// when no room holds even `least`.
QRect MovedOffControl(const QRect &screen, const QRect &frame, const QRect &control,
                      const QSize &least);
