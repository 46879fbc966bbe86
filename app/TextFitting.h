#pragma once

// The windows were designed in fonts narrower than the ones Linux offers. A
// control whose texts would not fit its designed width gets just enough
// tighter letter spacing to show the widest of them whole, and where a little
// tightening is not enough, a smaller font first.

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

// The widest texts an edit can be given by typing: maxCharacters of each
// character it takes (digits, and in a hexadecimal edit the letters A to F in
// either case).
QStringList WidestTypedTexts(int maxCharacters, bool hexadecimal);

// Fits the texts into the edit without scrolling, the caret after the last
// character included.
void FitEditTexts(QLineEdit *edit, const QStringList &texts);

// Fits every item of the list into the field that shows the chosen one.
void FitListItems(QComboBox *list);

// The width the edit shows a text in without scrolling it, and the width of
// the field that shows a list's chosen item, both in pixels.
qreal EditTextRoom(const QLineEdit *edit);
qreal ListTextRoom(const QComboBox *list);
