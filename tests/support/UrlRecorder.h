#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the desktop's handler for a scheme
// (QDesktopServices::setUrlHandler(scheme, &recorder, "open")) and keeps every
// address it is handed, so that a test sees what would have been opened.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};
