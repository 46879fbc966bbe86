#include "app/Application.h"

#include "InstallLayout.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QSettings>
#include <QTranslator>

#include <cstring>

namespace
{
const char *const TITLE = "KOV Series 4";
const char *const HELP_FILE = "RURe4.CHM";
const char *const HELP_FILE_PROPERTY = "rure4HelpFile";
} // namespace

namespace
{

// English plural forms for the texts given a count through tr(): "(s)"
// stands for the plural's ending ("%n setting(s) adjusted"). It answers
// only texts that have a count; a translation installed later goes first.
class EnglishPlurals : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *, const char *sourceText, const char *, int n) const override
    {
        if (n < 0 || !sourceText || !std::strstr(sourceText, "(s)"))
            return QString();
        return QString::fromUtf8(sourceText)
            .replace(QLatin1String("(s)"), n == 1 ? QString() : QStringLiteral("s"));
    }
};

} // namespace

Q_LOGGING_CATEGORY(lcApplication, "rure4.app", QtWarningMsg)

void InitializeApplication()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(TITLE));
    QCoreApplication::instance()->setProperty(HELP_FILE_PROPERTY, QString::fromLatin1(HELP_FILE));
    QCoreApplication::installTranslator(new EnglishPlurals(QCoreApplication::instance()));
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
    return QCoreApplication::instance()->property(HELP_FILE_PROPERTY).toString();
}

QString HelpDocumentPath()
{
    const QString helpFile = ApplicationHelpFile();
    const QString document = QFileInfo(helpFile).completeBaseName() + QStringLiteral(".html");
    const QDir programDirectory(QCoreApplication::applicationDirPath());
    const QString beside = programDirectory.filePath(document);
    const QString installed = QDir::cleanPath(
        programDirectory.filePath(QStringLiteral(RURE4_DATA_DIR_FROM_PROGRAM_DIR "/") + document));
    for (const QString &candidate : {beside, installed}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return beside;
}

std::unique_ptr<QSettings> OpenProgramSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("rure4"), QStringLiteral("rure4"));
}
