/*
 * Checks the About box at three levels: the functions that turn a version block into captions, a
 * box filled from such a block, and a shown box that gets mouse and key input. The test functions
 * share one box and one URL recorder, and the cleanup after each function or data row destroys the
 * box and empties the recorder. The recorder stands in as the http handler of QDesktopServices for
 * the whole run, so a click on the web address can be checked. A box opened from the main window
 * blocks its caller, so its checks are queued first and run from the event loop.
 */
#include "app/MainForm.h"
#include "dialogs/About.h"
#include "dialogs/VersionInfo.h"
#include "support/TestApplication.h"
#include "support/UrlRecorder.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace
{

// Serves both as fallback input to CaptionsFromVersionBlock and as the expected result, so it must
// match the text the box itself falls back to.
const QString DESIGN_VERSION = QStringLiteral("Version 0.0.0");
const QString DESIGN_COPYRIGHT = QStringLiteral("Copyright (C) VARNO Pty. Ltd.");

// The last line gets its line feed too, so each line of the block is terminated; an empty list
// gives a single line feed, not an empty block.
QByteArray Block(const QStringList &lines)
{
    return lines.join(u'\n').toUtf8() + '\n';
}

// Runs `act` on the About box once it is open; the box is modal, so the call
// that opens it returns only after `act` has closed it.
void WhenAboutBoxOpen(std::function<void(TAboutBox *)> act, int tries = 0)
{
    // The zero timer fires from the next event loop that runs, which may be the modal box's own,
    // so this must be queued before the box is opened. While no About box is up it queues itself
    // again, with tries going from 0 to 1000. After that it gives up without calling `act`, and
    // whatever `act` should have filled in keeps its starting value.
    QTimer::singleShot(0, [act, tries] {
        auto *box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (tries < 1000)
                WhenAboutBoxOpen(act, tries + 1);
            return;
        }
        act(box);
    });
}

} // namespace

class AboutBoxTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TAboutBox> box;
    UrlRecorder opened; // what the box asks the desktop to open, in place of a browser

    // Needs a box that already exists and the object name of a QLabel in it, since callers use the
    // result without a null check.
    QLabel *Label(const char *name) { return box->findChild<QLabel *>(name); }

    void ShowBox()
    {
        box = std::make_unique<TAboutBox>();
        box->show();
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box.get()));
    }

private slots:
    void initTestCase()
    {
        // The handler holds for the whole process and for the http scheme only. Qt calls the slot
        // by its name, so "open" must stay the name of a slot in UrlRecorder.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    }
    // Done while `opened` still lives, because Qt keeps a pointer to it as the handler.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    void cleanup()
    {
        box.reset();
        opened.urls.clear();
    }

    void trimVersion_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1.4.0.0") << "Version 1.4.0.0"
                                 << "Version 1.4";
        QTest::newRow("1.4.3.0") << "Version 1.4.3.0"
                                 << "Version 1.4.3";
        QTest::newRow("1.4.3.2") << "Version 1.4.3.2"
                                 << "Version 1.4.3.2";
        QTest::newRow("1.0.0.0 drops two parts only") << "Version 1.0.0.0"
                                                      << "Version 1.0";
        QTest::newRow("2.0") << "Version 2.0"
                             << "Version 2";
        // "00" is not "0", so it stays, and it also shields the zero part before it in 1.4.0.00.
        QTest::newRow("last part 00") << "Version 1.4.3.00"
                                      << "Version 1.4.3.00";
        QTest::newRow("1.4.0.00 keeps its zero") << "Version 1.4.0.00"
                                                 << "Version 1.4.0.00";
        QTest::newRow("zero before a last part that stays") << "Version 1.0.2"
                                                            << "Version 1.0.2";
        // The point belongs to what is dropped: 10.0 loses ".0" but keeps the zero of 10, and 1.40
        // loses nothing.
        QTest::newRow("10.0") << "Version 10.0"
                              << "Version 10";
        QTest::newRow("1.40") << "Version 1.40"
                              << "Version 1.40";
        QTest::newRow("no point") << "Version 0"
                                  << "Version 0";
    }
    void trimVersion()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QCOMPARE(TrimVersionCaption(caption), shown);
    }

    void captionsFromBlock_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("copyright");
        const QString translation = QStringLiteral("\\VarFileInfo\\Translation=0C09 FDE9");
        // The two halves of the translation pair, joined without the space, name the table in
        // which the strings are looked up; a different pair in `translation` would make these
        // paths miss.
        const QString fileVersion = QStringLiteral("\\StringFileInfo\\0C09FDE9\\FileVersion=");
        const QString legal = QStringLiteral("\\StringFileInfo\\0C09FDE9\\LegalCopyright=");

        QTest::newRow("both") << Block({translation, fileVersion + "1.4.3.0",
                                        legal + "Copyright (C) 2026 VARNO"})
                              << "Version 1.4.3"
                              << "Copyright (C) 2026 VARNO";
        QTest::newRow("no block") << QByteArray() << DESIGN_VERSION << DESIGN_COPYRIGHT;
        QTest::newRow("no FileVersion")
            << Block({translation, legal + "Copyright (C) 2026 VARNO"}) << ""
            << "Copyright (C) 2026 VARNO";
        QTest::newRow("no LegalCopyright")
            << Block({translation, fileVersion + "2.0"}) << "Version 2" << DESIGN_COPYRIGHT;
        QTest::newRow("strings of another translation")
            << Block({translation, "\\StringFileInfo\\040904B0\\FileVersion=9.9",
                      "\\StringFileInfo\\040904B0\\LegalCopyright=Other"})
            << "" << DESIGN_COPYRIGHT;
        QTest::newRow("first pair of the list")
            << Block({"\\VarFileInfo\\Translation=0409 04B0 0C09 FDE9",
                      "\\StringFileInfo\\040904B0\\FileVersion=3.1.0.0",
                      "\\StringFileInfo\\0C09FDE9\\FileVersion=9.9"})
            << "Version 3.1" << DESIGN_COPYRIGHT;
        // Without a usable pair there is no table to look in, so strings that are present count as
        // missing.
        QTest::newRow("no translation list")
            << Block({fileVersion + "1.4.0.0", legal + "Copyright (C) 2026 VARNO"}) << ""
            << DESIGN_COPYRIGHT;
        QTest::newRow("broken translation list")
            << Block({"\\VarFileInfo\\Translation=0C09", fileVersion + "1.4.0.0"}) << ""
            << DESIGN_COPYRIGHT;
        // Paths match in either case, the carriage return is not part of a value, and a value
        // begins after the first equals sign, so "a=b" survives whole.
        QTest::newRow("paths in lower case, CR LF, = in a value")
            << QByteArray("\\varfileinfo\\translation=0c09 fde9\r\n"
                          "\\stringfileinfo\\0c09fde9\\fileversion=1.4.0.0\r\n"
                          "\\stringfileinfo\\0c09fde9\\legalcopyright=a=b\r\n")
            << "Version 1.4"
            << "a=b";
        // A FileVersion that is present but empty still gets the prefix, with its trailing space;
        // only a missing one gives an empty caption.
        QTest::newRow("empty FileVersion")
            << Block({translation, fileVersion}) << "Version " << DESIGN_COPYRIGHT;
        QTest::newRow("UTF-8 copyright")
            << Block({translation, fileVersion + "1.4.0.0", legal + "Copyright © 2026 VARNO"})
            << "Version 1.4"
            << "Copyright © 2026 VARNO";
    }
    void captionsFromBlock()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, version);
        QFETCH(QString, copyright);
        const AboutCaptions captions =
            CaptionsFromVersionBlock(block, {DESIGN_VERSION, DESIGN_COPYRIGHT});
        QCOMPARE(captions.version, version);
        QCOMPARE(captions.copyright, copyright);

        // The box shows what the block gives.
        box = std::make_unique<TAboutBox>();
        // The design captions are not passed in here, so for the rows that expect them the box has
        // to arrive at the same two texts by itself.
        box->ShowVersionInformation(block);
        QCOMPARE(Label("VersionLabel")->text(), version);
        QCOMPARE(Label("CopyrightLabel")->text(), copyright);
    }

    void showsTheProgramsOwnVersion()
    {
        ShowBox();
        QCOMPARE(Label("VersionLabel")->text(), QString("Version 1.4"));
        QCOMPARE(Label("CopyrightLabel")->text(), QString(RURE4_LEGAL_COPYRIGHT));
        QCOMPARE(Label("TitleLabel1")->text(), QString("KOV Series 4"));
        QCOMPARE(Label("TitleLabel2")->text(), QString("Programming software"));
        QCOMPARE(Label("ByLabel")->text(), QString("by"));
        QCOMPARE(Label("CompanyLabel")->text(), QString("VARNO Pty. Ltd."));
        QCOMPARE(Label("VarnoWebSiteLabel")->text(), QString("www.varno.example"));
        QVERIFY(!Label("TavrinLogo")->pixmap().isNull());
        QVERIFY(!Label("VarnoLogo")->pixmap().isNull());
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
    }

    // A copyright line too long for one line is shown whole: the labels below
    // it move down and do not overlap it.
    void copyrightLineIsShownWhole()
    {
        ShowBox();
        QLabel *copyright = Label("CopyrightLabel");
        // The space the wrapped text needs at the label's present width; if the label's geometry
        // did not contain it, the text would be cut off.
        const QRect needed(copyright->pos(), QSize(copyright->width(),
                                                   copyright->heightForWidth(copyright->width())));
        QVERIFY(copyright->geometry().contains(needed));
        QVERIFY(Label("CompanyLabel")->y() >= needed.bottom());
        QVERIFY(Label("VarnoWebSiteLabel")->y() >= Label("CompanyLabel")->geometry().bottom());
        QVERIFY(box->rect().contains(Label("VarnoWebSiteLabel")->geometry()));
    }

    void oneLineCopyrightKeepsTheDesignSize()
    {
        box = std::make_unique<TAboutBox>();
        box->ShowVersionInformation(QByteArray());
        QCOMPARE(box->size(), QSize(207, 221));
        QCOMPARE(Label("CopyrightLabel")->geometry(), QRect(3, 160, 201, 17));
        QCOMPARE(Label("CompanyLabel")->geometry(), QRect(3, 176, 201, 13));
        QCOMPARE(Label("VarnoWebSiteLabel")->geometry(), QRect(3, 196, 201, 13));
    }

    void opensCentredOverTheMainWindow_data()
    {
        QTest::addColumn<QPoint>("mainPosition");
        QTest::addColumn<bool>("partlyOffScreen");
        QTest::newRow("on the screen") << QPoint(40, 30) << false;
        // No adjustment to the screen: the box stays centred, partly off it.
        QTest::newRow("past the screen's top left edge") << QPoint(-500, -400) << true;
    }
    void opensCentredOverTheMainWindow()
    {
        QFETCH(QPoint, mainPosition);
        QFETCH(bool, partlyOffScreen);
        TMain main;
        main.move(mainPosition);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));

        QRect geometry;
        QString version;
        bool modal = false;
        // Queued before the trigger below, which returns only once the box has closed. The values
        // are copied out because the box may no longer exist by then.
        WhenAboutBoxOpen([&](TAboutBox *box) {
            geometry = box->frameGeometry();
            version = box->findChild<QLabel *>("VersionLabel")->text();
            modal = box->isModal();
            // Closes the box and so lets the trigger return; without it the test would wait in the
            // modal loop.
            QTest::keyClick(box, Qt::Key_Shift);
        });
        main.findChild<QAction *>("AboutMenuItem")->trigger();

        // A default QRect is invalid, so this fails if the queued checks never ran.
        QVERIFY(geometry.isValid());
        QVERIFY(modal);
        QCOMPARE(version, QString("Version 1.4"));
        const QRect over = main.frameGeometry();
        // The halves are whole-number divisions: over a window 800 wide at x 40, a box 207 wide
        // goes to 40 + 593 / 2 = 336.
        QCOMPARE(geometry.topLeft(), QPoint(over.left() + (over.width() - geometry.width()) / 2,
                                            over.top() + (over.height() - geometry.height()) / 2));
        QCOMPARE(!main.screen()->availableGeometry().contains(geometry), partlyOffScreen);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void mousePress_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("closes");
        QTest::newRow("title") << "TitleLabel1" << Qt::LeftButton << true;
        QTest::newRow("second title") << "TitleLabel2" << Qt::LeftButton << true;
        QTest::newRow("Tavrin logo") << "TavrinLogo" << Qt::LeftButton << true;
        QTest::newRow("VARNO logo") << "VarnoLogo" << Qt::LeftButton << true;
        QTest::newRow("version") << "VersionLabel" << Qt::LeftButton << true;
        QTest::newRow("copyright") << "CopyrightLabel" << Qt::LeftButton << true;
        QTest::newRow("company") << "CompanyLabel" << Qt::LeftButton << true;
        QTest::newRow("panel") << "Panel1" << Qt::LeftButton << true;
        QTest::newRow("right button on the title") << "TitleLabel1" << Qt::RightButton << true;
        // This label and the web address are the two controls that leave the box open when
        // pressed.
        QTest::newRow("by") << "ByLabel" << Qt::LeftButton << false;
        QTest::newRow("right button on by") << "ByLabel" << Qt::RightButton << false;
        QTest::newRow("web address") << "VarnoWebSiteLabel" << Qt::LeftButton << false;
    }
    void mousePress()
    {
        QFETCH(QString, control);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, closes);
        ShowBox();
        QWidget *target = box->findChild<QWidget *>(control);
        QVERIFY(target);
        // On the panel, a spot that no other control covers.
        const QPoint spot = control == "Panel1" ? QPoint(100, 154) : target->rect().center();
        // QTest sends the press straight to `target`, whatever lies on top, so this makes sure no
        // child covers the spot.
        QCOMPARE(target->childAt(spot), nullptr);
        // A press without a release, so the box has to close on the press itself.
        QTest::mousePress(target, button, {}, spot);
        QCOMPARE(box->isVisible(), !closes);
    }

    void webAddressOpensInTheBrowser()
    {
        ShowBox();
        QLabel *web = Label("VarnoWebSiteLabel");
        QCOMPARE(web->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(web->font().underline());
        QTest::mouseClick(web, Qt::LeftButton);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl("http://www.varno.example")});
        QVERIFY(box->isVisible());

        // Other buttons, or a press that ends elsewhere, open nothing.
        QTest::mouseClick(web, Qt::RightButton);
        // A click needs press and release on the label; (-5, -5) lies outside it. The count of 1
        // below covers this and the right click.
        QTest::mousePress(web, Qt::LeftButton);
        QTest::mouseRelease(web, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(opened.urls.size(), 1);
        QVERIFY(box->isVisible());
    }

    void anyKeyCloses_data()
    {
        // Modifier keys pressed alone count as keys too. Tab normally moves the focus in Qt, so
        // its row shows that the box acts on it all the same.
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Shift alone") << Qt::Key_Shift;
        QTest::newRow("Ctrl alone") << Qt::Key_Control;
        QTest::newRow("Alt alone") << Qt::Key_Alt;
        QTest::newRow("letter") << Qt::Key_A;
        QTest::newRow("Escape") << Qt::Key_Escape;
        QTest::newRow("Enter") << Qt::Key_Return;
        QTest::newRow("Tab") << Qt::Key_Tab;
        QTest::newRow("F1") << Qt::Key_F1;
    }
    void anyKeyCloses()
    {
        QFETCH(Qt::Key, key);
        ShowBox();
        QTest::keyPress(box.get(), key);
        QVERIFY(!box->isVisible());
    }
};

RURE4_TEST_MAIN(AboutBoxTest)
#include "tst_aboutbox.moc"
