#pragma once

// Where the station's screen is served: --serve [ADDR:]PORT.

#include <QString>

#include <optional>

// The loopback address the screen is served on unless another is named.
inline constexpr char DEFAULT_SERVE_ADDRESS[] = "127.0.0.1";

struct ServeAddress {
    QString host = QLatin1String(DEFAULT_SERVE_ADDRESS); // a numeric IPv4 or IPv6 address
    int port = 0;                                        // 0: one the system chooses
    bool ipv6 = false;
};

// "8080", "0.0.0.0:8080", "[::1]:8080": a numeric address (IPv6 in
// brackets) and a port from 0 to 65535. On a bad text, nothing and the
// reason in *error.
std::optional<ServeAddress> ParseServeAddress(const QString &text, QString *error);

// "127.0.0.1:8080", "[::1]:8080".
QString ServeAddressText(const ServeAddress &address, int port);
