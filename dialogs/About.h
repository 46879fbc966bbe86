#pragma once

#include "dialogs/VersionInfo.h"

#include <QByteArray>
#include <QDialog>

#include <memory>

namespace Ui
{
class TAboutBox;
}

// The maker's web address as the About box shows it; opened as "http://"
// followed by it.
extern const char *const VARNO_WEB_SITE;

// The About box: logos, title, the program's version and copyright, the
// company and its web address. Any key, or a mouse press anywhere but on "by"
// and the web address, closes it.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Shows the version and copyright that this version block gives over
    // the design captions.
    void ShowVersionInformation(const QByteArray &block);

    void FormCreate();
    void FormKeyDown();
    void FormMouseDown();
    void WebSiteLabelClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void FitCopyright();

    std::unique_ptr<Ui::TAboutBox> ui;
    AboutCaptions designCaptions;
    int copyrightDesignHeight = 0;
    bool webSitePressed = false;
};
