/*
 * Moves and stretches controls as their parent changes size, and centres windows. AnchorKeeper
 * records each control's place together with its parent's size at that moment; Apply() then works
 * out each new place from that record and the parent's present size. Since it never starts from
 * the last result, repeated resizing adds up no rounding errors.
 */
#include "dialogs/Anchors.h"

#include <QVariant>
#include <QWidget>

namespace
{

const char *const ANCHORS_PROPERTY = "anchors";

// One direction: the control's start and length along an edge of the parent.
void Anchor1D(int &start, int &length, int grown, bool nearEdge, bool farEdge)
{
    // For a parent grown by 20, both edges lengthen the control by 20, the far edge alone shifts
    // it by 20, neither shifts it by 10, and the near edge alone changes nothing. A parent that
    // shrinks gives a negative value and the same rules.
    if (nearEdge && farEdge)
        length += grown;
    else if (farEdge)
        start += grown;
    else if (!nearEdge)
        start += grown / 2;
}

} // namespace

Anchors ParseAnchors(const QString &text)
{
    Anchors anchors;
    for (const QString &name : text.split(u',', Qt::SkipEmptyParts)) {
        const QString edge = name.trimmed().toLower();
        if (edge == u"left")
            anchors |= Anchor::Left;
        else if (edge == u"top")
            anchors |= Anchor::Top;
        else if (edge == u"right")
            anchors |= Anchor::Right;
        else if (edge == u"bottom")
            anchors |= Anchor::Bottom;
    }
    return anchors;
}

QRect AnchoredGeometry(const QRect &placed, const QSize &placedParent, const QSize &parent,
                       Anchors anchors)
{
    int left = placed.left();
    int width = placed.width();
    int top = placed.top();
    int height = placed.height();
    Anchor1D(left, width, parent.width() - placedParent.width(), anchors & Anchor::Left,
             anchors & Anchor::Right);
    Anchor1D(top, height, parent.height() - placedParent.height(), anchors & Anchor::Top,
             anchors & Anchor::Bottom);
    return {left, top, width, height};
}

QPoint CentredOver(const QSize &size, const QRect &over)
{
    // A size of 400 over a span of 1000 starting at 100 begins at 100 + 600 / 2 = 400. A size
    // larger than the span begins before it.
    return {over.left() + (over.width() - size.width()) / 2,
            over.top() + (over.height() - size.height()) / 2};
}

void AnchorKeeper::TakeControls(QWidget *form)
{
    // The search reaches nested controls and lists a parent ahead of its children, the order
    // Apply() depends on.
    for (QWidget *control : form->findChildren<QWidget *>()) {
        if (control->property(ANCHORS_PROPERTY).isValid())
            Remember(control);
    }
}

void AnchorKeeper::Remember(QWidget *control)
{
    // The control must have a parent, and must outlive this object, which keeps the bare pointer.
    const Entry entry{control, control->geometry(), control->parentWidget()->size(),
                      ParseAnchors(control->property(ANCHORS_PROPERTY).toString())};
    for (Entry &known : entries) {
        if (known.control == control) {
            // Replaced in its slot, so the order of parents and children stays.
            known = entry;
            return;
        }
    }
    entries << entry;
}

void AnchorKeeper::Apply() const
{
    for (const Entry &entry : entries)
        entry.control->setGeometry(AnchoredGeometry(entry.placed, entry.placedParent,
                                                    entry.control->parentWidget()->size(),
                                                    entry.anchors));
}
