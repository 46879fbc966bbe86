/*
 * Each function fills in one ShowMessageWindow call with fixed buttons and picture, and the yes/no
 * answer decides whether an existing file may be overwritten.
 */
#include "dialogs/Messages.h"

#include "dialogs/MessageWindow.h"

#include <QFileInfo>

void ShowErrorMessage(const QString &message, const QString &caption)
{
    ShowMessageWindow(caption, message, QStringLiteral("OK"), MessageIcon::Error,
                      MessageButton::First);
}

bool AskYesNo(const QString &caption, const QString &message)
{
    // "Yes" is the first caption, so it is button 1; 2 gives false.
    return ShowMessageWindow(caption, message, QStringLiteral("Yes\r\nNo"), MessageIcon::Question,
                             MessageButton::First) == MessageButton::First;
}

bool MayWriteFile(const QString &path)
{
    const QFileInfo target(path);
    return !target.exists() || target.isDir() ||
           AskYesNo(QStringLiteral("Warning"), QStringLiteral("Overwrite existing file?"));
}
