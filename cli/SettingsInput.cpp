/*
 * Loads a settings file or standard input into windowless controls, with the SHA-256 of its bytes
 * and, when asked, a check of its lines; also writes such files out. LoadSettingsFile picks one of
 * three routes: a file is read again from its start for each purpose, unchecked standard input is
 * hashed while it loads, and checked standard input is first held in memory. Once its input is
 * open, each route loads first and then has SettingsReadStatus judge the input, so a refused input
 * may already have changed the caller's controls and line count.
 */
#include "cli/SettingsInput.h"

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "settings/SettingsFileAccess.h"
#include "settings/SettingsWriter.h"
#include "settings/WindowlessSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <charconv>
#include <unistd.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("SettingsInput", text);
}

// Data that can be read only once, hashed as it is read.
class HashedInput : public QIODevice
{
public:
    // The source is kept by reference and must outlive this object, which is why LoadStandardInput
    // declares it first.
    explicit HashedInput(QIODevice &source) : source(source)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // A sequential device refuses to seek, so no byte can pass through readData, and so into the
    // hash, a second time.
    bool isSequential() const override { return true; }
    // Of every byte, those that loading left unread too.
    QString Sha256()
    {
        // The block is thrown away: it is the reading that feeds the hash, in readData. The loop
        // ends on an error as it does on the end of data, so the caller has to ask the source
        // whether it failed.
        char block[16 * 1024];
        while (read(block, sizeof block) > 0) {
        }
        return QString::fromLatin1(hash.result().toHex());
    }

protected:
    qint64 readData(char *data, qint64 maximum) override
    {
        // Only the bytes that came are hashed: asked for 16384 and given 100, the hash takes 100.
        // End of data and errors go on to the reader unchanged.
        const qint64 got = source.read(data, maximum);
        if (got > 0)
            hash.addData(QByteArrayView(data, got));
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &source;
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

// Standard input opened for reading; when it cannot be, said on standard error.
bool OpenStandardInputOrSay(QFile &file, const QString &name)
{
    QString reason;
    if (OpenStandardInput(file, &reason))
        return true;
    Complain(Tr("cannot read %1: %2").arg(name, reason));
    return false;
}

ExitStatus LoadStandardInput(LoadedSettings *loaded)
{
    const QString name = InputName(QLatin1String(STANDARD_INPUT_NAME));
    QFile file;
    if (!OpenStandardInputOrSay(file, name))
        return ExitStatus::File;
    LimitedInput limited(file);
    HashedInput input(limited);
    const SettingsSeries series = LoadSettingsIntoControls(input, loaded->controls, &loaded->taken);
    // Reading the rest comes before the status is asked for, so that a read error or too much data
    // met after loading stopped still refuses the input.
    const QString sha256 = input.Sha256();
    if (const ExitStatus status = SettingsReadStatus(name, limited, series);
        status != ExitStatus::Success)
        return status;
    // Set last, so that a refused input leaves the caller's sha256 as it was.
    loaded->sha256 = sha256;
    return ExitStatus::Success;
}

void CheckLoaded(QIODevice &input, LoadedSettings *loaded, const SettingsFindingSink &found)
{
    // The check is given the controls as loading left them, so loading has to come first. The
    // count goes up before the sink is called, which thus finds its own finding counted.
    CheckSettingsFile(input, ReaderControls(loaded->controls.Controls()),
                      [loaded, &found](const SettingsFinding &finding) {
                          ++loaded->findings;
                          found(finding);
                      });
}

// Standard input, checked: its bytes are taken in whole (within the size
// limit), so that what is loaded, hashed and checked is the same.
ExitStatus LoadCheckedStandardInput(LoadedSettings *loaded, const SettingsFindingSink &found)
{
    const QString name = InputName(QLatin1String(STANDARD_INPUT_NAME));
    QFile file;
    if (!OpenStandardInputOrSay(file, name))
        return ExitStatus::File;
    LimitedInput limited(file);
    QByteArray bytes;
    char block[16 * 1024];
    qint64 got = 0;
    // A read error ends this loop just as the end of data does. What came until then is still
    // loaded below, and only then does SettingsReadStatus refuse it.
    while ((got = limited.read(block, sizeof block)) > 0)
        bytes.append(block, qsizetype(got));
    QBuffer loading(&bytes);
    loading.open(QIODevice::ReadOnly);
    const SettingsSeries series =
        LoadSettingsIntoControls(loading, loaded->controls, &loaded->taken);
    if (const ExitStatus status = SettingsReadStatus(name, limited, series);
        status != ExitStatus::Success)
        return status;
    loaded->sha256 = Sha256(bytes);
    // A second buffer over the same bytes starts at their beginning, wherever loading left the
    // first.
    QBuffer checking(&bytes);
    checking.open(QIODevice::ReadOnly);
    CheckLoaded(checking, loaded, found);
    return ExitStatus::Success;
}

} // namespace

ExitStatus SettingsReadStatus(const QString &name, const LimitedInput &input, SettingsSeries series)
{
    // A read failure is told first: input cut short may lack the header as well, and naming that
    // would hide the cause.
    if (input.Failed()) {
        Complain(Tr("cannot read %1: %2").arg(name, input.errorString()));
        return ExitStatus::File;
    }
    if (series == SettingsSeries::None) {
        Complain(Tr("%1 is not a RURe4 settings file: it has no %2 header, so nothing would "
                    "load.")
                     .arg(name, QLatin1String(SETTINGS_FILE_HEADER)));
        return ExitStatus::File;
    }
    return ExitStatus::Success;
}

bool IsStandardInput(const QString &path)
{
    // Only the exact name counts, so a file that is really called "-" can still be given as "./-".
    return path == QLatin1String(STANDARD_INPUT_NAME);
}

QString InputName(const QString &path)
{
    return IsStandardInput(path) ? Tr("(standard input)") : path;
}

bool OpenStandardInput(QFile &file, QString *reason)
{
    // The descriptor belongs to the process: with DontCloseHandle, standard input stays open when
    // file is closed or destroyed.
    if (file.open(STDIN_FILENO, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return true;
    *reason = file.errorString();
    return false;
}

ExitStatus LoadSettingsFile(const QString &path, LoadedSettings *loaded,
                            const SettingsFindingSink &found)
{
    // An empty sink counts as false, so the whole input is held in memory only when a check needs
    // it a second time.
    if (IsStandardInput(path))
        return found ? LoadCheckedStandardInput(loaded, found) : LoadStandardInput(loaded);
    QFile file;
    QString reason;
    if (!OpenSettingsFileForReading(file, path, &reason)) {
        Complain(Tr("cannot read %1: %2").arg(path, reason));
        return ExitStatus::File;
    }
    // Read as it loads, a block at a time, and then once more for its hash
    // (and again for the check), so that a large file is never held whole.
    LimitedInput input(file);
    const SettingsSeries series = LoadSettingsIntoControls(input, loaded->controls, &loaded->taken);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Input that will be refused anyway is not read again. The status is asked for only after this
    // pass, so that an error during it counts too.
    if (!input.Failed() && series != SettingsSeries::None && input.seek(0))
        hash.addData(&input);
    if (const ExitStatus status = SettingsReadStatus(path, input, series);
        status != ExitStatus::Success)
        return status;
    loaded->sha256 = QString::fromLatin1(hash.result().toHex());
    // Hashing left the position at the end, so the check has to go back to the start once more.
    if (found && input.seek(0))
        CheckLoaded(input, loaded, found);
    return ExitStatus::Success;
}

void SetFindingLine(QString &line, const QString &name, const SettingsFinding &finding)
{
    line.resize(0);
    line.append(name).append(QLatin1Char(':'));
    // A 64-bit number takes at most 20 characters with its sign, so the conversion cannot run out
    // of room. std::to_chars writes no terminating zero, so the length comes from written.ptr.
    char number[24];
    const auto written = std::to_chars(number, number + sizeof number, finding.line);
    line.append(QLatin1StringView(number, written.ptr - number));
    line.append(QLatin1StringView(": "));
    line.append(finding.text).append(QLatin1StringView(": ")).append(finding.message);
}

QString FindingLine(const QString &name, const SettingsFinding &finding)
{
    QString line;
    SetFindingLine(line, name, finding);
    return line;
}

QByteArray SettingsFileOf(const WindowlessControls &controls)
{
    return SettingsFileContents(SettingsFileLines(controls));
}

QString Sha256(const QByteArray &bytes)
{
    // The same 64 lower-case digits as the loading routes give, so the texts can be compared
    // directly.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

ExitStatus WriteSettingsFileTo(const QString &path, const QByteArray &contents, QString *failure,
                               bool *nameTaken)
{
    // nameTaken is a switch as well as an answer: when it is null, an existing file is
    // overwritten. It is only ever set to true here, so the caller must start it at false.
    const SaveResult saved =
        SaveSettingsFile(path, contents, nameTaken ? ExistingName::Keep : ExistingName::Overwrite);
    if (saved.outcome == SaveResult::Saved)
        return ExitStatus::Success;
    // failure is left untouched on this way out, so the caller must look at nameTaken before using
    // the message.
    if (nameTaken && saved.nameTaken) {
        *nameTaken = true;
        return ExitStatus::File;
    }
    // One arg call fills both places in a single pass, so a path that itself holds "%2" stays as
    // it is.
    QString message = Tr("cannot write %1: %2").arg(path, saved.reason);
    if (!saved.oldContentsCopy.isEmpty())
        message += Tr("; a copy of its old contents is kept in %1").arg(saved.oldContentsCopy);
    Complain(message);
    if (failure)
        *failure = message;
    return ExitStatus::File;
}
