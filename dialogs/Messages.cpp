#include "dialogs/Messages.h"

#include "dialogs/MessageWindow.h"

#include <QFileInfo>

void ShowErrorMessage(const QString &message, const QString &caption)
{
    ShowMessageWindow(caption, message, QStringLiteral("OK"), 3, 1);
}

bool AskYesNo(const QString &caption, const QString &message)
{
    return ShowMessageWindow(caption, message, QStringLiteral("Yes\r\nNo"), 1, 1) == 1;
}

bool MayWriteFile(const QString &path)
{
    const QFileInfo target(path);
    return !target.exists() || target.isDir() ||
           AskYesNo(QStringLiteral("Warning"), QStringLiteral("Overwrite existing file?"));
}
