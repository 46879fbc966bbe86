/*
 * Sets up the progress window at a fixed size and lets its anchors place the controls again on
 * each resize.
 */
#include "app/UpdateProgress.h"

#include "ui_UpdateProgress.h"

// Neither constructor nor destructor touches this pointer; the code that creates and destroys the
// window must keep it current.
TUpdateProgressForm *UpdateProgressForm = nullptr;

TUpdateProgressForm::TUpdateProgressForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      ui(std::make_unique<Ui::TUpdateProgressForm>())
{
    ui->setupUi(this);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFixedSize(size());
    anchors.TakeControls(this);
    ui->FirmwareUpdateProgressBar->setValue(0);
}

TUpdateProgressForm::~TUpdateProgressForm() = default;

QProgressBar *TUpdateProgressForm::FirmwareUpdateProgressBar() const
{
    return ui->FirmwareUpdateProgressBar;
}

void TUpdateProgressForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    anchors.Apply();
}
