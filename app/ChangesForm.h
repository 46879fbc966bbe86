#pragma once

// Edit > Changes: every setting whose value in the main window differs from
// the unit as last read or written, and on a second tab from the file the
// title names, kept in step with the window. Activating a row (double-click
// or Enter) takes the main window to that setting.

#include "model/MemoryMap.h"

#include <QDialog>

class QLabel;
class QTabWidget;
class QTreeWidget;
class TMain;

class TChangesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TChangesForm(TMain *window);

    // Lists the differences afresh from the window's values.
    void ShowChanges();

    // The tabs, and each tab's list: for each row the page, caption, memory,
    // the other side's value and the window's, as the controls show them.
    QTabWidget *Tabs() const { return tabs; }
    QTreeWidget *UnitList() const { return unitList; }
    QTreeWidget *FileList() const { return fileList; }
    // What each tab says about its list (or why it has none).
    QLabel *UnitSummary() const { return unitSummary; }
    QLabel *FileSummary() const { return fileSummary; }

private:
    // The controls in unknown show "not known" as the other side's value.
    void Fill(QTreeWidget *list, const QList<int> &controls, const QString &otherName,
              const MemoryImage &other, const QList<int> &unknown = QList<int>());

    TMain *window;
    QTabWidget *tabs;
    QTreeWidget *unitList;
    QTreeWidget *fileList;
    QLabel *unitSummary;
    QLabel *fileSummary;
};
