/*
 * Finds controls by typed text and answers with indexes into MainWindowMemoryControls(). A number
 * is first tried against each control's memory range; the caption search then runs as well, so "4"
 * also finds captions that contain a 4.
 */
#include "model/SettingSearch.h"

#include "model/MemoryControls.h"
#include "model/SettingFacts.h"

#include <QRegularExpression>

std::optional<int> TypedMemoryNumber(const QString &text)
{
    // The closing bracket is required exactly when an opening one was read: "(mem 4)" matches,
    // "(4" and "4)" do not. The number is not held to MEMORY_COUNT, so 999 is returned and simply
    // lies in no control's range.
    static const QRegularExpression number(
        QStringLiteral("^\\s*(\\()?\\s*(?:mem(?:ory)?\\s*)?(?<number>\\d{1,3})\\s*(?(1)\\))\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(u"number").toInt();
}

QList<int> MatchingSettings(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return {};
    const QList<MemoryControl> &controls = MainWindowMemoryControls();
    QList<int> matches;
    if (const std::optional<int> memory = TypedMemoryNumber(wanted)) {
        for (int control = 0; control < controls.size(); ++control) {
            const MemoryControlName &name = controls.at(control).parsed;
            if (name.first <= *memory && *memory <= name.last)
                matches << control;
        }
    }
    for (int control = 0; control < controls.size(); ++control) {
        const MemoryControl &setting = controls.at(control);
        // A control without a label is searched by its own name.
        const QString caption =
            setting.labelText.isEmpty() ? setting.name : SettingCaption(setting.labelText);
        if (!matches.contains(control) && caption.contains(wanted, Qt::CaseInsensitive))
            matches << control;
    }
    return matches;
}

QList<int> ChangesPerPage(const QList<int> &changed, const QList<int> &pageOf, int pageCount)
{
    QList<int> counts(qMax(pageCount, 0), 0);
    for (int control : changed) {
        // A control beyond the end of pageOf reads as -1 and is left out, as is a page outside the
        // counts.
        const int page = pageOf.value(control, -1);
        if (page >= 0 && page < counts.size())
            ++counts[page];
    }
    return counts;
}
