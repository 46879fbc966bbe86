#include "cli/Messages.h"

#include "model/PrintableText.h"

#include <QRegularExpression>

#include <cstdio>

bool WriteOut(const QByteArray &bytes)
{
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

void PrintLine(const QString &line)
{
    WriteOut(PrintableText(line).toLocal8Bit() + '\n');
}

void Complain(const QString &message)
{
    std::fflush(stdout);
    const QByteArray line = "rure4-cli: " + PrintableText(message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void ComplainAbout(const QString &port, const QString &message)
{
    Complain(port + QStringLiteral(": ") + message);
}

QString OneLine(const QString &message)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    return QString(message).replace(lineBreaks, QStringLiteral(" ")).trimmed();
}
