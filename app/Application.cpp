#include "app/Application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>

namespace
{
const char *const TITLE = "KOV Series 4";
const char *const HELP_FILE = "RURe4.CHM";
const char *const HELP_FILE_PROPERTY = "rure4HelpFile";
} // namespace

void InitializeApplication()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(TITLE));
    qApp->setProperty(HELP_FILE_PROPERTY, QString::fromLatin1(HELP_FILE));
    // The windows were designed in fonts that Linux does not ship; Liberation
    // Sans has Arial's metrics and keeps every caption inside its control.
    for (const char *family : {"MS Sans Serif", "Tahoma", "Arial"})
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Liberation Sans"));
}

QString ApplicationTitle()
{
    return QCoreApplication::applicationName();
}

QString ApplicationHelpFile()
{
    return qApp->property(HELP_FILE_PROPERTY).toString();
}

QString HelpDocumentPath()
{
    const QString helpFile = ApplicationHelpFile();
    const QString base = QFileInfo(helpFile).completeBaseName();
    return QDir(QCoreApplication::applicationDirPath()).filePath(base + QStringLiteral(".html"));
}
