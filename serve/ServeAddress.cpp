/*
 * Turns the text of --serve into a ServeAddress and an address back into text. One pattern splits
 * the text into its parts, then each part is checked by value, so that the caller gets either a
 * whole address or nothing and a reason.
 */
#include "serve/ServeAddress.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("ServeAddress", text);
}

} // namespace

std::optional<ServeAddress> ParseServeAddress(const QString &text, QString *error)
{
    static const QRegularExpression form(
        QStringLiteral("\\A(?:(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):)?([0-9]{1,5})\\z"));
    const QRegularExpressionMatch match = form.match(text);
    const auto refuse = [&](const QString &reason) {
        *error = reason;
        return std::nullopt;
    };
    if (!match.hasMatch())
        return refuse(Tr("takes [ADDRESS:]PORT, such as 8080, 0.0.0.0:8080 or [::1]:8080; "
                         "not '%1'.")
                          .arg(text.left(80)));
    ServeAddress address;
    bool ok = false;
    address.port = match.captured(3).toInt(&ok);
    if (!ok || address.port > 65535)
        return refuse(Tr("the port is a number from 0 to 65535; not '%1'.").arg(match.captured(3)));
    // At most one of captures 1 and 2 holds text. For "8080" both are empty, and host keeps the
    // default loopback address.
    if (!match.captured(1).isEmpty()) {
        in6_addr parsed{};
        if (inet_pton(AF_INET6, match.captured(1).toLatin1().constData(), &parsed) != 1)
            return refuse(Tr("'%1' is no IPv6 address.").arg(match.captured(1)));
        address.host = match.captured(1);
        address.ipv6 = true;
    } else if (!match.captured(2).isEmpty()) {
        in_addr parsed{};
        if (inet_pton(AF_INET, match.captured(2).toLatin1().constData(), &parsed) != 1)
            return refuse(Tr("'%1' is no IPv4 address.").arg(match.captured(2)));
        address.host = match.captured(2);
    }
    return address;
}

QString ServeAddressText(const ServeAddress &address, int port)
{
    return address.ipv6 ? QStringLiteral("[%1]:%2").arg(address.host).arg(port)
                        : QStringLiteral("%1:%2").arg(address.host).arg(port);
}
