#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's version information: a translation list and, for each
// translation, a table of strings. The build generates the block from the
// project's version and copyright line and embeds it as a resource. The block
// is text, one entry a line, the entry's path, "=" and its value:
//
//   \VarFileInfo\Translation=0C09 FDE9
//   \StringFileInfo\0C09FDE9\FileVersion=1.4.0.0
//
// The translation list holds pairs of four-digit hexadecimal words, a language
// and a code page each. Paths compare without regard to case.
class VersionInformation
{
public:
    explicit VersionInformation(const QByteArray &block);

    bool IsEmpty() const { return block.isEmpty(); }
    // The value at `path` as stored; none when the block has no such entry.
    std::optional<QByteArray> Query(const QString &path) const;

    struct Translation {
        quint16 language = 0;
        quint16 codePage = 0;
    };
    // The first pair of the translation list; none when the list is missing
    // or not made of pairs of words.
    std::optional<Translation> FirstTranslation() const;

private:
    QByteArray block;
};

// The block embedded in the program; empty when it carries none.
QByteArray OwnVersionBlock();

// The About box's version and copyright captions.
struct AboutCaptions {
    QString version;
    QString copyright;
};

// The captions that the version information gives, starting from the design
// captions: no information keeps both; a missing FileVersion empties the
// version caption; a missing LegalCopyright keeps the design copyright.
AboutCaptions CaptionsFromVersionBlock(const QByteArray &block, const AboutCaptions &design);

// Drops a last part ".0" of a version caption, and once more if the part
// before it is "0" too: "Version 1.4.0.0" becomes "Version 1.4".
QString TrimVersionCaption(const QString &caption);
