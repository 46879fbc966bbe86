#pragma once

#include "widgets/FocusTracker.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QEvent;
class QLineEdit;

// Dynamic property of a guarded edit: the most characters the user may type
// into it (the guard keeps the limit, so that a longer pasted text is seen
// whole before it is cut).
extern const char *const MAX_CHARACTERS_PROPERTY;

// Keeps a group of one-line edits holding texts that pass a check. Typed
// characters, input-method text and drops go through a key filter; a change
// of the text that fails the check is undone, and the last accepted text and
// the caret that went with it are put back. Only one edit of the group is in
// use at a time, so the group shares one remembered text and caret.
class EditGuard : public QObject
{
public:
    struct Checks {
        // Whether a typed character may reach the edit.
        std::function<bool(const QLineEdit *edit, QChar key)> keyPasses;
        // Whether the edit's text, just changed by the user, may stand.
        std::function<bool(const QLineEdit *edit)> changePasses;
        // Runs when the edit is left for another control of the window (see
        // FocusTracker); may be empty.
        std::function<void(QLineEdit *edit)> exit;
    };

    explicit EditGuard(Checks checks);

    // Gives the edits a limit on the characters the user may put in (0 or
    // less for none). A change that makes a text longer than its limit keeps
    // as much of what it inserted as fits, and then meets the change check.
    void LimitCharacters(std::function<int(const QLineEdit *edit)> maxCharacters);

    // Judges every change whole: a change whose text fails the change check
    // before it is cut to the character limit is undone, and input-method
    // text with a character the key filter refuses inserts nothing. Otherwise
    // such text loses its refused characters and a long text is cut to fit
    // before it is checked, so that the characters left may make another
    // text that passes (a "7a5" pasted as "75").
    void RefuseWholeChanges();

    // Watches the edit's focus, keys, mouse, input-method text and drops.
    // The owner calls CheckChange on every change of its text while the
    // change check is on.
    void Guard(QLineEdit *edit);

    // The guard keeps, for every edit it guards, which change handler is in
    // place: the owner's own (the change check is on) or IgnoreChange (off),
    // which the guard puts in place while it puts a text back and the
    // program while it sets a text of its own.
    bool ChangeCheckOn(const QLineEdit *edit) const;
    void SetChangeCheck(const QLineEdit *edit, bool on);
    // Sets the edit's text with the change check off, and leaves the check
    // as it was.
    void SetTextUnchecked(QLineEdit *edit, const QString &text);

    // The edit entered last and not left since; null for none.
    QLineEdit *InUse() const;

    // Sets a character the key filter refuses to no character.
    void FilterKey(const QLineEdit *edit, QChar &key) const;
    // Start of editing: remembers the edit's text and caret.
    void Enter(const QLineEdit *edit);
    // Remembers the caret (selection start and length) only.
    void RememberCaret(const QLineEdit *edit);
    // Keeps a changed text that passes the check, puts the last accepted one
    // back otherwise.
    void CheckChange(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Text that comes other than by keys: an input method's commit, a drop.
    bool FilterInput(QLineEdit *edit, QEvent *event);
    // Puts the last accepted text and its caret back.
    void PutBack(QLineEdit *edit);

    Checks checks;
    // Every guarded edit, with whether its change check is on.
    QHash<const QLineEdit *, bool> changeCheck;
    std::function<int(const QLineEdit *edit)> maxCharacters;
    bool refuseWhole = false;
    // A drop is under way: it inserts where it lands, not in place of the
    // selection.
    bool dropping = false;
    FocusTracker focus;
    // The text of the edit in use that last passed the check, and the caret
    // to restore with it.
    QString lastGoodText;
    int lastSelStart = 0;
    int lastSelLength = 0;
};
