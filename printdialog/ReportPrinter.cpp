#include "printdialog/ReportPrinter.h"

#include "print/Margins.h"
#include "print/Report.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <climits>

namespace
{

QPrinter *sharedPrinter = nullptr;

// Fonts of the design are sized for a screen of 96 pixels per inch.
constexpr double DESIGN_PIXELS_PER_INCH = 96.0;

void DeleteSharedPrinter()
{
    delete sharedPrinter;
    sharedPrinter = nullptr;
}

} // namespace

QPrinter *SharedPrinter()
{
    if (!sharedPrinter) {
        sharedPrinter = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(DeleteSharedPrinter);
    }
    return sharedPrinter;
}

bool PrinterNeedsFileName(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
}

QFont ReportPrinterFont(const QFont &font)
{
    QFont printed = font;
    if (font.pixelSize() > 0)
        printed.setPointSizeF(font.pixelSize() * 72.0 / DESIGN_PIXELS_PER_INCH);
    return printed;
}

bool PrintReport(QPrinter &printer, const QStringList &lines, const QFont &font,
                 double leftMillimetres, double topMillimetres, ReportPlacement *placement)
{
    // The physical offsets: the unprintable border, as far as the page's
    // margins reach into the paper.
    const QPoint offset = printer.pageRect(QPrinter::DevicePixel).topLeft().toPoint() -
                          printer.paperRect(QPrinter::DevicePixel).topLeft().toPoint();
    ReportPlacement at;
    at.top = MarginPixels(topMillimetres, printer.logicalDpiY(), offset.y());
    at.left = MarginPixels(leftMillimetres, printer.logicalDpiX(), offset.x());

    printer.setDocName(QString::fromLatin1(REPORT_TITLE));
    printer.setCopyCount(1);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(ReportPrinterFont(font));
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    at.lineHeight = metrics.height();
    if (placement)
        *placement = at;

    // Text is placed by its top, as the lines are counted; Qt draws from the
    // baseline. A margin far beyond the paper ends the lines where the
    // coordinates end.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint64 baseline = qint64(at.top) + qint64(at.lineHeight) * i + metrics.ascent();
        if (baseline > INT_MAX)
            break;
        if (!lines[i].isEmpty())
            painter.drawText(QPoint(at.left, static_cast<int>(baseline)), lines[i]);
    }
    return painter.end() && printer.printerState() != QPrinter::Error;
}
