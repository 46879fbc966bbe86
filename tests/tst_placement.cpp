/*
 * Checks two geometry functions on plain rectangles: PlacedBeside, which puts a window next to the
 * main one, and MovedOffControl, which shifts or shrinks a window that covers a control. Qt Test
 * runs each slot ending in _data first to fill a table, then calls its partner once per row. The
 * column names and types there must match the QFETCH lines in the partner.
 */
#include "dialogs/Placement.h"
#include "support/TestApplication.h"

#include <QTest>

// Where Changes, Find Setting and Compare stand beside the main window, and
// where one goes that covers the control a row has taken the user to.
class PlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void placedBeside_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("placed");
        const QRect wide(0, 0, 2560, 1440);
        QTest::newRow("right of the window on a wide screen")
            << wide << QRect(100, 80, 760, 560) << QSize(640, 360) << QRect(860, 80, 640, 360);
        QTest::newRow("left where the right has no room")
            << wide << QRect(1700, 80, 760, 560) << QSize(640, 360) << QRect(1060, 80, 640, 360);
        QTest::newRow("right edge of the screen exactly")
            << QRect(0, 0, 1400, 1024) << QRect(0, 0, 760, 560) << QSize(640, 360)
            << QRect(760, 0, 640, 360);
        // The right has 1280 - 860 = 420 pixels free and the left 100, both under 640. The window
        // goes flush to the right edge, x = 1280 - 640 = 640, and overlaps the main one.
        QTest::newRow("no room on either side: the screen's edge with more")
            << QRect(0, 0, 1280, 1024) << QRect(100, 0, 760, 560) << QSize(640, 360)
            << QRect(640, 0, 640, 360);
        QTest::newRow("no room, more on the left")
            << QRect(0, 0, 1280, 1024) << QRect(420, 0, 760, 560) << QSize(640, 360)
            << QRect(0, 0, 640, 360);
        QTest::newRow("kept above the screen's foot")
            << wide << QRect(100, 1200, 760, 200) << QSize(640, 360) << QRect(860, 1080, 640, 360);
        QTest::newRow("a work area that does not start at 0")
            << QRect(1920, 30, 1280, 994) << QRect(1920, 30, 600, 500) << QSize(500, 300)
            << QRect(2520, 30, 500, 300);
        // Staying on the screen outranks the size asked for: 700 by 600 is cut to 640 by 512.
        QTest::newRow("larger than the screen: made to fit")
            << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512) << QSize(700, 600)
            << QRect(0, 0, 640, 512);
    }
    void placedBeside()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, mainFrame);
        QFETCH(QSize, size);
        QFETCH(QRect, placed);
        const QRect result = PlacedBeside(screen, mainFrame, size);
        QCOMPARE(result, placed);
        // A second rule for every row: the result lies wholly on the screen, edges included.
        QVERIFY(screen.contains(result));
    }

    void movedOffControl_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("control");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QRect>("moved");
        const QSize least(300, 150);
        const QRect screen(0, 0, 1280, 1024);
        QTest::newRow("covers nothing: stays")
            << screen << QRect(700, 0, 500, 300) << QRect(100, 100, 80, 20) << least
            << QRect(700, 0, 500, 300);
        // Right of the control is x = 400 + 80 = 480. Left would start at -100, and below would
        // end at 120 + 950 = 1070, past 1024.
        QTest::newRow("to the right of the control, the nearest")
            << screen << QRect(100, 50, 500, 950) << QRect(400, 100, 80, 20) << least
            << QRect(480, 50, 500, 950);
        QTest::newRow("to the left where the right is off the screen")
            << screen << QRect(700, 50, 500, 950) << QRect(1100, 100, 80, 20) << least
            << QRect(600, 50, 500, 950);
        // Down to y = 120 is a move of 70, right to x = 480 one of 380, so the shorter move wins.
        QTest::newRow("below, nearer than beside")
            << screen << QRect(100, 50, 500, 300) << QRect(400, 100, 80, 20) << least
            << QRect(100, 120, 500, 300);
        QTest::newRow("below when neither side has room")
            << QRect(0, 0, 640, 512) << QRect(0, 0, 600, 200) << QRect(300, 100, 80, 20) << least
            << QRect(0, 120, 600, 200);
        QTest::newRow("above when below has no room")
            << QRect(0, 0, 640, 512) << QRect(0, 300, 600, 200) << QRect(300, 400, 80, 20) << least
            << QRect(0, 200, 600, 200);
        // Above the control 250 pixels are free, below it 512 - 270 = 242. The width stays and the
        // height drops from 500 to 250.
        QTest::newRow("no whole place: made smaller in the room above")
            << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 500) << QRect(300, 250, 80, 20) << least
            << QRect(0, 0, 640, 250);
        // Above has only 70 pixels, under the least height of 150. Below starts at 70 + 21 = 91
        // and leaves 400 - 91 = 309.
        QTest::newRow("no whole place: the room below, nearer")
            << QRect(0, 0, 640, 400) << QRect(0, 30, 640, 362) << QRect(15, 70, 100, 21) << least
            << QRect(0, 91, 640, 309);
        // The rooms above and below are 250 and 242 high, those beside 300 and 260 wide, so none
        // takes 400 by 300. The window then goes on covering the control.
        QTest::newRow("no room holds the least: stays")
            << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 500) << QRect(300, 250, 80, 20)
            << QSize(400, 300) << QRect(0, 0, 640, 500);
    }
    void movedOffControl()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, frame);
        QFETCH(QRect, control);
        QFETCH(QSize, least);
        QFETCH(QRect, moved);
        QCOMPARE(MovedOffControl(screen, frame, control, least), moved);
    }
};

RURE4_TEST_MAIN(PlacementTest)
#include "tst_placement.moc"
