/*
 * Turns a count of rows left out into a sentence to show, worded separately for one row and for
 * several, and gives an empty text for zero or less.
 */
#include "record/RecordAnswer.h"

#include <QCoreApplication>

QString UnreadableRowsNote(int unreadable)
{
    if (unreadable <= 0)
        return QString();
    return unreadable == 1
               ? QCoreApplication::translate("RecordAnswer",
                                             "1 row of the record could not be read and is left "
                                             "out.")
               : QCoreApplication::translate("RecordAnswer",
                                             "%1 rows of the record could not be read and are "
                                             "left out.")
                     .arg(unreadable);
}
