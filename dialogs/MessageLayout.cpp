/*
 * Works out the message window's size and place from the text, the captions and the design sizes.
 * The steps run in a fixed order: wrap the text, grow the height, narrow the width, make room for
 * the buttons, drop the check box, then place the result. The limits are applied again after each
 * change, so every step starts from a permitted size.
 */
#include "dialogs/MessageLayout.h"

#include "dialogs/Anchors.h"
#include "dialogs/MessageText.h"

#include <algorithm>

namespace
{

// The window's size limits; like the platform's size constraints, a maximum
// is applied first and a minimum wins over it.
struct SizeLimits {
    int minWidth = 0;
    int maxWidth = 0;
    int minHeight = 0;
    int maxHeight = 0;

    QSize Apply(QSize size) const
    {
        // A work area lower than the minimum height therefore still gives the minimum.
        size.setWidth(std::max(minWidth, std::min(size.width(), maxWidth)));
        size.setHeight(std::max(minHeight, std::min(size.height(), maxHeight)));
        return size;
    }
};

} // namespace

int ShownButtons(int captionLines)
{
    return captionLines >= 1 && captionLines <= 3 ? captionLines : 1;
}

int DefaultButton(int requested, int captionLines)
{
    const int shown = ShownButtons(captionLines);
    // Clamped before the choice: 5 with two captions becomes 2, while 0 or a negative number falls
    // to 1.
    if (requested > shown)
        requested = shown;
    return requested == 2 || requested == 3 ? requested : 1;
}

MessageLayout LayOutMessageWindow(const MessageLayoutInput &input)
{
    const QSize frame(MESSAGE_FRAME.left() + MESSAGE_FRAME.right(),
                      MESSAGE_FRAME.top() + MESSAGE_FRAME.bottom());
    SizeLimits limits{MESSAGE_MIN_WIDTH, MESSAGE_MAX_WIDTH, MESSAGE_MIN_HEIGHT,
                      input.workArea.height()};
    QSize outer = limits.Apply(input.designClient + frame);

    // The text area keeps its distance to the window's right edge.
    const auto memoWidth = [&] {
        // Reads outer by reference, so each call gives the width for the size reached so far.
        return input.designMemo.width() + outer.width() - frame.width() -
               input.designClient.width();
    };

    MessageLayout layout;
    layout.memoHeight = input.designMemo.height();
    layout.lineHeight = LineHeight(input.font);
    // Wrapped once, at the starting width. The narrowing below leaves room for the widest line, so
    // these breaks still hold.
    const QStringList lines = DisplayedLines(input.message, input.font, memoWidth());
    layout.lineCount = int(lines.size());
    const int textHeight = layout.lineHeight * layout.lineCount;
    // The text area only grows; a short text keeps the design height.
    if (textHeight > layout.memoHeight) {
        outer.rheight() += textHeight - layout.memoHeight;
        layout.memoHeight = textHeight;
        outer = limits.Apply(outer);
    }

    const int textWidth = WidestLine(lines, input.font) + MESSAGE_TEXT_MARGIN;
    // With a text area of 300 and a widest line of 194, textWidth is 200 and the window loses 100.
    if (textWidth < memoWidth()) {
        outer.rwidth() -= memoWidth() - textWidth;
        outer = limits.Apply(outer);
    }

    // Raises the minimum from 109 to 197 for two buttons and 285 for three, which may widen a
    // window just narrowed to its text.
    limits.minWidth += MESSAGE_BUTTON_SPACING * (ShownButtons(input.captionLines) - 1);
    outer = limits.Apply(outer);

    if (!input.hasCheckBox) {
        outer.rheight() -= input.checkBoxHeight;
        outer = limits.Apply(outer);
    }

    layout.client = outer - frame;
    layout.outer = QRect(PlaceMessageWindow(outer, input.workArea, input.activeWindow), outer);
    return layout;
}

QPoint PlaceMessageWindow(const QSize &outer, const QRect &workArea, const QRect &activeWindow)
{
    const QRect over = activeWindow.isNull() ? workArea : activeWindow;
    const QPoint centred = CentredOver(outer, over);
    int left = centred.x();
    int top = centred.y();
    // Left plus width is used because QRect::right() lies one pixel short of the edge. A window
    // 410 wide centred at 1695 on a work area from 0 to 1920 would end at 2105, so it moves to
    // 1510.
    if (left + outer.width() > workArea.left() + workArea.width())
        left = workArea.left() + workArea.width() - outer.width();
    if (top + outer.height() > workArea.top() + workArea.height())
        top = workArea.top() + workArea.height() - outer.height();
    left = std::max(left, workArea.left());
    top = std::max(top, workArea.top());
    return {left, top};
}
