/*
 * Shows a modal message and returns the number of the button pressed. Both public functions pack
 * their arguments into one call record, which goes to the hook if one is set and otherwise to a
 * new TMessageForm. Prepare() fills and sizes that form from its untouched design, exec() runs it,
 * and a button's click ends it with the number stored in the button's property. The check box is
 * read after that, while the form still exists.
 */
#include "dialogs/MessageWindow.h"

#include "dialogs/DialogResources.h"
#include "dialogs/MessageLayout.h"
#include "dialogs/MessageText.h"
#include "ui_MessageWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

namespace
{

// Created on first use, so it can be set at any point of the program's start. An empty hook means
// the real window.
MessageWindowHook &Hook()
{
    static MessageWindowHook hook;
    return hook;
}

const char *const MODAL_RESULT_PROPERTY = "modalResult";

int ShowMessageForm(const MessageWindowCall &call, bool *checkBoxState)
{
    // Taken before the form exists, so that it is the window the user was working in; without one,
    // the primary screen is used.
    QWidget *active = QApplication::activeWindow();
    QScreen *screen = active ? active->screen() : QGuiApplication::primaryScreen();

    TMessageForm form;
    form.Prepare(call, screen->availableGeometry(), active ? active->frameGeometry() : QRect());
    if (active) {
        // Kept above the window it speaks for.
        form.winId();
        form.windowHandle()->setTransientParent(active->windowHandle());
    }
    const int result = form.exec();
    if (checkBoxState)
        *checkBoxState = form.CheckBoxState();
    return result;
}

int Show(const MessageWindowCall &call, bool *checkBoxState)
{
    if (Hook())
        return Hook()(call, checkBoxState);
    return ShowMessageForm(call, checkBoxState);
}

} // namespace

void SetMessageWindowHook(MessageWindowHook hook)
{
    Hook() = std::move(hook);
}

int ShowMessageWindow(const QString &caption, const QString &message, const QString &buttons,
                      int iconKind, int defaultButton)
{
    return Show({caption, message, buttons, iconKind, defaultButton, false, QString(), false},
                nullptr);
}

int ShowMessageWindow(const QString &caption, const QString &message, const QString &buttons,
                      int iconKind, int defaultButton, const QString &checkBoxCaption,
                      bool &checkBoxState)
{
    // The state goes in twice: by value as the box's first setting, by address to receive the
    // final one.
    return Show(
        {caption, message, buttons, iconKind, defaultButton, true, checkBoxCaption, checkBoxState},
        &checkBoxState);
}

TMessageForm::TMessageForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TMessageForm>())
{
    InitializeDialogResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui->MessagePanel->setBackgroundRole(QPalette::Base);
    // The text starts at the text area's edges, where the lines are measured.
    ui->Memo->document()->setDocumentMargin(0);
    // Must follow setupUi() and precede any resizing, as the places found now become the design
    // the anchors work from.
    anchors.TakeControls(this);
    for (QPushButton *button : {ui->Button1, ui->Button2, ui->Button3})
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
}

TMessageForm::~TMessageForm() = default;

void TMessageForm::Prepare(const MessageWindowCall &call, const QRect &workArea,
                           const QRect &activeWindow)
{
    const QStringList captions = SplitLines(call.buttons);

    setWindowTitle(call.caption);
    ui->Memo->setPlainText(UnifyLineBreaks(call.message));

    MessageLayoutInput input;
    input.message = call.message;
    input.font = font();
    input.captionLines = int(captions.size());
    input.hasCheckBox = call.hasCheckBox;
    // Still the design size, so Prepare() is meant for a fresh form, once. The same holds for the
    // icons, which are shown here but never hidden again.
    input.designClient = size();
    input.designMemo = ui->Memo->geometry();
    input.checkBoxHeight = ui->CheckBox->height();
    input.workArea = workArea;
    input.activeWindow = activeWindow;
    const MessageLayout layout = LayOutMessageWindow(input);

    switch (call.iconKind) {
    case 1:
        ui->QuestionImage->show();
        break;
    case 2:
        ui->WarningImage->show();
        break;
    case 3:
        ui->ErrorImage->show();
        break;
    default:
        break;
    }

    QPushButton *const buttons[] = {ui->Button1, ui->Button2, ui->Button3};
    const int shown = ShownButtons(int(captions.size()));
    // Differs for no caption or more than three, where shown is 1: Button1 then keeps its design
    // caption.
    if (shown == captions.size()) {
        for (int index = 0; index < shown; ++index) {
            buttons[index]->setText(captions.at(index));
            buttons[index]->show();
        }
    }
    // The number is at least 1 and at most the buttons shown, so the index stays within the array.
    buttons[DefaultButton(call.defaultButton, int(captions.size())) - 1]->setDefault(true);

    if (call.hasCheckBox) {
        ui->CheckBox->setText(call.checkBoxCaption);
        ui->CheckBox->setChecked(call.checkBoxState);
    } else {
        ui->CheckBox->hide();
    }

    // The window is not resizable by the user; only the program sizes it.
    setFixedSize(layout.client);
    // Called directly because a hidden window gets its resize event only when it is shown, and the
    // text area's new width is needed now.
    anchors.Apply();
    ui->Memo->resize(ui->Memo->width(), layout.memoHeight);
    // Without this, the next Apply(), from resizeEvent(), would put the design height back.
    anchors.Remember(ui->Memo);
    move(layout.outer.topLeft());
}

bool TMessageForm::CheckBoxState() const
{
    // isVisibleTo() asks whether the box was hidden on its own account; isVisible() would be false
    // once exec() has ended and the form is hidden. A message without a check box gives false.
    return ui->CheckBox->isVisibleTo(this) && ui->CheckBox->isChecked();
}

void TMessageForm::FormShow()
{
    for (QPushButton *button : {ui->Button1, ui->Button2, ui->Button3}) {
        if (button->isDefault()) {
            button->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

void TMessageForm::ButtonClick(QPushButton *sender)
{
    // Set before done(), which ends exec() with the button's number. A button without the property
    // would give 0.
    canClose = true;
    done(sender->property(MODAL_RESULT_PROPERTY).toInt());
}

void TMessageForm::reject()
{
    // Escape closes no message; only a button does.
    if (FormCloseQuery())
        QDialog::reject();
}

void TMessageForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TMessageForm::closeEvent(QCloseEvent *event)
{
    // QDialog's own handler is not called; the query alone decides whether the window closes.
    event->setAccepted(FormCloseQuery());
}

void TMessageForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Repeating this after Prepare() is harmless, since places are worked out from the remembered
    // ones.
    anchors.Apply();
}
