#pragma once

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Sizing and placing the message window, free of widgets.
//
// The window's limits are outer sizes: the window with a dialog frame of
// 3-pixel borders and a 23-pixel caption around its client area, as the
// window was designed. On Linux the frame belongs to the window manager and
// differs from one to the next, so every outer size here is the client size
// plus that design frame (MESSAGE_FRAME), whatever frame the window finally
// gets. This keeps the client area, and everything in it, as designed: 404 x
// 139 at the start, at least 103 wide with one button (109 outer). The outer
// rectangle's top left corner is where QWidget::move() puts the window's own
// frame.

inline constexpr int MESSAGE_MIN_WIDTH = 109;
inline constexpr int MESSAGE_MAX_WIDTH = 410;
inline constexpr int MESSAGE_MIN_HEIGHT = 144;
inline constexpr int MESSAGE_BUTTON_SPACING = 88; // between the buttons' left edges
inline constexpr int MESSAGE_TEXT_MARGIN = 6;     // added to the widest line
inline constexpr QMargins MESSAGE_FRAME(3, 26, 3, 3);

// What the window is laid out for.
struct MessageLayoutInput {
    QString message;
    QFont font;
    int captionLines = 0; // lines of the button captions
    bool hasCheckBox = false;

    // The window as designed: client size, text area and check box height.
    QSize designClient;
    QRect designMemo;
    int checkBoxHeight = 0;

    QRect workArea;     // of the screen the window opens on
    QRect activeWindow; // its frame's rectangle; null when no window is active
};

struct MessageLayout {
    QRect outer;        // the window with MESSAGE_FRAME around it, on the screen
    QSize client;       // the client area
    int memoHeight = 0; // the text area's height
    int lineHeight = 0;
    int lineCount = 0; // displayed lines, wrapped at the design width
};

// The buttons shown for this many lines of captions: one to three; with no
// line, or more than three, Button1 alone with its design caption.
int ShownButtons(int captionLines);

// The default button for the number asked for: at most the number of buttons
// shown; 2 and 3 pick Button2 and Button3, anything else Button1.
int DefaultButton(int requested, int captionLines);

MessageLayout LayOutMessageWindow(const MessageLayoutInput &input);

// The outer top left corner for a window of this outer size: centred over the
// active window (halves rounded toward zero), or on the work area when no
// window is active; then pulled back inside the work area, its left and top
// edges winning over its right and bottom ones.
QPoint PlaceMessageWindow(const QSize &outer, const QRect &workArea, const QRect &activeWindow);
