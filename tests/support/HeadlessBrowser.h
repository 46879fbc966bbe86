#pragma once

// Debian's chromium, headless, driven through its DevTools protocol on a
// pair of pipes (--remote-debugging-pipe: commands on its descriptor 3,
// answers and events on 4, each message ending in a NUL byte): one page,
// which a test opens, asks with JavaScript and takes pictures of.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class HeadlessBrowser
{
public:
    HeadlessBrowser() = default;
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;

    // Starts the browser with a page of width by height pixels; false and
    // why in *error when it cannot (chromium missing among them).
    bool Start(int width, int height, QString *error);
    // Loads url into the page.
    bool Open(const QString &url);
    // The value of the JavaScript expression on the page; undefined when it
    // could not be had.
    QJsonValue Evaluate(const QString &expression);
    // The page as a PNG image.
    QByteArray Screenshot();

private:
    // Sends the command and waits (at most a generous bound) for its answer.
    QJsonObject Call(const QString &method, const QJsonObject &params = {}, bool inSession = true);

    QProcess process;
    QTemporaryDir profile;
    int toBrowser = -1;
    int fromBrowser = -1;
    QByteArray received;
    int nextId = 1;
    QString session;
};
