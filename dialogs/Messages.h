#pragma once

#include <QString>

// The program's usual messages, each one call: the captions, buttons,
// pictures and default buttons they show in the message window.

// An error with an "OK" button and the error picture.
void ShowErrorMessage(const QString &message, const QString &caption = QStringLiteral("Error"));

// A question with "Yes" and "No", "Yes" the default; true when "Yes" was
// clicked.
bool AskYesNo(const QString &caption, const QString &message);

// Whether a file may be written to `path`: asks "Overwrite existing file?"
// when a file (not a folder) is there already.
bool MayWriteFile(const QString &path);
