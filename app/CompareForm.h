#pragma once

// Edit > Compare: every memory control whose value in the main window differs
// from the unit's (read when asked), a settings file's or the factory
// defaults, with the value each side shows; the user may take the other
// side's value for chosen settings, as one undo step of the window.

#include "model/MemoryMap.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTreeWidget;
class TMain;

class TCompareForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCompareForm(TMain *window);

    // What the other side is; each lists the differences afresh.
    void CompareWithDefaults();
    // False when the unit could not be read (its error has been shown).
    bool CompareWithUnit();
    // False when the file could not be read (the error has been shown).
    bool CompareWithFile(const QString &path);
    void CompareWithChosenFile();

    // Lists the differences between the window's values and the other
    // side's again.
    void ShowDifferences();
    // Checks every listed setting, or none.
    void ChooseAll(bool chosen);
    // The window takes the other side's value for every checked setting.
    void TakeChosenValues();

    // What is listed: for each row the caption, memory, the window's value
    // and the other side's, as the controls show them.
    QTreeWidget *List() const { return list; }

private:
    TMain *window;
    MemoryImage other{};
    QString otherName;
    QList<int> listed;
    QLabel *summary;
    QTreeWidget *list;
    QPushButton *takeButton;
};
