#pragma once

#include "dialogs/Anchors.h"

#include <QWidget>

#include <memory>

class QProgressBar;

namespace Ui
{
class TUpdateProgressForm;
}

// The small borderless window that shows how far a firmware update has
// come. The device identification creates, places, shows and destroys it
// around the update.
class TUpdateProgressForm : public QWidget
{
    Q_OBJECT

public:
    explicit TUpdateProgressForm(QWidget *parent = nullptr);
    ~TUpdateProgressForm() override;

    QProgressBar *FirmwareUpdateProgressBar() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::TUpdateProgressForm> ui;
    AnchorKeeper anchors;
};

// The window while it exists; null otherwise.
extern TUpdateProgressForm *UpdateProgressForm;
