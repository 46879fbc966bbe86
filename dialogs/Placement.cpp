/*
 * Works out window frames by pure rectangle arithmetic, without touching a window. PlacedBeside
 * picks a left edge from the room on either side of the main window, while MovedOffControl tries
 * the four strips around a control and keeps the best. Both leave the final fitting to OnScreen,
 * which shrinks first and then shifts.
 */
#include "dialogs/Placement.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace
{

// Moves a frame no larger than the screen onto it.
QRect OnScreen(const QRect &screen, QRect frame)
{
    // Shrinking must come first: a frame wider than the screen would give std::clamp an upper
    // bound below its lower one, which is undefined.
    frame.setSize(frame.size().boundedTo(screen.size()));
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a frame 400
    // wide may start at 1520 at most.
    frame.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
    return frame;
}

} // namespace

QRect PlacedBeside(const QRect &screen, const QRect &mainFrame, const QSize &size)
{
    const QSize shown = size.boundedTo(screen.size());
    const int roomRight = screen.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - screen.left();
    int left;
    if (roomRight >= shown.width())
        left = mainFrame.right() + 1;
    else if (roomLeft >= shown.width())
        left = mainFrame.left() - shown.width();
    else if (roomRight >= roomLeft)
        left = screen.right() - shown.width() + 1;
    else
        left = screen.left();
    return OnScreen(screen, QRect(QPoint(left, mainFrame.top()), shown));
}

QRect MovedOffControl(const QRect &screen, const QRect &frame, const QRect &control,
                      const QSize &least)
{
    if (!frame.intersects(control))
        return frame;
    // The room left of, right of, above and below the control.
    const QList<QRect> rooms{
        QRect(screen.topLeft(), QPoint(control.left() - 1, screen.bottom())),
        QRect(QPoint(control.right() + 1, screen.top()), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(screen.right(), control.top() - 1)),
        QRect(QPoint(screen.left(), control.bottom() + 1), screen.bottomRight()),
    };
    // At least one pixel each way, so that the empty strip beside a control at the screen's edge
    // is skipped even when `least` is empty.
    const QSize smallest = least.expandedTo(QSize(1, 1));
    // The whole window first, the nearest place of it; else the most of it.
    auto better = [&frame](const QRect &one, const QRect &other) {
        const bool oneWhole = one.size() == frame.size();
        const bool otherWhole = other.size() == frame.size();
        if (oneWhole != otherWhole)
            return oneWhole;
        const qint64 oneArea = qint64(one.width()) * one.height();
        const qint64 otherArea = qint64(other.width()) * other.height();
        if (oneArea != otherArea)
            return oneArea > otherArea;
        return (one.topLeft() - frame.topLeft()).manhattanLength() <
               (other.topLeft() - frame.topLeft()).manhattanLength();
    };
    std::optional<QRect> best;
    for (const QRect &room : rooms) {
        if (room.width() < smallest.width() || room.height() < smallest.height())
            continue;
        const QRect placed = OnScreen(room, frame);
        // Only a strictly better place replaces the best, so a tie goes to the earlier room in the
        // list.
        if (!best || better(placed, *best))
            best = placed;
    }
    return best.value_or(frame);
}
