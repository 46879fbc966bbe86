#pragma once

// Painting the settings report on a printer, and the program's one printer.

#include <QFont>
#include <QStringList>

class QPrinter;

// The printer that every print of the run uses, made on first use and kept
// until the program ends, so that the printer, paper and orientation chosen
// once stay chosen.
QPrinter *SharedPrinter();

// Whether printing needs a file name first: the system has no printer, and
// no file has been chosen for the printer.
bool PrinterNeedsFileName(const QPrinter &printer);

// A font given in pixels is taken at 96 pixels per inch, so that it keeps
// its size in points on the printer: 16 pixels become 12 points.
QFont ReportPrinterFont(const QFont &font);

// Where the report's lines go on the printer, in printer pixels from the
// printable area's top left corner.
struct ReportPlacement {
    int left = 0;       // x0
    int top = 0;        // y0
    int lineHeight = 0; // h
};

// Starts a one-page print job named after the report and draws the lines at
// the margins (in millimetres), line i at top + i x line height, in the
// report font. False when the job cannot be started or finished.
bool PrintReport(QPrinter &printer, const QStringList &lines, const QFont &font,
                 double leftMillimetres, double topMillimetres,
                 ReportPlacement *placement = nullptr);
