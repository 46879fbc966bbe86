#include "app/TextFitting.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHash>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

namespace
{

// Qt's edit keeps this far from the left and right of its contents.
constexpr int EDIT_TEXT_MARGIN = 2;

// Spacing taken from each character before the font is made smaller: a
// little keeps the letters apart, more would run them into each other.
constexpr qreal MOST_TIGHTENING = 0.3;

// The letter spacing each character needs for the widest text to be at
// most room wide: 0 when everything fits, negative otherwise.
qreal MeasureSpacingToFit(const QFont &font, const QStringList &texts, qreal room)
{
    const QFontMetricsF metrics(font);
    qreal change = 0;
    for (const QString &text : texts) {
        const qreal excess = metrics.horizontalAdvance(text) - room;
        if (excess > 0 && !text.isEmpty())
            change = std::min(change, -excess / text.size());
    }
    return change;
}

// Many controls of the main window share their font, width and texts, and
// measuring them was the larger part of building the window: each
// measurement is made once.
qreal SpacingToFit(const QFont &font, const QStringList &texts, qreal room)
{
    static QHash<QString, qreal> measured;
    const QString key = font.key() + QLatin1Char('\n') + QString::number(room, 'g', 17) +
                        QLatin1Char('\n') + texts.join(QLatin1Char('\n'));
    auto found = measured.constFind(key);
    if (found == measured.constEnd())
        found = measured.insert(key, MeasureSpacingToFit(font, texts, room));
    return *found;
}

QFont Smaller(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    else
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

bool Readable(const QFont &font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() > 5 : font.pixelSize() > 7;
}

// Makes every text at most room wide: the font gets a little tighter letter
// spacing, and where that is not enough a smaller size first.
void FitFont(QWidget *widget, const QStringList &texts, qreal room)
{
    QFont font = widget->font();
    while (SpacingToFit(font, texts, room) < -MOST_TIGHTENING && Readable(Smaller(font)))
        font = Smaller(font);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const qreal change = SpacingToFit(font, texts, room);
        if (change == 0)
            break;
        // A little more than measured, for the rounding of glyph positions.
        font.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() + change - 0.01);
    }
    if (font != widget->font())
        widget->setFont(font);
}

} // namespace

QStringList WidestTypedTexts(int maxCharacters, bool hexadecimal)
{
    const QString characters =
        hexadecimal ? QStringLiteral("0123456789ABCDEFabcdef") : QStringLiteral("0123456789");
    QStringList texts;
    for (QChar c : characters)
        texts << QString(maxCharacters, c);
    return texts;
}

qreal EditTextRoom(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    // The edit scrolls as soon as the text, one pixel for the caret and the
    // glyphs' overhang on either side no longer fit.
    const QFontMetrics metrics(edit->font());
    const int leftOverhang = std::max(0, -metrics.minLeftBearing());
    const int rightOverhang = std::max(0, -metrics.minRightBearing());
    return contents.width() - 2 * EDIT_TEXT_MARGIN - 1 - 2 * leftOverhang - rightOverhang - 0.5;
}

qreal ListTextRoom(const QComboBox *list)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    // The chosen item is drawn one pixel inside the field on either side and
    // cut off where it leaves it.
    return field.width() - 2;
}

void FitEditTexts(QLineEdit *edit, const QStringList &texts)
{
    FitFont(edit, texts, EditTextRoom(edit));
}

void FitListItems(QComboBox *list)
{
    QStringList items;
    for (int index = 0; index < list->count(); ++index)
        items << list->itemText(index);
    FitFont(list, items, ListTextRoom(list));
}
