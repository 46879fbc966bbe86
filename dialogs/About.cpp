#include "dialogs/About.h"

#include "dialogs/DialogResources.h"
#include "ui_About.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QUrl>

const char *const VARNO_WEB_SITE = "www.varno.example";

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>())
{
    // Comes before setupUi(), which loads the form's pictures from the resources registered here.
    InitializeDialogResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    ui->VarnoWebSiteLabel->setText(QString::fromLatin1(VARNO_WEB_SITE));
    setFixedSize(size());
    designCaptions = {ui->VersionLabel->text(), ui->CopyrightLabel->text()};
    copyrightDesignHeight = ui->CopyrightLabel->height();

    const QList<QWidget *> closingControls = {ui->Panel1,         ui->TavrinLogo,  ui->VarnoLogo,
                                              ui->TitleLabel1,    ui->TitleLabel2, ui->VersionLabel,
                                              ui->CopyrightLabel, ui->CompanyLabel};
    for (QWidget *control : closingControls)
        control->installEventFilter(this);
    ui->VarnoWebSiteLabel->installEventFilter(this);
    // A press on these two must not reach the panel behind them.
    ui->ByLabel->setAttribute(Qt::WA_NoMousePropagation);
    ui->VarnoWebSiteLabel->setAttribute(Qt::WA_NoMousePropagation);

    FormCreate();
}

// Defined here, where Ui::TAboutBox is a complete type, as the unique_ptr needs to delete it.
TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate()
{
    ShowVersionInformation(OwnVersionBlock());
}

void TAboutBox::ShowVersionInformation(const QByteArray &block)
{
    const AboutCaptions captions = CaptionsFromVersionBlock(block, designCaptions);
    ui->VersionLabel->setText(captions.version);
    ui->CopyrightLabel->setText(captions.copyright);
    FitCopyright();
}

// A copyright line that wraps gets the lines it needs; the company name and
// the web address move down and the box grows by as much.
void TAboutBox::FitCopyright()
{
    QLabel *const label = ui->CopyrightLabel;
    const QFontMetrics metrics(label->font());
    const auto textHeight = [&](const QString &text) {
        return metrics.boundingRect(0, 0, label->width(), 1000, Qt::TextWordWrap, text).height();
    };
    // Measured against a single line, so only additional lines count: at 15 pixels a line, a text
    // of three lines gives 45 - 15 = 30.
    const int extra = std::max(0, textHeight(label->text()) - textHeight(QStringLiteral("X")));
    // The change from the label's present height, not from the design: a second call with the same
    // text gives 0 and moves nothing, and a shorter text gives a negative value that shrinks the
    // box again.
    const int grown = copyrightDesignHeight + extra - label->height();
    if (grown == 0)
        return;
    label->resize(label->width(), copyrightDesignHeight + extra);
    for (QLabel *below : {ui->CompanyLabel, ui->VarnoWebSiteLabel})
        below->move(below->x(), below->y() + grown);
    ui->Panel1->resize(ui->Panel1->width(), ui->Panel1->height() + grown);
    setFixedSize(width(), height() + grown);
}

void TAboutBox::FormKeyDown()
{
    close();
}

void TAboutBox::FormMouseDown()
{
    close();
}

void TAboutBox::WebSiteLabelClick()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + ui->VarnoWebSiteLabel->text()));
}

bool TAboutBox::event(QEvent *event)
{
    // Every key closes the box, a lone modifier and Tab included.
    if (event->type() == QEvent::KeyPress) {
        // Handled in event() because QWidget::event() would use Tab to move the focus before
        // keyPressEvent() saw it.
        FormKeyDown();
        return true;
    }
    return QDialog::event(event);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->VarnoWebSiteLabel) {
        if (event->type() == QEvent::MouseButtonPress) {
            webSitePressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A click is a left press and a left release both on the label. The label still gets
            // the release when the mouse was dragged off it, so the position is checked too.
            const bool clicked =
                webSitePressed && mouse->button() == Qt::LeftButton &&
                ui->VarnoWebSiteLabel->rect().contains(mouse->position().toPoint());
            webSitePressed = false;
            if (clicked)
                WebSiteLabelClick();
        }
        // The label still handles its own mouse events; WA_NoMousePropagation is what keeps them
        // from the panel.
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        FormMouseDown();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    FormMouseDown();
}
