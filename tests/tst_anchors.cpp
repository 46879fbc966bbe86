/*
 * Checks how controls follow a window that changes size. The plain functions that read the anchor
 * text, centre one rectangle over another and work out an anchored place are tried with tables of
 * cases; an AnchorKeeper is then tried on live widgets. A slot ending in _data fills a table, and
 * the slot of the same name runs once for each of its rows. The geometry table and the keeper test
 * use the same button place and panel size.
 */
#include "dialogs/Anchors.h"
#include "support/TestApplication.h"

#include <QWidget>

class AnchorsTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchors");
        QTest::newRow("none") << "" << 0;
        QTest::newRow("left, top") << "left,top" << int(Anchor::Left | Anchor::Top);
        // Blanks around a name and its letter case make no difference.
        QTest::newRow("spaces and case") << " Top , RIGHT " << int(Anchor::Top | Anchor::Right);
        QTest::newRow("all four") << "left,top,right,bottom"
                                  << int(Anchor::Left | Anchor::Top | Anchor::Right |
                                         Anchor::Bottom);
        QTest::newRow("unknown names ignored") << "left,middle" << int(Anchor::Left);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, anchors);
        QCOMPARE(int(ParseAnchors(text)), anchors);
    }

    void centredOver_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("even margins")
            << QSize(400, 200) << QRect(100, 50, 600, 400) << QPoint(200, 150);
        // Both margins are 199, and half of that is cut to 99: 100 + 99 = 199 and 50 + 99 = 149.
        QTest::newRow("odd margins round down")
            << QSize(401, 201) << QRect(100, 50, 600, 400) << QPoint(199, 149);
        // The margins of -200 and -100 halve to -100 and -50, so the corner lies above and left of
        // the window's own.
        QTest::newRow("larger than the window")
            << QSize(800, 500) << QRect(100, 50, 600, 400) << QPoint(0, 0);
        QTest::newRow("same size")
            << QSize(600, 400) << QRect(-20, 10, 600, 400) << QPoint(-20, 10);
    }
    void centredOver()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, over);
        QFETCH(QPoint, position);
        QCOMPARE(CentredOver(size, over), position);
    }

    void geometry_data()
    {
        QTest::addColumn<QString>("anchors");
        QTest::addColumn<QSize>("parent");
        QTest::addColumn<QRect>("placed");
        // Placed at 314,8 75 x 25 in a parent of 404 x 42.
        QTest::newRow("left, top keeps its place")
            << "left,top" << QSize(300, 80) << QRect(314, 8, 75, 25);
        // The gap to the right edge, 404 - 314 - 75 = 15, is kept: 300 - 15 - 75 = 210.
        QTest::newRow("top, right follows the right edge")
            << "top,right" << QSize(300, 80) << QRect(210, 8, 75, 25);
        QTest::newRow("left, right stretches")
            << "left,top,right" << QSize(504, 80) << QRect(314, 8, 175, 25);
        QTest::newRow("left, right, bottom stretches and follows the bottom")
            << "left,right,bottom" << QSize(504, 62) << QRect(314, 28, 175, 25);
        QTest::newRow("all four stretch both ways")
            << "left,top,right,bottom" << QSize(504, 62) << QRect(314, 8, 175, 45);
        // Without anchors the place moves by half the growth: 100 / 2 = 50 across and 20 / 2 = 10
        // down.
        QTest::newRow("none keeps its place to the middle")
            << "" << QSize(504, 62) << QRect(364, 18, 75, 25);
    }
    void geometry()
    {
        QFETCH(QString, anchors);
        QFETCH(QSize, parent);
        QFETCH(QRect, placed);
        QCOMPARE(
            AnchoredGeometry(QRect(314, 8, 75, 25), QSize(404, 42), parent, ParseAnchors(anchors)),
            placed);
    }

    void keeperFollowsTheForm()
    {
        QWidget form;
        form.resize(404, 139);
        auto *panel = new QWidget(&form);
        panel->setGeometry(0, 97, 404, 42);
        panel->setProperty("anchors", "left,right,bottom");
        auto *button = new QWidget(panel);
        button->setGeometry(314, 8, 75, 25);
        button->setProperty("anchors", "top,right");
        auto *loose = new QWidget(&form);
        loose->setGeometry(10, 10, 20, 20);

        AnchorKeeper keeper;
        keeper.TakeControls(&form);
        form.resize(300, 122);
        keeper.Apply();
        // The form lost 104 across and 17 down: the panel narrows to 300 and its top goes from 97
        // to 80. The button then follows the panel, its own parent.
        QCOMPARE(panel->geometry(), QRect(0, 80, 300, 42));
        QCOMPARE(button->geometry(), QRect(210, 8, 75, 25));
        QCOMPARE(loose->geometry(), QRect(10, 10, 20, 20));

        // A control the program moved keeps its new place from then on.
        button->move(100, 4);
        keeper.Remember(button);
        form.resize(404, 139);
        keeper.Apply();
        QCOMPARE(panel->geometry(), QRect(0, 97, 404, 42));
        // Remembered in a panel 300 wide, the button has 300 - 100 - 75 = 125 to its right, and
        // 404 - 125 - 75 = 204. Its first place would have given 314.
        QCOMPARE(button->geometry(), QRect(204, 4, 75, 25));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it.
RURE4_TEST_MAIN(AnchorsTest)
#include "tst_anchors.moc"
