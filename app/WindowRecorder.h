#pragma once

// The window's line record, kept on a thread of its own: a shared record
// that is away may take its connection's time-out at every try, and the
// window must not wait for it. The thread owns the record's connections (Qt
// SQL's belong to the thread that opened them); actions go to it in the order
// they were done.

#include "record/RecordAnswer.h"
#include "record/RecordTarget.h"
#include "record/RecordedAction.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// How long closing the window waits for the record's thread.
inline constexpr int RECORD_WINDOW_WAIT_MS = 10000;

class WindowRecorder : public QObject
{
    Q_OBJECT

public:
    // localPath: where a shared record's actions wait while it is away.
    WindowRecorder(const RecordTarget &target, const QString &localPath, QObject *parent = nullptr);
    // Finishes the actions still queued (Finish).
    ~WindowRecorder() override;

    const RecordTarget &Target() const { return target; }

    // Queues the action; Failed tells when it could not be kept.
    void Append(const RecordedAction &action);

    using HistoryAnswer = std::function<void(const RecordAnswer &answer)>;
    // The unit's actions, newest first (LineRecord::AskHistory), once those
    // queued before are kept; answer runs on this object's thread, unless
    // context is gone by then.
    void History(const QString &serial, QObject *context, const HistoryAnswer &answer);

    // Keeps every action queued and ends the thread. A shared record is not
    // waited for any more: what is left goes into the local file, to be sent
    // later. Waits at most waitMs for the action in progress (which may be
    // waiting for a server that no longer answers); then the actions not yet
    // kept are kept here, and the thread is left behind (ThreadLeft).
    void Finish(int waitMs = RECORD_WINDOW_WAIT_MS);

    // Whether a recorder's thread was left behind and has not ended yet: the
    // program then ends without the destructors that would wait for it
    // (main.cpp).
    static bool ThreadLeft();

signals:
    // An action could not be kept, or the record could not be opened.
    void Failed(const QString &reason);

private:
    class Worker;
    // Keeps the actions in the local file from the calling thread.
    void KeepHere(const QList<RecordedAction> &actions);

    // The actions handed to the thread and not yet done with there.
    struct Pending;

    RecordTarget target;
    QString localPath;
    std::shared_ptr<Pending> pending;
    QThread *thread = nullptr;
    Worker *worker = nullptr;
    std::shared_ptr<std::atomic_bool> closing;
};
