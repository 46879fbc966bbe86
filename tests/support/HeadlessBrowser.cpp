/*
 * Runs one chromium process and talks to it in JSON messages over two pipes, one for each
 * direction. Start has to succeed first: it makes the pipes, launches the browser, creates a page
 * and attaches to it, which yields the session id that later commands carry. Open, Evaluate and
 * Screenshot each send one command through Call and pick their value out of its answer. A failure
 * inside Call comes back as an empty object, so those three report it as false, an undefined value
 * or an empty array.
 */
#include "support/HeadlessBrowser.h"

#include <QJsonDocument>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{

// How long one answer of the browser may take on a loaded machine.
constexpr int ANSWER_BOUND_MS = 60000;

} // namespace

HeadlessBrowser::~HeadlessBrowser()
{
    // The browser has to be gone before this body ends, because the members are destroyed after it
    // and the profile folder, which the browser writes to, is removed with them.
    if (toBrowser >= 0)
        ::close(toBrowser);
    if (fromBrowser >= 0)
        ::close(fromBrowser);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

bool HeadlessBrowser::Start(int width, int height, QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (program.isEmpty()) {
        *error = QStringLiteral("chromium is not installed (Debian's package chromium; "
                                "scripts/install-deps installs it)");
        return false;
    }
    // In each pair, index 0 is the reading end and 1 the writing end. O_CLOEXEC keeps other
    // programs this process starts from inheriting them.
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipes for the browser");
        return false;
    }
    // Runs in the child between fork and exec. The copies that dup2 makes do not carry the
    // close-on-exec flag, so 3 and 4 stay open in the browser.
    process.setChildProcessModifier([commands, answers] {
        ::dup2(commands[0], 3);
        ::dup2(answers[1], 4);
    });
    QStringList arguments = {QStringLiteral("--headless"),
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--remote-debugging-pipe"),
                             QStringLiteral("--no-first-run"),
                             QStringLiteral("--user-data-dir=") + profile.path(),
                             QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                             QStringLiteral("--hide-scrollbars"),
                             QStringLiteral("about:blank")};
    // As root, the browser's sandbox cannot be set up.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    ::close(commands[0]);
    ::close(answers[1]);
    // From here the destructor closes these two ends, also when a later step of Start fails.
    toBrowser = commands[1];
    fromBrowser = answers[0];
    if (!process.waitForStarted()) {
        *error = QStringLiteral("chromium did not start: ") + process.errorString();
        return false;
    }
    // There is no session yet, so this command and the next go to the browser itself, with
    // inSession false.
    const QJsonObject target =
        Call(QStringLiteral("Target.createTarget"),
             {{QStringLiteral("url"), QStringLiteral("about:blank")}}, false);
    const QString targetId = target.value(QStringLiteral("targetId")).toString();
    if (targetId.isEmpty()) {
        *error = QStringLiteral("chromium made no page");
        return false;
    }
    // With flatten, the page's messages travel on the same pipes and are told apart by a sessionId
    // field, which Call adds.
    session =
        Call(QStringLiteral("Target.attachToTarget"),
             {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}}, false)
            .value(QStringLiteral("sessionId"))
            .toString();
    if (session.isEmpty()) {
        *error = QStringLiteral("chromium let no one drive its page");
        return false;
    }
    // A scale factor of 1 makes one CSS pixel one pixel of the screenshot, whatever the machine's
    // display settings.
    Call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
         {{QStringLiteral("width"), width},
          {QStringLiteral("height"), height},
          {QStringLiteral("deviceScaleFactor"), 1},
          {QStringLiteral("mobile"), false}});
    Call(QStringLiteral("Page.enable"));
    return true;
}

// True means that the browser answered with a frame for the navigation. No load event is waited
// for, so a test that needs the finished page has to ask for its state through Evaluate.
bool HeadlessBrowser::Open(const QString &url)
{
    return !Call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}})
                .value(QStringLiteral("frameId"))
                .toString()
                .isEmpty();
}

QJsonValue HeadlessBrowser::Evaluate(const QString &expression)
{
    // Call has already taken off the answer's outer "result"; the one read here is the protocol's
    // description of the expression's value. returnByValue brings objects and arrays as JSON
    // instead of as handles.
    return Call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                     {QStringLiteral("returnByValue"), true}})
        .value(QStringLiteral("result"))
        .toObject()
        .value(QStringLiteral("value"));
}

QByteArray HeadlessBrowser::Screenshot()
{
    return QByteArray::fromBase64(
        Call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), "png"}})
            .value(QStringLiteral("data"))
            .toString()
            .toLatin1());
}

QJsonObject HeadlessBrowser::Call(const QString &method, const QJsonObject &params, bool inSession)
{
    if (toBrowser < 0 || fromBrowser < 0)
        return {};
    // Ids start at 1, so an event, which has no id and reads as 0 below, cannot be taken for an
    // answer.
    const int id = nextId++;
    QJsonObject message{{QStringLiteral("id"), id},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (inSession)
        message.insert(QStringLiteral("sessionId"), session);
    const QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
    // A pipe may take fewer bytes than offered, so the rest is sent in further rounds.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count =
            ::write(toBrowser, bytes.constData() + written, size_t(bytes.size() - written));
        if (count <= 0)
            return {};
        written += count;
    }
    for (;;) {
        qsizetype end;
        // Messages already received are looked through before waiting, since one read can bring
        // several. For {"id":1} and its NUL, end is 8: 8 bytes are parsed and 9 removed. Events
        // and answers to other ids are dropped; an incomplete message stays in received for the
        // next read or the next Call.
        while ((end = received.indexOf('\0')) >= 0) {
            const QJsonObject answer = QJsonDocument::fromJson(received.left(end)).object();
            received.remove(0, end + 1);
            if (answer.value(QStringLiteral("id")).toInt() == id)
                return answer.value(QStringLiteral("result")).toObject();
        }
        pollfd ready{fromBrowser, POLLIN, 0};
        if (::poll(&ready, 1, ANSWER_BOUND_MS) <= 0)
            return {};
        char buffer[65536];
        const ssize_t count = ::read(fromBrowser, buffer, sizeof buffer);
        // Zero means that the browser has closed its end.
        if (count <= 0)
            return {};
        received.append(buffer, count);
    }
}
