/*
 * Checks the frames sent to a unit and the verdicts on its replies as plain bytes, with no port
 * opened. Request builders are compared with frames written out byte for byte. Reply checkers get
 * raw bytes and must return an error code and, on success, the decoded value through a pointer. Qt
 * Test runs a slot ending in _data first to fill a table, then its partner once per row, so a new
 * case is usually just a new row.
 */
#include "link/FactoryReset.h"
#include "link/LinkError.h"
#include "link/Protocol.h"
#include "support/TestApplication.h"

#include <QTest>

class ProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    // The request is "?" and the memory number as three decimal digits, with no carriage return:
    // memory 7 gives "?007", bytes 3F 30 30 37. The rows cover one, two and three digits, since
    // the padding must keep the frame at four bytes.
    void memoryReadRequest_data()
    {
        QTest::addColumn<int>("memory");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("memory 0") << 0 << QByteArray::fromHex("3F303030");
        QTest::newRow("memory 7") << 7 << QByteArray::fromHex("3F303037");
        QTest::newRow("memory 42") << 42 << QByteArray::fromHex("3F303432");
        QTest::newRow("memory 120") << 120 << QByteArray::fromHex("3F313230");
        QTest::newRow("memory 159") << 159 << QByteArray::fromHex("3F313539");
    }
    void memoryReadRequest()
    {
        QFETCH(int, memory);
        QFETCH(QByteArray, bytes);
        QCOMPARE(MemoryReadRequest(memory), bytes);
    }

    // A write is "*", three digits of memory, three digits of value and a carriage return. Writing
    // 12 to memory 7 gives "*007012\r". The memory and the value differ in each row, so swapped
    // arguments would show.
    void memoryWriteRequest_data()
    {
        QTest::addColumn<int>("memory");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("12 to memory 7") << 7 << 12 << QByteArray::fromHex("2A3030373031320D");
        QTest::newRow("7 to memory 120") << 120 << 7 << QByteArray::fromHex("2A3132303030370D");
        QTest::newRow("255 to memory 0") << 0 << 255 << QByteArray::fromHex("2A3030303235350D");
        QTest::newRow("0 to memory 159") << 159 << 0 << QByteArray("*159000\r");
        QTest::newRow("100 to memory 99") << 99 << 100 << QByteArray("*099100\r");
    }
    void memoryWriteRequest()
    {
        QFETCH(int, memory);
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        // The table holds the value as an int, so it is narrowed here; the rows stay within 0 to
        // 255, and nothing is lost.
        QCOMPARE(MemoryWriteRequest(memory, std::uint8_t(value)), bytes);
    }

    void identifyRequestIsOneByte() { QCOMPARE(IdentifyRequest(), QByteArray("R")); }

    // The reset frame has the shape of a memory write, so only its numbers set it apart.
    // Characters 1 to 3 are the memory field, 200, and 4 to 6 the value field, 300. Both must stay
    // above what an ordinary write uses, 159 and 255, or a normal write could turn into a reset.
    void factoryResetRequestHasTheWriteFormWithReservedNumbers()
    {
        const QByteArray frame = FactoryResetRequest();
        QCOMPARE(frame, QByteArray::fromHex("2A3230303330300D")); // "*200300\r"
        QCOMPARE(frame.mid(1, 3).toInt(), FACTORY_RESET_MEMORY_FIELD);
        QCOMPARE(frame.mid(4, 3).toInt(), FACTORY_RESET_VALUE_FIELD);
        QVERIFY(FACTORY_RESET_MEMORY_FIELD > 159);
        QVERIFY(FACTORY_RESET_VALUE_FIELD > 255);
    }

    // A good reply is one raw byte and a carriage return, not decimal text. A value of -1 marks a
    // row where nothing may be stored.
    void memoryReadReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<int>("value");
        QTest::newRow("value 42") << QByteArray("\x2A\r") << LinkError::None << 42;
        // The length is given because a QByteArray built from a bare literal stops at the first
        // NUL and would be empty here.
        QTest::newRow("value 0") << QByteArray("\0\r", 2) << LinkError::None << 0;
        QTest::newRow("value 255") << QByteArray("\xFF\r") << LinkError::None << 255;
        // The value byte may itself be 13, so the reply has to be judged by position; a search for
        // the first carriage return would find the value.
        QTest::newRow("value 13 looks like CR") << QByteArray("\r\r") << LinkError::None << 13;
        QTest::newRow("line feed after value")
            << QByteArray("\x05\n") << LinkError::ReplyFailed << -1;
        QTest::newRow("value only") << QByteArray("\x05") << LinkError::ReplyFailed << -1;
        QTest::newRow("nothing") << QByteArray() << LinkError::ReplyFailed << -1;
    }
    void memoryReadReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(LinkError, error);
        QFETCH(int, value);
        // 0x99 is a filler that no row expects as a value. If it is still there after a failed
        // check, the checker left the caller's variable alone.
        std::uint8_t received = 0x99;
        QCOMPARE(CheckMemoryReadReply(reply, &received), error);
        QCOMPARE(int(received), value < 0 ? 0x99 : value);
    }

    // Only the exact three bytes "OK\r" pass; letter case and the kind of line end both count.
    void okReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<LinkError>("error");
        QTest::newRow("OK CR") << QByteArray("OK\r") << LinkError::None;
        QTest::newRow("OK LF") << QByteArray("OK\n") << LinkError::ReplyFailed;
        QTest::newRow("OK only") << QByteArray("OK") << LinkError::ReplyFailed;
        QTest::newRow("lower case") << QByteArray("ok\r") << LinkError::ReplyFailed;
        QTest::newRow("other word") << QByteArray("NO\r") << LinkError::ReplyFailed;
        QTest::newRow("nothing") << QByteArray() << LinkError::ReplyFailed;
    }
    void okReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(LinkError, error);
        QCOMPARE(CheckOkReply(reply), error);
    }

    // The reply is "KOVs", a series digit, a revision letter and a carriage return, seven bytes in
    // all. Too few bytes are ReplyFailed, seven bytes of the wrong form are NotIdentified, and a
    // well-formed reply from a series other than 4 is OtherSeries.
    void identifyReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<char>("series");
        QTest::addColumn<char>("revision");
        QTest::newRow("series 4 revision e")
            << QByteArray("KOVs4e\r") << LinkError::None << '4' << 'e';
        QTest::newRow("series 4 revision f")
            << QByteArray("KOVs4f\r") << LinkError::None << '4' << 'f';
        QTest::newRow("series 4 revision z")
            << QByteArray("KOVs4z\r") << LinkError::None << '4' << 'z';
        QTest::newRow("six bytes")
            << QByteArray("KOVs4e") << LinkError::ReplyFailed << '\0' << '\0';
        QTest::newRow("nothing") << QByteArray() << LinkError::ReplyFailed << '\0' << '\0';
        QTest::newRow("seventh byte LF")
            << QByteArray("KOVs4e\n") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("seventh byte letter")
            << QByteArray("KOVs4eX") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("other word")
            << QByteArray("KOVS4e\r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("form before series")
            << QByteArray("RIRa3e\r") << LinkError::NotIdentified << '\0' << '\0';
        // A revision that is no letter is a garbled reply, not older firmware.
        QTest::newRow("revision ESC")
            << QByteArray("KOVs4\x1b\r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("revision CR")
            << QByteArray("KOVs4\r\r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("revision NUL")
            << QByteArray("KOVs4\0\r", 7) << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("revision digit")
            << QByteArray("KOVs45\r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("revision space")
            << QByteArray("KOVs4 \r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("revision upper-case")
            << QByteArray("KOVs4F\r") << LinkError::NotIdentified << '\0' << '\0';
        // "{" is the character right after "z", so this row and "revision a" below hold the two
        // ends of the accepted range.
        QTest::newRow("revision after z")
            << QByteArray("KOVs4{\r") << LinkError::NotIdentified << '\0' << '\0';
        // Byte 200 is negative where char is signed, so a comparison with letters must refuse it
        // under either signedness.
        QTest::newRow("revision byte 200")
            << QByteArray("KOVs4\xc8\r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("revision a") << QByteArray("KOVs4a\r") << LinkError::None << '4' << 'a';
        // Both the series and the revision are wrong here. The form is judged first, so the answer
        // is NotIdentified and not OtherSeries.
        QTest::newRow("garbled revision before series")
            << QByteArray("KOVs5\x1b\r") << LinkError::NotIdentified << '\0' << '\0';
        QTest::newRow("series 3") << QByteArray("KOVs3e\r") << LinkError::OtherSeries << '\0'
                                  << '\0';
        QTest::newRow("series 5") << QByteArray("KOVs5a\r") << LinkError::OtherSeries << '\0'
                                  << '\0';
    }
    void identifyReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(LinkError, error);
        QFETCH(char, series);
        QFETCH(char, revision);
        // On failure both fields must read as NUL, for another series too, so a caller cannot pick
        // up half an identity from a refused reply.
        DeviceIdentity identity;
        QCOMPARE(CheckIdentifyReply(reply, &identity), error);
        QCOMPARE(identity.series, series);
        QCOMPARE(identity.revision, revision);
    }
};

RURE4_TEST_MAIN(ProtocolTest)
#include "tst_protocol.moc"
