// Loaded into a window program with LD_PRELOAD by bench_startup. It prints
// the monotonic clock in nanoseconds twice on standard output, when the
// application object is set up and when the first top-level window has been
// painted and its frame handed to the platform, and then ends the program at
// once. The programs themselves carry no measuring code.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <time.h>
#include <unistd.h>

namespace
{

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            painted = true;
            // The window's children are painted and the frame flushed within
            // the same event; the zero timer runs when it is done.
            QTimer::singleShot(0, [] {
                std::printf("painted %lld\n", MonotonicNanoseconds());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool painted = false;
};

void InstallProbe()
{
    std::printf("application %lld\n", MonotonicNanoseconds());
    std::fflush(stdout);
    QCoreApplication::instance()->installEventFilter(new FirstPaint(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
