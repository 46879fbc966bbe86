#include "widgets/EditGuard.h"

#include "model/ValueEntry.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

const char *const MAX_CHARACTERS_PROPERTY = "maxCharacters";

namespace
{

// Without a selection Qt reports no selection start; the caret is the start.
int SelectionStart(const QLineEdit *edit)
{
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

// Lets the edit handle the event first, as the platform does before it tells
// the program.
void Deliver(QLineEdit *edit, QEvent *event)
{
    static_cast<QObject *>(edit)->event(event);
}

// Ctrl, with or without Shift: what Qt's edits never take as typing.
bool IsEditingShortcut(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier ||
           modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

EditGuard::EditGuard(Checks checks)
    : checks(std::move(checks)),
      focus([this](QWidget *edit) { Enter(static_cast<QLineEdit *>(edit)); },
            [this](QWidget *edit) {
                if (this->checks.exit)
                    this->checks.exit(static_cast<QLineEdit *>(edit));
            })
{
}

void EditGuard::Guard(QLineEdit *edit)
{
    edit->installEventFilter(this);
    changeCheck.insert(edit, true);
}

bool EditGuard::ChangeCheckOn(const QLineEdit *edit) const
{
    return changeCheck.value(edit, false);
}

void EditGuard::SetChangeCheck(const QLineEdit *edit, bool on)
{
    changeCheck.insert(edit, on);
}

void EditGuard::SetTextUnchecked(QLineEdit *edit, const QString &text)
{
    const bool on = ChangeCheckOn(edit);
    SetChangeCheck(edit, false);
    edit->setText(text);
    SetChangeCheck(edit, on);
}

void EditGuard::FilterKey(const QLineEdit *edit, QChar &key) const
{
    if (!checks.keyPasses(edit, key))
        key = QChar();
}

void EditGuard::Enter(const QLineEdit *edit)
{
    lastGoodText = edit->text();
    lastSelLength = edit->selectionLength();
    lastSelStart = SelectionStart(edit);
}

void EditGuard::RememberCaret(const QLineEdit *edit)
{
    lastSelLength = edit->selectionLength();
    lastSelStart = SelectionStart(edit);
}

QLineEdit *EditGuard::InUse() const
{
    return static_cast<QLineEdit *>(focus.Entered());
}

void EditGuard::LimitCharacters(std::function<int(const QLineEdit *edit)> limit)
{
    maxCharacters = std::move(limit);
}

void EditGuard::RefuseWholeChanges()
{
    refuseWhole = true;
}

void EditGuard::CheckChange(QLineEdit *edit)
{
    if (refuseWhole && !checks.changePasses(edit)) {
        PutBack(edit);
        return;
    }
    if (maxCharacters) {
        const FittedText fitted =
            FitInsertion(lastGoodText, edit->text(), maxCharacters(edit),
                         dropping ? -1 : lastSelStart, dropping ? 0 : lastSelLength);
        if (fitted.text != edit->text()) {
            SetChangeCheck(edit, false);
            edit->setText(fitted.text);
            edit->setCursorPosition(fitted.caret);
            SetChangeCheck(edit, true);
        }
    }
    if (checks.changePasses(edit)) {
        lastGoodText = edit->text();
        lastSelStart = SelectionStart(edit);
        lastSelLength = edit->selectionLength();
        return;
    }
    PutBack(edit);
}

void EditGuard::PutBack(QLineEdit *edit)
{
    SetChangeCheck(edit, false);
    edit->setText(lastGoodText);
    edit->setCursorPosition(lastSelStart);
    if (lastSelLength > 0)
        edit->setSelection(lastSelStart, lastSelLength);
    SetChangeCheck(edit, true);
}

bool EditGuard::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        Deliver(edit, event);
        focus.FocusIn(edit);
        return true;
    case QEvent::FocusOut:
        Deliver(edit, event);
        focus.FocusOut(edit, event);
        return true;
    case QEvent::KeyPress: {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        RememberCaret(edit);
        const int key = keyEvent->key();
        // Tab moves the focus, Enter and Escape belong to the window (a
        // dialog's default and cancel buttons), and Delete and the arrows
        // type nothing; only keys that give characters go through the key
        // filter. Editing shortcuts (select all, copy, cut, paste, undo,
        // redo) insert no character either: the edit carries them out itself.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete ||
            key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
            IsEditingShortcut(keyEvent))
            return false;
        const QString text = keyEvent->text();
        for (QChar c : text) {
            FilterKey(edit, c);
            if (c.isNull())
                return true;
        }
        return false;
    }
    case QEvent::InputMethod:
    case QEvent::Drop:
        return FilterInput(edit, event);
    case QEvent::KeyRelease:
        Deliver(edit, event);
        RememberCaret(edit);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        Deliver(edit, event);
        RememberCaret(edit);
        return true;
    default:
        return false;
    }
}

bool EditGuard::FilterInput(QLineEdit *edit, QEvent *event)
{
    if (event->type() == QEvent::Drop) {
        // Text dropped on the edit in use is checked like typing. Another
        // edit is entered, checked against its own text and left again, so
        // that it ends as leaving it would end it and the edit in use keeps
        // its state.
        // A drop inserts where it lands, whatever is selected.
        dropping = true;
        if (edit->window()->focusWidget() == edit) {
            Deliver(edit, event);
            dropping = false;
            return true;
        }
        const QString inUseText = lastGoodText;
        const int inUseStart = lastSelStart;
        const int inUseLength = lastSelLength;
        Enter(edit);
        Deliver(edit, event);
        dropping = false;
        if (checks.exit)
            checks.exit(edit);
        lastGoodText = inUseText;
        lastSelStart = inUseStart;
        lastSelLength = inUseLength;
        return true;
    }

    auto *input = static_cast<QInputMethodEvent *>(event);
    const QString commit = input->commitString();
    if (commit.isEmpty())
        return false;
    RememberCaret(edit);
    QString kept;
    for (QChar c : commit) {
        FilterKey(edit, c);
        // Control characters are commands when typed, but an input method
        // would insert them as text.
        if (!c.isNull() && c.unicode() >= 0x20)
            kept += c;
    }
    if (kept == commit)
        return false;
    QInputMethodEvent filtered(input->preeditString(), input->attributes());
    if (!refuseWhole)
        filtered.setCommitString(kept, input->replacementStart(), input->replacementLength());
    Deliver(edit, &filtered);
    return true;
}
