#include "app/MainForm.h"

#include "model/ControlNames.h"
#include "model/ValueEntry.h"

#include <QInputMethodEvent>
#include <QLineEdit>

namespace
{

// Without a selection Qt reports no selection start; the caret is the start.
int SelectionStart(const QLineEdit *edit)
{
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

} // namespace

void TMain::MemEditKeyPress(QLineEdit *sender, QChar &key)
{
    if (!KeyPasses(key, ParseMemoryControlName(sender->objectName()).hexadecimal))
        key = QChar();
}

void TMain::MemEditEnter(QLineEdit *sender)
{
    lastGoodText = sender->text();
    lastSelLength = sender->selectionLength();
    lastSelStart = SelectionStart(sender);
}

void TMain::MemEditKeyUpDown(QLineEdit *sender)
{
    lastSelLength = sender->selectionLength();
    lastSelStart = SelectionStart(sender);
}

void TMain::MemEditMouseUpDown(QLineEdit *sender)
{
    MemEditKeyUpDown(sender);
}

void TMain::MemEditMouseMove(QLineEdit *sender)
{
    MemEditKeyUpDown(sender);
}

void TMain::MemEditChange(QLineEdit *sender)
{
    const MemoryField field = FieldOfEdit(sender->objectName());
    const int maxCharacters = sender->property(MAX_CHARACTERS_PROPERTY).toInt();
    if (ChangePasses(sender->text(), field, maxCharacters)) {
        lastGoodText = sender->text();
        lastSelStart = SelectionStart(sender);
        lastSelLength = sender->selectionLength();
        return;
    }
    SetChangeHandler(sender, &TMain::IgnoreChange);
    sender->setText(lastGoodText);
    sender->setCursorPosition(lastSelStart);
    if (lastSelLength > 0)
        sender->setSelection(lastSelStart, lastSelLength);
    SetChangeHandler(sender, &TMain::MemEditChange);
}

void TMain::MemEditExit(QLineEdit *sender)
{
    SetChangeHandler(sender, &TMain::IgnoreChange);
    const MemoryField field = FieldOfEdit(sender->objectName());
    const ExitResult result = NormaliseOnExit(sender->text(), field);
    if (sender->text() != result.text)
        sender->setText(result.text);
    StoreRangeValue(settingsImage, field.first, field.last, result.value);
    SetChangeHandler(sender, &TMain::MemEditChange);
    // Loading a file runs this on the edit that keeps the focus; what the
    // user types next is checked against the loaded text, not the old one.
    if (focusWidget() == sender)
        MemEditEnter(sender);
}

bool TMain::FilterMemEditInput(QLineEdit *edit, QEvent *event)
{
    if (event->type() == QEvent::Drop) {
        // Text dropped on the edit in use is checked like typing. Another
        // edit is entered, checked against its own text and left again, so
        // that its value is stored and the edit in use keeps its state.
        if (focusWidget() == edit)
            return false;
        const QString inUseText = lastGoodText;
        const int inUseStart = lastSelStart;
        const int inUseLength = lastSelLength;
        MemEditEnter(edit);
        static_cast<QObject *>(edit)->event(event);
        MemEditExit(edit);
        lastGoodText = inUseText;
        lastSelStart = inUseStart;
        lastSelLength = inUseLength;
        return true;
    }

    auto *input = static_cast<QInputMethodEvent *>(event);
    const QString commit = input->commitString();
    if (commit.isEmpty())
        return false;
    MemEditKeyUpDown(edit);
    QString kept;
    for (QChar c : commit) {
        MemEditKeyPress(edit, c);
        // Control characters are commands when typed, but an input method
        // would insert them as text.
        if (!c.isNull() && c.unicode() >= 0x20)
            kept += c;
    }
    if (kept == commit)
        return false;
    QInputMethodEvent filtered(input->preeditString(), input->attributes());
    filtered.setCommitString(kept, input->replacementStart(), input->replacementLength());
    static_cast<QObject *>(edit)->event(&filtered);
    return true;
}
