#pragma once

// Edit > Find Setting: typing part of a caption or a memory number lists the
// matching settings; choosing one (Enter or a double-click) takes the main
// window to it. The arrows move through the list while the focus stays in
// the text; Esc closes the box.

#include <QDialog>

class QLabel;
class QLineEdit;
class QTreeWidget;
class TMain;

class TFindSettingForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFindSettingForm(TMain *window);

    // Lists the settings that match the text typed.
    void ShowMatches();
    // Takes the window to the setting in use in the list; nothing when the
    // list is empty.
    void ChooseCurrent();

    QLineEdit *Text() const { return text; }
    // For each match its caption, page and memory.
    QTreeWidget *List() const { return list; }
    // Says when nothing matches the text typed; hidden otherwise.
    QLabel *Summary() const { return summary; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMain *window;
    QLineEdit *text;
    QTreeWidget *list;
    QLabel *summary;
};
