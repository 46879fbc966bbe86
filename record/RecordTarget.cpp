#include "record/RecordTarget.h"

#include <QDir>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace
{

// A parameter's value as libpq reads it in a connection string: in single
// quotes, with the quote and the backslash escaped. Qt's driver turns every
// ';' of the options into a space, so a value may not hold one.
bool QuotedParameter(const QString &key, const QString &value, QString *parameter)
{
    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]{1,64}$"));
    if (!keyPattern.match(key).hasMatch() || value.contains(u';') || value.contains(QChar(u'\0')))
        return false;
    QString quoted = value;
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'\'', QLatin1String("\\'"));
    *parameter = key + QLatin1String("='") + quoted + u'\'';
    return true;
}

// A password never comes in through the URL; the database and the user are
// the URL's own parts.
bool ReservedKey(const QString &key)
{
    static const QStringList reserved = {QStringLiteral("password"), QStringLiteral("dbname"),
                                         QStringLiteral("user")};
    return reserved.contains(key);
}

// A URL's user information with a password: the scheme, the user and the
// colon, then the password to the last '@' of the address (a password may
// hold one). The scheme and the user stay, so that a text still names what
// it names.
const QRegularExpression &UrlPassword()
{
    static const QRegularExpression pattern(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s:/?#@\"']*:)[^\\s/?#\"']*@"));
    return pattern;
}

// Whether the URL's address holds user information with a password, also
// where the URL is malformed besides.
bool HoldsPassword(const QString &text)
{
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' &&
           text.at(end) != u'#')
        ++end;
    const QString address = text.mid(start, end - start);
    const qsizetype at = address.lastIndexOf(u'@');
    return at > 0 && address.left(at).contains(u':');
}

// What is wrong with an invalid URL. Qt adds the whole text and its parts,
// which are left out: a parameter may be a password whose name is encoded.
QString UrlProblem(const QUrl &url)
{
    const QString problem = url.errorString();
    return WithoutPasswords(problem.left(problem.indexOf(QLatin1String("; source was"))));
}

RecordTarget Refused(QString *error, const QString &reason)
{
    *error = reason;
    return {};
}

} // namespace

QString WithoutPasswords(const QString &text)
{
    static const QRegularExpression parameter(
        QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|\"[^\"]*\"?|[^\\s&;,\"']*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Qt's account of a URL it could not read names its parts.
    static const QRegularExpression userInfo(
        QStringLiteral("(userinfo\\s*=\\s*\"[^\":]*:)[^\"]*\""));
    QString shown = text;
    shown.replace(UrlPassword(), QStringLiteral("\\1***@"));
    shown.replace(userInfo, QStringLiteral("\\1***\""));
    shown.replace(parameter, QStringLiteral("\\1***"));
    return shown;
}

QString RecordTarget::Shown() const
{
    switch (engine) {
    case Engine::None:
        return QStringLiteral("none");
    case Engine::SQLite:
        return QStringLiteral("sqlite:") + path;
    case Engine::PostgreSQL:
        break;
    }
    QString shown = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        shown += QString::fromLatin1(QUrl::toPercentEncoding(user)) + u'@';
    const bool socketFolder = host.startsWith(u'/');
    if (!socketFolder)
        shown += host.contains(u':') ? u'[' + host + u']' : host;
    if (port >= 0)
        shown += u':' + QString::number(port);
    shown += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(database));
    if (socketFolder)
        shown += QLatin1String("?host=") + host;
    return WithoutPasswords(shown);
}

QString DefaultRecordPath()
{
    // One file for the window and the command line of the same user.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/rure4/line-record.sqlite");
}

RecordTarget ParseRecordTarget(const QString &text, QString *error)
{
    if (text == QLatin1String("none"))
        return {};
    if (text.startsWith(QLatin1String("sqlite:"))) {
        RecordTarget target;
        target.engine = RecordTarget::Engine::SQLite;
        target.path = text.mid(7);
        if (target.path.isEmpty())
            return Refused(error, QObject::tr("sqlite: names no file"));
        if (target.path.contains(QChar(u'\0')))
            return Refused(error, QObject::tr("the file name holds a NUL character"));
        return target;
    }
    if (!text.startsWith(QLatin1String("postgresql://")) &&
        !text.startsWith(QLatin1String("postgres://")))
        return Refused(error, QObject::tr("not sqlite:PATH, postgresql://HOST/DATABASE or none"));

    // A password is refused before anything else is said of the URL, so that
    // no message about a URL that is also malformed can echo it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.password().isEmpty() || HoldsPassword(text))
        return Refused(error, QObject::tr("the URL holds a password; put it in libpq's password "
                                          "file (~/.pgpass) or PGPASSWORD instead"));
    if (!url.isValid())
        return Refused(error, QObject::tr("not a valid URL: %1").arg(UrlProblem(url)));
    if (url.hasFragment())
        return Refused(error, QObject::tr("the URL has a fragment (#)"));

    RecordTarget target;
    target.engine = RecordTarget::Engine::PostgreSQL;
    target.host = url.host(QUrl::FullyDecoded);
    target.port = url.port(-1);
    target.user = url.userName(QUrl::FullyDecoded);
    target.database = url.path(QUrl::FullyDecoded).mid(1);
    if (target.database.contains(u'/'))
        return Refused(error, QObject::tr("the URL's path is more than a database's name"));
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        // A socket's folder, or a port, as a parameter where the address
        // names none.
        if (key == QLatin1String("host") && target.host.isEmpty() && !value.isEmpty()) {
            target.host = value;
            continue;
        }
        if (key == QLatin1String("port") && target.port < 0) {
            bool ok = false;
            target.port = value.toInt(&ok);
            if (!ok || target.port < 1 || target.port > 65535)
                return Refused(error, QObject::tr("the port %1 is no port number").arg(value));
            continue;
        }
        QString parameter;
        if (ReservedKey(key) || key == QLatin1String("host") || key == QLatin1String("port"))
            return Refused(error, QObject::tr("the parameter %1 belongs in the URL's address, "
                                              "or in libpq's files")
                                      .arg(key));
        if (!QuotedParameter(key, value, &parameter))
            return Refused(error, QObject::tr("the parameter %1 cannot be passed on").arg(key));
        target.parameters << parameter;
    }
    return target;
}
