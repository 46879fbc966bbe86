#pragma once

#include "dialogs/Anchors.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QPushButton;

namespace Ui
{
class TMessageForm;
}

// The picture beside the message; any other number shows none.
namespace MessageIcon
{
enum Kind : int { None = 0, Question = 1, Warning = 2, Error = 3 };
}

// The buttons by number, from the first caption on: the default button, and
// what the window returns.
namespace MessageButton
{
enum Number : int { First = 1, Second = 2, Third = 3 };
}

// Every message, question and error of the program goes through here: a
// modal window with the message, one to three buttons (captions separated by
// CR LF), a picture (a MessageIcon) and an optional check box. Returns the
// number of the clicked button, 1 to 3.
int ShowMessageWindow(const QString &caption, const QString &message, const QString &buttons,
                      int iconKind, int defaultButton);
int ShowMessageWindow(const QString &caption, const QString &message, const QString &buttons,
                      int iconKind, int defaultButton, const QString &checkBoxCaption,
                      bool &checkBoxState);

// A call as the message window receives it.
struct MessageWindowCall {
    QString caption;
    QString message;
    QString buttons;
    int iconKind = 0;
    int defaultButton = 0;
    bool hasCheckBox = false;
    QString checkBoxCaption;
    bool checkBoxState = false; // on entry
};

// Tests answer message windows without a screen: while a hook is set, every
// call goes to it instead of opening a window. The hook returns the button
// and may change *checkBoxState (null when no check box is shown).
using MessageWindowHook = std::function<int(const MessageWindowCall &call, bool *checkBoxState)>;
void SetMessageWindowHook(MessageWindowHook hook);

// The window behind ShowMessageWindow, built for one call and destroyed when
// the call returns.
class TMessageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMessageForm(QWidget *parent = nullptr);
    ~TMessageForm() override;

    // Fits the window to the call and places it over `activeWindow` (its
    // frame's rectangle; null when no window of the program is active),
    // inside `workArea`.
    void Prepare(const MessageWindowCall &call, const QRect &workArea, const QRect &activeWindow);
    bool CheckBoxState() const;

    void FormShow();
    void ButtonClick(QPushButton *sender);
    bool FormCloseQuery() const { return canClose; }

    // A button has been clicked; until then the window refuses to close.
    bool canClose = false;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::TMessageForm> ui;
    AnchorKeeper anchors;
};
