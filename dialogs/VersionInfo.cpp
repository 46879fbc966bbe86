/*
 * Reads the version block as lines of path and value and turns it into the About box's captions.
 * CaptionsFromVersionBlock first takes the language and code page from the translation list, since
 * they form the table name in the path of each string, then queries the strings and falls back on
 * the design captions. Values stay raw bytes until a caption is made of them.
 */
#include "dialogs/VersionInfo.h"

#include "dialogs/DialogResources.h"

#include <QFile>
#include <QList>

namespace
{

const char *const VERSION_RESOURCE = ":/version/rure4.version";
const char *const TRANSLATION_PATH = "\\VarFileInfo\\Translation";

std::optional<quint16> ParseWord(const QByteArray &text)
{
    // Four hexadecimal digits come to FFFF at most, so the narrowing to 16 bits loses nothing.
    if (text.size() != 4)
        return std::nullopt;
    bool ok = false;
    const uint word = text.toUInt(&ok, 16);
    return ok ? std::optional<quint16>(quint16(word)) : std::nullopt;
}

QString StringPath(const VersionInformation::Translation &translation, const char *name)
{
    // Both words are padded to four digits and joined without a gap: 0x0C09 and 0xFDE9 give
    // "0C09FDE9".
    const QString table = QStringLiteral("%1%2")
                              .arg(translation.language, 4, 16, QLatin1Char('0'))
                              .arg(translation.codePage, 4, 16, QLatin1Char('0'))
                              .toUpper();
    return QStringLiteral("\\StringFileInfo\\") + table + u'\\' + QLatin1String(name);
}

} // namespace

VersionInformation::VersionInformation(const QByteArray &block) : block(block) {}

std::optional<QByteArray> VersionInformation::Query(const QString &path) const
{
    for (QByteArray line : block.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The first "=" ends the path, so a value may itself contain "=". Lines without one are
        // skipped, and of two entries with the same path the first wins.
        const qsizetype separator = line.indexOf('=');
        if (separator < 0)
            continue;
        if (QString::fromLatin1(line.left(separator)).compare(path, Qt::CaseInsensitive) == 0)
            return line.mid(separator + 1);
    }
    return std::nullopt;
}

std::optional<VersionInformation::Translation> VersionInformation::FirstTranslation() const
{
    const std::optional<QByteArray> list = Query(QString::fromLatin1(TRANSLATION_PATH));
    if (!list)
        return std::nullopt;
    // simplified() reduces runs of white space to single spaces, so extra blanks make no empty
    // words. Words after the first pair are ignored.
    const QList<QByteArray> words = list->simplified().split(' ');
    if (words.size() < 2)
        return std::nullopt;
    const std::optional<quint16> language = ParseWord(words.at(0));
    const std::optional<quint16> codePage = ParseWord(words.at(1));
    if (!language || !codePage)
        return std::nullopt;
    return Translation{*language, *codePage};
}

QByteArray OwnVersionBlock()
{
    InitializeDialogResources();
    QFile resource(QString::fromLatin1(VERSION_RESOURCE));
    // A resource that can't be opened gives an empty block, which CaptionsFromVersionBlock answers
    // with the design captions.
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    return resource.readAll();
}

AboutCaptions CaptionsFromVersionBlock(const QByteArray &block, const AboutCaptions &design)
{
    const VersionInformation information(block);
    if (information.IsEmpty())
        return design;

    // Without a translation list no string can be found.
    const std::optional<VersionInformation::Translation> translation =
        information.FirstTranslation();
    std::optional<QByteArray> fileVersion;
    std::optional<QByteArray> legalCopyright;
    if (translation) {
        fileVersion = information.Query(StringPath(*translation, "FileVersion"));
        legalCopyright = information.Query(StringPath(*translation, "LegalCopyright"));
    }

    AboutCaptions captions = design;
    captions.version =
        fileVersion
            ? TrimVersionCaption(QStringLiteral("Version ") + QString::fromLocal8Bit(*fileVersion))
            : QString();
    if (legalCopyright)
        captions.copyright = QString::fromLocal8Bit(*legalCopyright);
    return captions;
}

QString TrimVersionCaption(const QString &caption)
{
    QString trimmed = caption;
    for (int cut = 0; cut < 2; ++cut) {
        const qsizetype point = trimmed.lastIndexOf(u'.');
        if (point < 0 || trimmed.mid(point + 1) != u"0")
            break;
        trimmed.truncate(point);
    }
    return trimmed;
}
