/*
 * Builds Qt name filters by splitting the text at each bar and taking the parts two at a time.
 */
#include "settings/FileDialogFilters.h"

QStringList NameFiltersFromPairs(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // A last part without a partner is dropped: "a|b|c" gives one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        const QString pattern = parts.at(i + 1).trimmed();
        const QString listed = QLatin1Char('(') + pattern + QLatin1Char(')');
        if (description.endsWith(listed, Qt::CaseInsensitive))
            filters << description;
        else
            filters << description + QLatin1Char(' ') + listed;
    }
    return filters;
}
