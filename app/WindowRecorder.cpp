#include "app/WindowRecorder.h"

#include "record/LineRecord.h"
#include "record/RecordDatabase.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcWindowRecord, "rure4.app.record", QtWarningMsg)

// Lives on the recorder's thread; every call reaches it as a queued event.
class WindowRecorder::Worker : public QObject
{
public:
    Worker(const RecordTarget &target, const QString &localPath,
           std::shared_ptr<std::atomic_bool> closing)
        : target(target), localPath(localPath), closing(std::move(closing))
    {
    }

    // False, with the reason, when the record cannot be used.
    bool Ready(QString *error)
    {
        if (record)
            return true;
        auto opened = std::make_unique<LineRecord>(target, localPath);
        if (!opened->Open(error))
            return false;
        record = std::move(opened);
        return true;
    }

    // Empty when the action was kept, else why not.
    QString Append(const RecordedAction &action)
    {
        QString error;
        const bool shared = target.engine == RecordTarget::Engine::PostgreSQL;
        if (shared && closing->load())
            return KeepLocally(action);
        if (!Ready(&error))
            return error;
        if (!record->Append(action, &error))
            return error.isEmpty() ? tr("the action was not kept") : error;
        return QString();
    }

    RecordAnswer History(const QString &serial)
    {
        RecordAnswer answer;
        if (!Ready(&answer.error))
            return answer;
        return record->AskHistory(serial);
    }

private:
    // Where a shared record's actions wait: marked unsent, sent by the next
    // action of a later run or by `rure4-cli record sync`.
    QString KeepLocally(const RecordedAction &action)
    {
        QString error;
        if (!local) {
            RecordTarget file;
            file.engine = RecordTarget::Engine::SQLite;
            file.path = localPath;
            auto opened = std::make_unique<RecordDatabase>(file);
            if (!opened->Open(&error))
                return error;
            local = std::move(opened);
        }
        if (!local->Insert(action, false, &error))
            return error.isEmpty() ? tr("the action was not kept") : error;
        return QString();
    }

    RecordTarget target;
    QString localPath;
    std::shared_ptr<std::atomic_bool> closing;
    std::unique_ptr<LineRecord> record;
    std::unique_ptr<RecordDatabase> local;
};

namespace
{

// Threads left behind that have not ended (and been deleted) yet.
std::atomic_int threadsLeft{0};

} // namespace

struct WindowRecorder::Pending {
    std::mutex mutex;
    QList<RecordedAction> actions;

    void Add(const RecordedAction &action)
    {
        const std::lock_guard lock(mutex);
        actions << action;
    }
    void Done(const QUuid &id)
    {
        const std::lock_guard lock(mutex);
        actions.removeIf([&id](const RecordedAction &action) { return action.id == id; });
    }
    QList<RecordedAction> Taken()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(actions, {});
    }
};

WindowRecorder::WindowRecorder(const RecordTarget &target, const QString &localPath,
                               QObject *parent)
    : QObject(parent), target(target),
      localPath(target.engine == RecordTarget::Engine::SQLite ? target.path : localPath),
      pending(std::make_shared<Pending>()), thread(new QThread),
      closing(std::make_shared<std::atomic_bool>(false))
{
    thread->setObjectName(QStringLiteral("rure4-record"));
    worker = new Worker(target, localPath, closing);
    worker->moveToThread(thread);
    // The worker and its connections go on the thread that made them.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
}

WindowRecorder::~WindowRecorder()
{
    Finish();
}

void WindowRecorder::Append(const RecordedAction &action)
{
    if (!thread)
        return;
    QPointer<WindowRecorder> self(this);
    Worker *onThread = worker;
    pending->Add(action);
    QMetaObject::invokeMethod(
        worker,
        [onThread, action, self, pending = pending] {
            const QString error = onThread->Append(action);
            pending->Done(action.id);
            if (error.isEmpty())
                return;
            qCWarning(lcWindowRecord).noquote() << "Action not recorded:" << error;
            if (self)
                QMetaObject::invokeMethod(
                    self, [self, error] { emit self->Failed(error); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void WindowRecorder::History(const QString &serial, QObject *context, const HistoryAnswer &answer)
{
    if (!thread) {
        answer(RecordAnswer::Failed(tr("the record is closed")));
        return;
    }
    QPointer<QObject> receiver(context);
    Worker *onThread = worker;
    QMetaObject::invokeMethod(
        worker,
        [onThread, serial, receiver, answer] {
            const RecordAnswer found = onThread->History(serial);
            if (receiver)
                QMetaObject::invokeMethod(
                    receiver, [found, answer] { answer(found); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void WindowRecorder::Finish(int waitMs)
{
    if (!thread)
        return;
    closing->store(true);
    // After everything queued before it.
    QThread *ending = thread;
    QMetaObject::invokeMethod(
        worker, [ending] { ending->quit(); }, Qt::QueuedConnection);
    if (thread->wait(QDeadlineTimer(waitMs))) {
        delete thread;
    } else {
        // The action in progress is still waiting for a shared record; the
        // window does not wait longer. It and those queued behind it go into
        // the local file (adding one there twice keeps it once), and the
        // thread is left behind: it deletes itself should it ever end, or
        // ends with the program.
        qCWarning(lcWindowRecord) << "The line record's last action did not end in time";
        ++threadsLeft;
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        connect(thread, &QObject::destroyed, [] { --threadsLeft; });
        KeepHere(pending->Taken());
    }
    thread = nullptr;
    worker = nullptr;
}

void WindowRecorder::KeepHere(const QList<RecordedAction> &actions)
{
    if (actions.isEmpty())
        return;
    RecordTarget file;
    file.engine = RecordTarget::Engine::SQLite;
    file.path = localPath;
    RecordDatabase local(file);
    QString error;
    const bool shared = target.engine == RecordTarget::Engine::PostgreSQL;
    if (local.Open(&error))
        for (const RecordedAction &action : actions)
            if (!local.Insert(action, !shared, &error))
                break;
    if (!error.isEmpty())
        qCWarning(lcWindowRecord).noquote() << actions.size() << "action(s) not recorded:" << error;
}

bool WindowRecorder::ThreadLeft()
{
    return threadsLeft.load() > 0;
}
