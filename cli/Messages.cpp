#include "cli/Messages.h"

#include <QRegularExpression>

#include <cstdio>

void WriteOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void PrintLine(const QString &line)
{
    WriteOut(line.toLocal8Bit() + '\n');
}

void Complain(const QString &message)
{
    std::fflush(stdout);
    const QByteArray line = "rure4-cli: " + message.toLocal8Bit() + '\n';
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
