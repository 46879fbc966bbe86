#pragma once

#include <QString>
#include <QStringList>

// Turns a filter written as pairs of description and pattern, separated by
// "|" ("RURe4 Settings File (*.rure4)|*.RURE4"), into Qt name filters. A
// description that already ends with its patterns in parentheses is used as
// it stands ("RURe4 Settings File (*.rure4)"); any other gets the pattern
// appended in parentheses. The dialogs match names without regard to case,
// so the upper-case pattern finds the lower-case ending as well.
QStringList NameFiltersFromPairs(const QString &pairs);
