/*
 * Checks how the program fits into a desktop: the files and the folder it remembers, files dropped
 * on it, the font it takes over, and whether its windows fit the screen. The file tests write
 * small settings files into a temporary folder, hand them over by call, menu or synthetic drag,
 * and read the field of memory 004 to see what was loaded; a fresh window shows 2 there. A restart
 * is played by making a new window, so that only the stored configuration carries over. Modal
 * windows and file dialogs are examined from single-shot timers, because the call that opens them
 * returns only after they are closed.
 */
#include "app/MainForm.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

// The desktop's habits: recent files, the last folder, a dropped file, a
// window that fits the screen.
class DesktopHabitsTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    // Writes a settings file that holds memory 004 alone. The path is returned even if the file
    // could not be opened; the load that follows then fails. The file is closed on return, so the
    // caller can load it at once.
    QString WriteSettings(const QString &name, int memory004)
    {
        const QString path = folder->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("[RURe4 SETTINGS FILES]\n\nMemory004 = " + QByteArray::number(memory004) +
                       "\n");
        return path;
    }

    QString Shown004() { return window->findChild<QLineEdit *>("MemEdit004")->text(); }

    // The texts are returned as the actions hold them, with the ampersands of their mnemonics.
    QStringList RecentMenuTexts()
    {
        QStringList texts;
        for (QAction *action : window->findChild<QMenu *>("RecentFilesMenu")->actions())
            texts << action->text();
        return texts;
    }

    // Sends a drag of the URLs over the window and drops them; true when the
    // window took the drag.
    bool Drop(const QList<QUrl> &urls)
    {
        // The events keep only a pointer to this object, so it has to outlive both of them. They
        // are sent straight to the window, with no pointer device involved, and the drop is sent
        // only after the drag was accepted.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        return drop.isAccepted();
    }

private slots:
    void init()
    {
        InitWindowFixture(MessageWindows::Record);
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        NewWindow();
    }
    void cleanup()
    {
        CleanupWindowFixture();
        folder.reset();
    }

    void recentFilesAcrossARestart()
    {
        QVERIFY(!window->findChild<QMenu *>("RecentFilesMenu")->isEnabled());
        const QString first = WriteSettings("front & door.rure4", 11);
        const QString second = WriteSettings("back.rure4", 22);
        window->LoadSettingsFromFile(first);
        window->LoadSettingsFromFile(second);
        // Loading the first file again moves it to the front without listing it twice, hence the
        // order first, second after the restart.
        window->LoadSettingsFromFile(first);
        // A file that could not be loaded is not offered again.
        window->LoadSettingsFromFile(folder->filePath("missing.rure4"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(Shown004(), QString("11"));

        NewWindow();

        QCOMPARE(window->RecentFiles(), (QStringList{first, second}));
        // An ampersand in a file name is doubled, or the menu would take it for a mnemonic: "front
        // & door" becomes "front && door", while the single one marks the digit.
        QCOMPARE(RecentMenuTexts(), (QStringList{"&1 front && door.rure4", "&2 back.rure4"}));
        QVERIFY(window->findChild<QMenu *>("RecentFilesMenu")->isEnabled());
        // The new window starts with the default value, not with the 11 loaded before: the restart
        // carries over the list of files and not the settings.
        QCOMPARE(Shown004(), QString("2"));
        window->findChild<QMenu *>("RecentFilesMenu")->actions().at(1)->trigger();
        QCOMPARE(Shown004(), QString("22"));
        QCOMPARE(window->RecentFiles(), (QStringList{second, first}));
    }

    // Whatever the configuration file holds, only texts are offered.
    void recentFilesFromAnEditedConfiguration()
    {
        // The window goes before the configuration is edited, so that nothing it may still save
        // overwrites the edit.
        window.reset();
        {
            // The block ends the life of the QSettings object, whose destructor writes the values
            // out before the new window reads them.
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, "rure4", "rure4");
            settings.setValue("recentFiles", QVariantList{QString("/a/b.rure4"), 7, QString(),
                                                          QString("/a/b.rure4")});
        }
        NewWindow();
        // Four entries leave two: the number 7 is taken as the text "7", the empty text is
        // dropped, and so is the repeated path.
        QCOMPARE(window->RecentFiles(), (QStringList{"/a/b.rure4", "7"}));
    }

    void lastFolderForOpenAndSave()
    {
        window->LoadSettingsFromFile(WriteSettings("door.rure4", 33));
        QCOMPARE(window->LastSettingsFolder(), QDir(folder->path()).absolutePath());

        NewWindow();
        // operator-> yields the dialog inside the wrapper, so that one loop body serves both
        // dialogs.
        for (QFileDialog *dialog :
             {window->SettingsOpenDialog.operator->(), window->SettingsSaveDialog.operator->()}) {
            QString opened;
            // The timer fires inside the dialog's own event loop. It notes the folder and rejects
            // the dialog, without which the click handler below would not return; the captured
            // local is still alive then, because that handler is blocking.
            QTimer::singleShot(0, dialog, [dialog, &opened] {
                opened = dialog->directory().absolutePath();
                dialog->reject();
            });
            if (dialog == window->SettingsOpenDialog.operator->())
                window->LoadSettingsClick();
            else
                window->SaveSettingsClick();
            QCOMPARE(opened, QDir(folder->path()).absolutePath());
        }
    }

    void droppedFileLoads()
    {
        const QString path = WriteSettings("dropped.rure4", 44);
        // Three drags are refused: a web address, more than one file, and a folder. The field
        // still shows 2 after them.
        QVERIFY(!Drop({QUrl("https://example.org/x.rure4")}));
        QVERIFY(!Drop({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));
        QVERIFY(!Drop({QUrl::fromLocalFile(folder->path())}));
        QCOMPARE(Shown004(), QString("2"));

        QVERIFY(Drop({QUrl::fromLocalFile(path)}));

        QCOMPARE(Shown004(), QString("44"));
        QCOMPARE(settingsImage[4], 44);
        QCOMPARE(window->RecentFiles(), QStringList{path});
        QVERIFY(messages.isEmpty());
    }

    // Not a settings file: told as Load Settings tells it.
    void droppedOtherFileIsTold()
    {
        const QString path = folder->filePath("notes.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello\n");
        // The QFile stays in scope until the end of the test, so it is closed here to have its
        // content on disk before the drop.
        file.close();
        QVERIFY(Drop({QUrl::fromLocalFile(path)}));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().message,
                 QString("'notes.txt' is not a RURe4 settings file. Nothing was loaded."));
    }

    // The desktop's font reaches the menus and the status line; the designed
    // controls keep the designed font and size.
    void desktopFontForMenusAndStatus()
    {
        // The larger font is in force only while the window is made. It is put back before the
        // first comparison, because a failed comparison leaves the function and would pass the
        // font on to later tests.
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(16);
        QApplication::setFont(large);
        NewWindow();
        QApplication::setFont(before);

        QCOMPARE(window->menuBar()->font().pointSize(), 16);
        QCOMPARE(window->findChild<QLabel *>("StatusLine")->font().pointSize(), 16);
        QCOMPARE(window->findChild<QLineEdit *>("MemEdit004")->font().pointSize(), 8);
        QCOMPARE(window->findChild<QLineEdit *>("MemEdit004")->size(), QSize(145, 21));
        QCOMPARE(window->height(), window->menuBar()->sizeHint().height() + 492);
        QVERIFY(window->menuBar()->sizeHint().height() >=
                QFontMetrics(window->menuBar()->font()).height());
    }

    // The whole window, title bar included, lies within the screen; at 1280 x
    // 1024 and twice the scale (a run of its own) the client area scrolls.
    void windowFitsTheScreen()
    {
        ShowWindow();
        const QRect available = window->screen()->availableGeometry();
        // The frame may get its final size only after the window is shown, so the check is
        // repeated for a while.
        QTRY_VERIFY2(window->frameGeometry().height() <= available.height(),
                     qPrintable(QString("frame %1 on a screen of %2 (scale %3)")
                                    .arg(window->frameGeometry().height())
                                    .arg(available.height())
                                    .arg(window->devicePixelRatio())));
        qInfo("window frame %d px high at scale %g on a screen of %d px",
              int(window->frameGeometry().height() * window->devicePixelRatio()),
              window->devicePixelRatio(), int(available.height() * window->devicePixelRatio()));
        // The designed client area is 492 high and the menu bar comes on top. On a screen of 1024
        // pixels at scale 2 at most 512 units are available, so menu bar and title bar together
        // may take 20 before the scroll area is needed.
        const int designed = window->menuBar()->sizeHint().height() + 492;
        if (designed + (window->frameGeometry().height() - window->height()) <=
            available.height()) {
            QCOMPARE(window->height(), designed);
            QVERIFY(!window->findChild<QWidget *>("ClientScrollArea"));
        } else {
            QVERIFY(window->findChild<QWidget *>("ClientScrollArea"));
            // Every control can still be reached.
            QVERIFY(window->findChild<QWidget *>("GetButton")->isVisibleTo(window.get()));
        }
    }

    // Every other window of the program opens whole on the screen, with all
    // of its buttons on it: the modal ones (About, Print) looked at while
    // they are up.
    void everyWindowFitsTheScreen_data()
    {
        // An empty form name marks a modal window, which is found as the active modal widget and
        // not by its name.
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("form");
        QTest::newRow("Changes") << "ChangesMenuItem"
                                 << "ChangesForm";
        QTest::newRow("Find Setting") << "FindSettingMenuItem"
                                      << "FindSettingForm";
        QTest::newRow("Compare") << "CompareMenuItem"
                                 << "CompareForm";
        QTest::newRow("Unit History") << "UnitHistoryMenuItem"
                                      << "UnitHistoryForm";
        QTest::newRow("Help") << "HelpContentsMenuItem"
                              << "HelpWindow";
        QTest::newRow("About") << "AboutMenuItem"
                               << "";
        QTest::newRow("Print") << "PrintSettings"
                               << "";
    }
    void everyWindowFitsTheScreen()
    {
        QFETCH(QString, menuItem);
        QFETCH(QString, form);
        ShowWindow();
        const QRect available = window->screen()->availableGeometry();
        QStringList outside;
        // Notes what is wrong in a list instead of checking on the spot: it may run from a timer
        // inside a modal window's loop, where a failed check would leave only the lambda.
        auto look = [&](QWidget *shown) {
            if (!shown || !QTest::qWaitForWindowExposed(shown)) {
                outside << "no window";
                return;
            }
            if (!available.contains(shown->frameGeometry()))
                outside << QString("%1 at %2,%3 %4x%5")
                               .arg(shown->objectName())
                               .arg(shown->frameGeometry().x())
                               .arg(shown->frameGeometry().y())
                               .arg(shown->frameGeometry().width())
                               .arg(shown->frameGeometry().height());
            for (const QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
                // Skips hidden buttons and those a tab bar owns, such as its scroll arrows.
                if (!button->isVisible() || qobject_cast<const QTabBar *>(button->parent()))
                    continue;
                // Two checks are needed: a button can lie on the screen and still be cut off by a
                // window too small for it.
                const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
                if (!available.contains(at) ||
                    !shown->rect().contains(
                        QRect(button->mapTo(shown, QPoint(0, 0)), button->size())))
                    outside << button->objectName() + " " + button->text();
            }
        };
        // The timer has to be set before the menu item is triggered, since the trigger returns
        // only once the modal window is closed. If none came up, "no window" is noted and there is
        // nothing to close.
        if (form.isEmpty()) {
            // Looked at from within its own event loop, then closed.
            QTimer::singleShot(0, this, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                look(modal);
                if (modal)
                    modal->close();
            });
            window->findChild<QAction *>(menuItem)->trigger();
        } else {
            window->findChild<QAction *>(menuItem)->trigger();
            look(window->findChild<QWidget *>(form));
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join("; ")));
    }
};

RURE4_TEST_MAIN(DesktopHabitsTest)
#include "tst_desktophabits.moc"
