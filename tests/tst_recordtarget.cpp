/*
 * Checks the text side of the line record: which database a setting names, how passwords are kept
 * out of messages, and how memories and long texts are stored. ParseRecordTarget turns a text into
 * an engine with its address and options, or gives an error and no engine. Shown turns the target
 * back into text for people, and WithoutPasswords masks passwords in messages from elsewhere.
 * MemoriesText and MemoriesFromText must undo each other. No database is opened.
 */
#include "record/RecordRow.h"
#include "record/RecordTarget.h"
#include "record/RecordedAction.h"

#include <QTest>

class RecordTargetTest : public QObject
{
    Q_OBJECT

private slots:
    void parsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("engine");
        // One text stands for several fields, so a row stays short. For "db.line4:-1/production@"
        // the host is db.line4, no port was given, the database is production and the user is
        // empty.
        QTest::addColumn<QString>("where"); // SQLite's path, or host:port/database@user
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("shown");
        const int sqlite = int(RecordTarget::Engine::SQLite);
        const int postgres = int(RecordTarget::Engine::PostgreSQL);
        QTest::newRow("none") << "none" << int(RecordTarget::Engine::None) << "" << QStringList()
                              << "none";
        QTest::newRow("sqlite file")
            << "sqlite:/srv/line/record.sqlite" << sqlite << "/srv/line/record.sqlite"
            << QStringList() << "sqlite:/srv/line/record.sqlite";
        // A relative path is kept as written and is not resolved against a folder.
        QTest::newRow("sqlite relative") << "sqlite:record.sqlite" << sqlite << "record.sqlite"
                                         << QStringList() << "sqlite:record.sqlite";
        QTest::newRow("host and database")
            << "postgresql://db.line4/production" << postgres << "db.line4:-1/production@"
            << QStringList() << "postgresql://db.line4/production";
        // Both schemes are accepted, but the shown text always uses the long one, so the same
        // target looks the same however it was written.
        QTest::newRow("short scheme, user, port")
            << "postgres://station@10.0.0.5:5433/line" << postgres << "10.0.0.5:5433/line@station"
            << QStringList() << "postgresql://station@10.0.0.5:5433/line";
        // Parameters become key='value' options for libpq in the order given. The shown text
        // leaves them out and names only the address.
        QTest::newRow("libpq parameters pass through")
            << "postgresql://db/line?sslmode=verify-full&sslrootcert=/etc/ssl/line.pem" << postgres
            << "db:-1/line@"
            << QStringList{"sslmode='verify-full'", "sslrootcert='/etc/ssl/line.pem'"}
            << "postgresql://db/line";
        // The value decodes to a'b c. The quote inside gets a backslash, or it would end the
        // quoted value early and leave the rest to be read as something else.
        QTest::newRow("a quote in a value stays in the value")
            << "postgresql://db/line?application_name=a%27b%20c" << postgres << "db:-1/line@"
            << QStringList{"application_name='a\\'b c'"} << "postgresql://db/line";
        // With no host in the address, the host parameter becomes the target's host and not an
        // option. The shown text keeps it, because without it the address would be incomplete.
        QTest::newRow("socket folder as a parameter")
            << "postgresql:///line?host=/var/run/postgresql" << postgres
            << "/var/run/postgresql:-1/line@" << QStringList()
            << "postgresql:///line?host=/var/run/postgresql";
        // The brackets belong to the URL and not to the host, so they are dropped from the field
        // and put back in the shown text.
        QTest::newRow("IPv6 host") << "postgresql://[::1]:5432/line" << postgres << "::1:5432/line@"
                                   << QStringList() << "postgresql://[::1]:5432/line";
        QTest::newRow("encoded database name")
            << "postgresql://db/line%204" << postgres << "db:-1/line 4@" << QStringList()
            << "postgresql://db/line%204";
    }
    void parsed()
    {
        QFETCH(QString, text);
        QFETCH(int, engine);
        QFETCH(QString, where);
        QFETCH(QStringList, parameters);
        QFETCH(QString, shown);
        QString error;
        const RecordTarget target = ParseRecordTarget(text, &error);
        QCOMPARE(error, QString());
        QCOMPARE(int(target.engine), engine);
        // The expected address is compared only for the engine it belongs to; in the row for none
        // it is left empty and not looked at.
        if (target.engine == RecordTarget::Engine::SQLite)
            QCOMPARE(target.path, where);
        if (target.engine == RecordTarget::Engine::PostgreSQL)
            QCOMPARE(QStringLiteral("%1:%2/%3@%4")
                         .arg(target.host)
                         .arg(target.port)
                         .arg(target.database, target.user),
                     where);
        QCOMPARE(target.parameters, parameters);
        QCOMPARE(target.Shown(), shown);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The URL is well formed and is still refused: a password has to come from libpq's own
        // file or environment variable. The message names both ways out.
        QTest::newRow("password in the URL")
            << "postgresql://station:secret@db/line"
            << "the URL holds a password; put it in libpq's password file (~/.pgpass) or "
               "PGPASSWORD instead";
        QTest::newRow("password as a parameter")
            << "postgresql://db/line?password=secret"
            << "the parameter password belongs in the URL's address, or in libpq's files";
        QTest::newRow("second database as a parameter")
            << "postgresql://db/line?dbname=other"
            << "the parameter dbname belongs in the URL's address, or in libpq's files";
        // A host parameter is taken only when the address has no host, as in the socket folder row
        // above. Here there would be two hosts, and it would be unclear which one is meant.
        QTest::newRow("second host as a parameter")
            << "postgresql://db/line?host=elsewhere"
            << "the parameter host belongs in the URL's address, or in libpq's files";
        // %3B decodes to a semicolon, which separates options in Qt's connection options, so the
        // value would bring in a second option of its own. It is refused, not escaped.
        QTest::newRow("a value that would end the options")
            << "postgresql://db/line?sslmode=disable%3Bhost%3Devil"
            << "the parameter sslmode cannot be passed on";
        QTest::newRow("a key that is no key") << "postgresql://db/line?ssl%20mode=require"
                                              << "the parameter ssl mode cannot be passed on";
        // The port may come as a parameter when the address has none, but it must be a number as a
        // whole; the leading 54 is not enough.
        QTest::newRow("port not a number") << "postgresql:///line?port=54x"
                                           << "the port 54x is no port number";
        QTest::newRow("path below the database") << "postgresql://db/line/more"
                                                 << "the URL's path is more than a database's name";
        QTest::newRow("sqlite without a file") << "sqlite:"
                                               << "sqlite: names no file";
        QTest::newRow("other scheme") << "mysql://db/line"
                                      << "not sqlite:PATH, postgresql://HOST/DATABASE or none";
        // A path without "sqlite:" is not guessed to be a file; it gets the same answer as an
        // unknown scheme.
        QTest::newRow("a bare path") << "/srv/line.sqlite"
                                     << "not sqlite:PATH, postgresql://HOST/DATABASE or none";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString found;
        const RecordTarget target = ParseRecordTarget(text, &found);
        // A refused text gives the same engine as the setting "none", so callers must look at the
        // error to tell the two apart.
        QCOMPARE(int(target.engine), int(RecordTarget::Engine::None));
        QCOMPARE(found, error);
    }

    // However a URL with a password is malformed besides, the refusal says
    // that it holds one, and never what it is.
    void aPasswordIsNeverEchoed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The same sentence is expected for several broken URLs, which means that the password is
        // looked for before the URL's other faults are reported.
        const QString holdsPassword =
            "the URL holds a password; put it in libpq's password file (~/.pgpass) or "
            "PGPASSWORD instead";
        QTest::newRow("a port that is no number")
            << "postgresql://line:Secret@db:5432x/line" << holdsPassword;
        QTest::newRow("an unclosed bracket")
            << "postgresql://line:Secret@[db/line" << holdsPassword;
        QTest::newRow("an @ in the password")
            << "postgresql://line:Se@cret@db/line" << holdsPassword;
        QTest::newRow("a space in the password")
            << "postgresql://line:Sec ret@db/line" << holdsPassword;
        QTest::newRow("short scheme") << "postgres://line:Secret@db:x/line" << holdsPassword;
        // The slash ends the address, so "line" is read as the host and "Se" as its port. No
        // password is recognized, and the message must give the reason alone, without quoting the
        // text.
        QTest::newRow("a slash in the password")
            << "postgresql://line:Se/cret@db/line"
            << "not a valid URL: Invalid port or port number out of range";
        // %77 is the letter w, so the key is password only once decoded. The bad port stops the
        // parsing first, and again the message may not repeat any of the URL.
        QTest::newRow("an encoded password parameter in a malformed URL")
            << "postgresql://db:5432x/line?pass%77ord=Secret"
            << "not a valid URL: Invalid port or port number out of range";
    }
    void aPasswordIsNeverEchoed()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString found;
        const RecordTarget target = ParseRecordTarget(text, &found);
        QCOMPARE(int(target.engine), int(RecordTarget::Engine::None));
        QCOMPARE(found, error);
        // Besides whole passwords, the tail "cret" is looked for, because a URL split at an @ or a
        // slash could leave just that part in the message.
        for (const char *part : {"Secret", "Se@cret", "Sec ret", "Se/cret", "cret"})
            QVERIFY2(!found.contains(QLatin1String(part)), qPrintable(found));
    }

    // The texts are messages that may come from Qt, libpq or a server. Only the password is
    // replaced by three stars, and the text around it must stay as it is, so the message remains
    // useful.
    void passwordsLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a URL's password")
            << "cannot reach postgresql://line:Secret@db:5432/line: refused"
            << "cannot reach postgresql://line:***@db:5432/line: refused";
        // The password runs to the last @ before the host. Stopping at the first would leave
        // "cret" readable.
        QTest::newRow("a password holding @") << "postgresql://line:Se@cret@db/line"
                                              << "postgresql://line:***@db/line";
        // Qt repeats the user and password in a separate part of its message, with no URL around
        // them, so that form has to be masked as well.
        QTest::newRow("a quoted URL in Qt's words")
            << "source was \"postgresql://line:Secret@[db/line\"; userinfo = \"line:Secret\""
            << "source was \"postgresql://line:***@[db/line\"; userinfo = \"line:***\"";
        // The value is quoted, with a space and an escaped quote inside. The stars replace it up
        // to its real closing quote, and the database name after it is kept.
        QTest::newRow("a connection string's password")
            << "invalid option: host='db' password='Sec ret\\'s' dbname='line'"
            << "invalid option: host='db' password=*** dbname='line'";
        QTest::newRow("a bare password parameter") << "host=db password=Secret user=line"
                                                   << "host=db password=*** user=line";
        // In a query the value ends at the "&", so the parameter after it stays readable.
        QTest::newRow("a query's password")
            << "postgresql://db/line?password=Secret&sslmode=require"
            << "postgresql://db/line?password=***&sslmode=require";
        // The key is found in either case and with spaces around the equals sign, and both are
        // kept as written.
        QTest::newRow("spaces and capitals") << "PASSWORD = Secret"
                                             << "PASSWORD = ***";
        QTest::newRow("a user only") << "postgresql://line@db:5432/line"
                                     << "postgresql://line@db:5432/line";
        // The colons in this host are followed by no @, so nothing here is a user and password.
        QTest::newRow("an IPv6 host") << "postgresql://[::1]:5432/line"
                                      << "postgresql://[::1]:5432/line";
        // The @ comes after the path has begun, so "5432/line?application_name=a" must not be
        // taken for a password.
        QTest::newRow("an @ in the query") << "postgresql://db:5432/line?application_name=a@b"
                                           << "postgresql://db:5432/line?application_name=a@b";
        // The word password without an equals sign is ordinary text and stays.
        QTest::newRow("a server's refusal")
            << "FATAL: password authentication failed for user \"line\""
            << "FATAL: password authentication failed for user \"line\"";
    }
    void passwordsLeftOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(WithoutPasswords(text), shown);
    }

    void defaultPathIsTheUsersDataFolder()
    {
        // The variable is set for the whole process and stays set for the tests that run after
        // this one.
        qputenv("XDG_DATA_HOME", "/home/tech/.data");
        QCOMPARE(DefaultRecordPath(), QString("/home/tech/.data/rure4/line-record.sqlite"));
    }

    // 160 memories of two characters each make 320. Memory 4 sits at characters 8 and 9, so the
    // first ten read "03------AB", with the digits in upper case. Memory 159 is 0 and ends the
    // text with "00", which must not look like the "--" of an untouched one.
    void memoriesText()
    {
        QList<int> memories(RECORDED_MEMORY_COUNT, -1);
        memories[0] = 3;
        memories[4] = 0xAB;
        memories[159] = 0;
        const QString text = MemoriesText(memories);
        QCOMPARE(text.size(), 320);
        QCOMPARE(text.left(10), QString("03------AB"));
        QCOMPARE(text.right(4), QString("--00"));
        QList<int> read;
        QVERIFY(MemoriesFromText(text, &read));
        QCOMPARE(read, memories);
        // An empty text is valid and means that the action recorded no memories; it gives an empty
        // list and not 160 untouched ones.
        QVERIFY(MemoriesFromText(QString(), &read));
        QVERIFY(read.isEmpty());
    }

    // The first two rows are one memory short and one too long. The others have the right length
    // of 320 and a bad last pair, so a reader that stops checking early would accept them.
    void memoriesTextRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QString("03").repeated(159);
        QTest::newRow("long") << QString("03").repeated(161);
        QTest::newRow("not hexadecimal") << QString("03").repeated(159) + "G0";
        // Qt's number parsing takes a leading sign, so "+1" would pass as 1 unless both characters
        // are checked to be digits; the "-1" below is half of the untouched mark.
        QTest::newRow("sign") << QString("03").repeated(159) + "+1";
        QTest::newRow("half unknown") << QString("03").repeated(159) + "-1";
    }
    void memoriesTextRefused()
    {
        QFETCH(QString, text);
        // The list starts with two numbers in it, to show that a refusal empties it and does not
        // leave old values behind.
        QList<int> read{1, 2};
        QVERIFY(!MemoriesFromText(text, &read));
        QVERIFY(read.isEmpty());
    }

    // A text past its limit keeps its start and a mark, the limit in all,
    // and never half a character.
    void textsCutToTheirLimit_data()
    {
        // The limit in these rows is 6 characters, counted in UTF-16 units and including the mark:
        // "abcdefg" has 7, so 5 are kept and the mark makes 6.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        const QString mark(QChar(0x2026));
        QTest::newRow("short") << "bench"
                               << "bench";
        QTest::newRow("at the limit") << "abcdef"
                                      << "abcdef";
        QTest::newRow("past it") << "abcdefg"
                                 << "abcde" + mark;
        // Twenty million characters still give only five and the mark, so the length of the input
        // does not matter to the result.
        QTest::newRow("far past it") << QString(20000000, u'x') << "xxxxx" + mark;
        // The emoji takes two units, the fifth and sixth. Keeping five would leave its first half
        // alone, so the cut moves back to "abcd" and the result is one shorter than the limit.
        QTest::newRow("a pair of surrogates at the cut")
            << "abcd" + QString::fromUcs4(U"\U0001F600") + "xy"
            << "abcd" + mark;
    }
    void textsCutToTheirLimit()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QCOMPARE(CutText(text, 6), cut);
    }
};

// These tests need no windows, so they run with a core application alone.
QTEST_GUILESS_MAIN(RecordTargetTest)
#include "tst_recordtarget.moc"
