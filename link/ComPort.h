#pragma once

#include <QObject>
#include <QString>

// The serial port that every device action opens and closes.
class TComPort : public QObject
{
    Q_OBJECT

public:
    explicit TComPort(QObject *parent = nullptr);

    QString Port() const { return portName; }
    void SetPort(const QString &name) { portName = name; }

private:
    QString portName;
};
