/*
 * Starts a copy of the run script from a folder outside its project and checks that a relative
 * settings path still names the caller's file. WriteScript() fills the project folder and a folder
 * of tools; the caller's folder is the working directory. The fake rure4 writes its own working
 * folder and arguments to the file named by RECORD, and the test resolves the path from those
 * lines.
 */
#include "support/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Creates the folders above path as needed. A failed check marks the test as failed but returns
// from this function only.
void WriteScript(const QString &path, const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

} // namespace

// ./run as a user starts it from a folder of their own: what it hands the
// tool must mean the same files there. The project around the script is a
// stand-in whose build steps do nothing and whose tool records how it was
// started.
class RunScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void aRelativeSettingsFileIsTheCallers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("real device") << QStringList{"--real", "door.rure4"};
        QTest::newRow("simulated device") << QStringList{"door.rure4"};
        QTest::newRow("in a subfolder") << QStringList{"--real", "sites/door.rure4"};
    }
    void aRelativeSettingsFileIsTheCallers()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir project;
        QTemporaryDir caller;
        QTemporaryDir tools;
        QVERIFY(project.isValid() && caller.isValid() && tools.isValid());

        QFile script(QStringLiteral(RURE4_SOURCE_DIR "/run"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        WriteScript(project.filePath("run"), script.readAll());
        WriteScript(project.filePath("scripts/install-deps"), "#!/bin/sh\nexit 0\n");
        WriteScript(project.filePath("build/bin/rure4"),
                    "#!/bin/sh\npwd >\"$RECORD\"\nprintf '%s\\n' \"$@\" >>\"$RECORD\"\n");
        // Prints its one line and then stays running; exec lets sleep take over the shell's
        // process, so ending that process leaves no child behind.
        WriteScript(project.filePath("build/bin/rure4-sim"),
                    "#!/bin/sh\necho RURE4_SYSROOT=/nowhere\nexec sleep 60\n");
        WriteScript(tools.filePath("cmake"), "#!/bin/sh\nexit 0\n");

        const QString record = caller.filePath("started");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The fake cmake's folder goes first, so it is found before an installed one.
        environment.insert("PATH", tools.path() + ":" + environment.value("PATH"));
        environment.insert("DISPLAY", ":99");
        environment.insert("RECORD", record);
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(caller.path());
        run.start(project.filePath("run"), arguments);
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 run.readAllStandardError().constData());

        QFile started(record);
        QVERIFY(started.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(started.readAll()).split('\n');
        QCOMPARE(lines.size(), 3); // the folder, the one argument, the final line end
        // An absolute path is kept as it is and a relative one is joined to the tool's own folder,
        // so the script may hand over either form as long as it means the caller's file.
        const QString seen = QDir(lines[0]).absoluteFilePath(lines[1]);
        QCOMPARE(QDir::cleanPath(seen), QDir(caller.path()).absoluteFilePath(arguments.last()));
    }
};

RURE4_TEST_MAIN(RunScriptTest)
#include "tst_runscript.moc"
