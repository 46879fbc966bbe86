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
    // later. Waits at most waitMs for the action in progress.
    void Finish(int waitMs = 30000);

signals:
    // An action could not be kept, or the record could not be opened.
    void Failed(const QString &reason);

private:
    class Worker;

    RecordTarget target;
    QThread *thread = nullptr;
    Worker *worker = nullptr;
    std::shared_ptr<std::atomic_bool> closing;
};
