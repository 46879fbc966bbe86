#pragma once

// The program's own help window: the help document in a text browser, with
// back, forward, home and find. One window per main window, not modal; its
// size and place are remembered.

#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

class THelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit THelpWindow(QWidget *owner);

    // Shows the window at a section of the document (an anchor such as
    // "setting-004"), or at its start for none; reads the document again
    // when it could not be read before.
    void ShowAt(const QString &anchor);
    // Looks for the find field's text after (or before) the selection,
    // from the other end when it is not found there; says when it is
    // nowhere.
    bool FindNext();
    bool FindPrevious();
    // Puts the focus on the find field (Ctrl+F).
    void StartFind();

    QTextBrowser *Browser() const { return browser; }
    // What the window says below the document: a search's result, a link
    // that is not followed, or nothing.
    QString Note() const;

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool LoadDocument();
    bool Find(bool backward);
    void FollowLink(const QUrl &link);
    void ShowNote(const QString &text);

    QUrl document;
    bool documentRead = false;
    bool placed = false;
    QTextBrowser *browser;
    QPushButton *backButton;
    QPushButton *forwardButton;
    QLineEdit *findField;
    QLabel *note;
};
