#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstring>
#include <limits>

// A settings file that never ends: a header and then the same line over and
// over, readable again from any position like a file of /proc, or only
// once like a pipe.
class EndlessInput : public QIODevice
{
public:
    EndlessInput(bool readOnce, const QByteArray &head, const QByteArray &line)
        : readOnce(readOnce), head(head), line(line)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return readOnce; }
    qint64 size() const override { return readOnce ? 0 : std::numeric_limits<qint64>::max() / 2; }
    bool seek(qint64 position) override
    {
        if (!QIODevice::seek(position))
            return false;
        done = position;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        for (qint64 i = 0; i < maxSize; ++i, ++done)
            data[i] = done < head.size() ? head[done] : line[(done - head.size()) % line.size()];
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const bool readOnce;
    const QByteArray head;
    const QByteArray line;
    qint64 done = 0;
};
