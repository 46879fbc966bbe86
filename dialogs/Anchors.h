#pragma once

#include <QFlags>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Anchors: the edges of its parent that a control keeps its distance to when
// the parent is resized. Anchored to both left and right (or top and bottom)
// it stretches; to neither, it keeps its place relative to the middle.
enum class Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

// Reads a form's "anchors" property: edge names separated by commas, as
// "left,top,right". Unknown names are ignored.
Anchors ParseAnchors(const QString &text);

// Where a control placed at `placed` in a parent of size `placedParent` goes
// when the parent becomes `parent`.
QRect AnchoredGeometry(const QRect &placed, const QSize &placedParent, const QSize &parent,
                       Anchors anchors);

// The top left corner that centres a window of size `size` over `over` (a
// window's frame or the screen's work area). The About box, the print and
// progress windows and the message window all stand centred this way.
QPoint CentredOver(const QSize &size, const QRect &over);

// Keeps the controls of a form that carry an "anchors" property on their
// anchors.
class AnchorKeeper
{
public:
    // Takes every control under `form` with an "anchors" property, as the
    // form placed it.
    void TakeControls(QWidget *form);
    // Takes a control's current place as its own, after the program has
    // moved or resized it.
    void Remember(QWidget *control);
    // Puts every control back on its anchors, parents before children.
    void Apply() const;

private:
    struct Entry {
        QWidget *control;
        QRect placed;
        QSize placedParent;
        Anchors anchors;
    };
    QList<Entry> entries;
};
