#include "dialogs/MessageWindow.h"

namespace {
MessageWindowHook &Hook()
{
    static MessageWindowHook hook;
    return hook;
}

int Show(const MessageWindowCall &call, bool *checkBoxState)
{
    if (Hook())
        return Hook()(call, checkBoxState);
    return 1;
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
    return Show({caption, message, buttons, iconKind, defaultButton, true, checkBoxCaption,
                 checkBoxState},
                &checkBoxState);
}
