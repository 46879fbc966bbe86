#include "app/CompareForm.h"
#include "app/MainForm.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdint>

// The window's texts fit where they stand and read as English does.
class WindowTextsTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    QLabel *StatusLine() const { return window->findChild<QLabel *>("StatusLine"); }

    // Sends after choosing, on firmware e, values it cannot take for each of
    // the lists named: each is adjusted.
    void SendAdjusting(const QStringList &lists)
    {
        Click("GetButton");
        for (const QString &name : lists) {
            QComboBox *list = List(qPrintable(name));
            list->setCurrentIndex(6);
            window->RunExitHandler(list);
        }
        AnswerNext(MessageButton::First); // the adjustment's warning: OK
        Click("SendButton");
    }

private slots:
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        firmwareOfferSuppressed = true;
    }
    void cleanup() { CleanupWindowFixture(); }

    // With no unit, the port list's placeholder fits the list; the status
    // line says the whole sentence.
    void portListPlaceholderFits()
    {
        NewWindow();
        ShowWindow();
        window->CheckPortTimerTimer();
        QComboBox *ports = List("ComPortComboBox");
        QCOMPARE(ports->count(), 0);
        const QString placeholder = ports->placeholderText();
        QStyleOptionComboBox option;
        option.initFrom(ports);
        option.frame = ports->hasFrame();
        const QRect field = ports->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, ports);
        QVERIFY2(QFontMetricsF(ports->font()).horizontalAdvance(placeholder) <= field.width() - 2,
                 qPrintable(placeholder));
        QCOMPARE(placeholder, QString("No KOV"));
        QCOMPARE(StatusLine()->text(),
                 QString("No KOV found: plug it in and put it into program mode"));
    }

    // Compare names each row's page (two settings share a caption), the unit
    // by its serial number, and shows a long value whole.
    void compareNamesPagesTheUnitAndWholeValues()
    {
        ShowWindowOnSimulatedUnit('f');
        device->SetMemory(4, 40);  // Start Data Character on RS232
        device->SetMemory(14, 41); // Start Data Character on USB
        for (int memory = 140; memory <= 155; ++memory)
            device->SetMemory(memory, std::uint8_t(memory - 139));
        Action("CompareMenuItem")->trigger();
        auto *form = window->findChild<TCompareForm *>("CompareForm");
        QVERIFY(form);
        QVERIFY(form->CompareWithUnit());

        QTreeWidget *list = form->List();
        const QTreeWidgetItem *header = list->headerItem();
        QCOMPARE(header->text(3), QString("Unit, serial 0001 (ttyUSB0)"));
        QCOMPARE(header->text(4), QString("Page"));
        // The page is the first column shown.
        QCOMPARE(list->header()->logicalIndex(0), 4);
        QStringList rows;
        for (int index = 0; index < list->topLevelItemCount(); ++index) {
            const QTreeWidgetItem *row = list->topLevelItem(index);
            rows << row->text(4) + " | " + row->text(0) + " | " + row->text(1);
        }
        QCOMPARE(rows, (QStringList{"RS232 | Start Data Character | 004",
                                    "USB | Start Data Character | 014",
                                    "Wiegand Transmit | Default Custom Pattern | 140-155"}));
        const QTreeWidgetItem *pattern = list->topLevelItem(2);
        QCOMPARE(pattern->text(3), QString("0102030405060708090A0B0C0D0E0F10"));
        QCOMPARE(pattern->toolTip(3), QString("0102030405060708090A0B0C0D0E0F10"));
        QCOMPARE(pattern->toolTip(2), pattern->text(2));
        form->close();
    }

    // On a screen too low for the window (1280 x 1024 at twice the scale)
    // the client area scrolls: Tab goes from Reset to the page tabs with no
    // stop between.
    void tabOrderWhereTheWindowScrolls()
    {
        ShowWindowOnSimulatedUnit('f');
        auto *scroll = window->findChild<QScrollArea *>("ClientScrollArea");
        if (!scroll)
            QSKIP("the window fits this screen; run at QT_SCALE_FACTOR=2 on 1280 x 1024");
        QCOMPARE(scroll->focusPolicy(), Qt::NoFocus);
        auto *pages = window->findChild<QTabWidget *>("PageControl1");
        QPushButton *reset = Button("ResetButton");
        reset->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(reset->hasFocus());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        QVERIFY2(
            next && (next == pages || pages->isAncestorOf(next)),
            qPrintable(next ? next->metaObject()->className() + QString(" ") + next->objectName()
                            : QString("nothing")));
        QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(reset));
    }

    // Where the client area scrolls far (1280 x 800 at twice the scale), the
    // control that takes the focus is brought into view, by Tab and by its
    // mnemonic alike.
    void focusedControlScrollsIntoView()
    {
        ShowWindowOnSimulatedUnit('f');
        auto *scroll = window->findChild<QScrollArea *>("ClientScrollArea");
        if (!scroll || scroll->verticalScrollBar()->maximum() < 100)
            QSKIP("the window does not scroll far here; run at QT_SCALE_FACTOR=2 on 1280 x 800");
        const auto inView = [scroll](const QWidget *widget) {
            const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return scroll->viewport()->rect().contains(shown);
        };
        QScrollBar *bar = scroll->verticalScrollBar();
        QPushButton *reset = Button("ResetButton");
        reset->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(reset->hasFocus());
        QTRY_VERIFY(inView(reset));

        // Tab from Reset to the page tabs at the top.
        QTest::keyClick(reset, Qt::Key_Tab);
        QWidget *tabs = QApplication::focusWidget();
        QVERIFY(tabs);
        QTRY_VERIFY(inView(tabs));

        // The port list's mnemonic, the list at the bottom.
        bar->setValue(0);
        QComboBox *ports = List("ComPortComboBox");
        QVERIFY(!inView(ports));
        QTest::keyClick(tabs, Qt::Key_O, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ports));
        QTRY_VERIFY(inView(ports));

        // A memory control reached by its label's mnemonic, at the top.
        bar->setValue(bar->maximum());
        QComboBox *first = List("MemList000");
        QVERIFY(!inView(first));
        first->setFocus(Qt::ShortcutFocusReason);
        QTRY_VERIFY(inView(first));
    }

    void statusLineAfterAnAdjustedSend_data()
    {
        QTest::addColumn<QStringList>("lists");
        QTest::addColumn<int>("menuFontSize");
        QTest::addColumn<QString>("adjusted");
        QTest::newRow("one") << QStringList{"MemList003"} << 0 << "1 setting adjusted";
        QTest::newRow("two") << QStringList{"MemList003", "MemList013"} << 0
                             << "2 settings adjusted";
        QTest::newRow("large desktop font")
            << QStringList{"MemList003", "MemList013"} << 15 << "2 settings adjusted";
    }
    void statusLineAfterAnAdjustedSend()
    {
        QFETCH(QStringList, lists);
        QFETCH(int, menuFontSize);
        QFETCH(QString, adjusted);
        const QFont menuFont = QApplication::font("QMenuBar");
        if (menuFontSize > 0) {
            QFont large = menuFont;
            large.setPixelSize(menuFontSize);
            QApplication::setFont(large, "QMenuBar");
        }
        ShowWindowOnSimulatedUnit('e');
        SendAdjusting(lists);
        QApplication::setFont(menuFont, "QMenuBar");

        // The tooltip has the whole text, its count in English.
        QLabel *line = StatusLine();
        const QString full = window->StatusText();
        QVERIFY2(full.endsWith(", " + adjusted), qPrintable(full));
        QCOMPARE(line->toolTip(), full);
        // The line shows it whole, or cut short with an ellipsis; never cut
        // off by the label's or the window's edge, nor over the menus.
        const QString shown = line->text();
        QVERIFY2(shown == full ||
                     (shown.endsWith(QChar(0x2026)) && full.startsWith(shown.chopped(1).trimmed())),
                 qPrintable(shown));
        if (menuFontSize > 0)
            QVERIFY2(shown != full, qPrintable(shown));
        QTRY_VERIFY2(line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width(),
                     qPrintable(QString("%1 px in %2 px")
                                    .arg(line->fontMetrics().horizontalAdvance(shown))
                                    .arg(line->contentsRect().width())));
        QMenuBar *bar = window->menuBar();
        QVERIFY(line->geometry().right() < bar->width());
        QVERIFY(bar->actionGeometry(bar->actions().last()).right() < line->x());
    }
};

RURE4_TEST_MAIN(WindowTextsTest)
#include "tst_windowtexts.moc"
