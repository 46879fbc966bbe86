#pragma once

#include "record/RecordAnswer.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui
{
class TUnitHistoryForm;
}

// File > Unit History: one unit's actions from the line record, newest
// first, and the settings it last held, to be loaded into the main window.
// What the record holds is shown as plain text.
class TUnitHistoryForm : public QDialog
{
    Q_OBJECT

public:
    // What the dialog gets from the window that opens it.
    struct Inputs {
        // Asks for the unit's actions; answer gets them, newest first, or
        // the reason they could not be read, on the window's thread.
        using Answer = std::function<void(const RecordAnswer &)>;
        std::function<void(const QString &serial, const Answer &answer)> history;
        // Puts what the unit last held, from its actions newest first, into
        // the window's values; returns what it says about them.
        std::function<QString(const QList<RecordedAction> &newestFirst)> loadLastHeld;
    };

    TUnitHistoryForm(const Inputs &inputs, QWidget *parent = nullptr);
    ~TUnitHistoryForm() override;

    // Shows the unit's history; with no serial number, asks for one.
    void ShowUnit(const QString &serial);
    void ShowButtonClick();
    void LoadLastHeldButtonClick();

    // The serial number whose actions are shown, once they have arrived.
    QString ShownSerial() const { return shownSerial; }
    bool Waiting() const { return waiting; }

private:
    void ShowActions(const QString &serial, const RecordAnswer &answer);
    // What the answer leaves out or still waits for, in sentences.
    static QString AnswerNote(const RecordAnswer &answer);

    std::unique_ptr<Ui::TUnitHistoryForm> ui;
    Inputs inputs;
    QList<int> lastHeld;
    QList<RecordedAction> shownActions;
    QString shownSerial;
    int request = 0;
    bool waiting = false;
};
