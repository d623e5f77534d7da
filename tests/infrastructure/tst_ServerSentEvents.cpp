/*
 * Checks that a stream of server-sent events gives the same events however the bytes arrive in
 * pieces. feed returns the events a piece completes and holds back the rest, and finish hands out
 * an event still open at the end of the stream. Each sample stream is parsed whole, cut in two at
 * every position and byte by byte, against one expected list.
 */
#include "infrastructure/external/openai/ServerSentEvents.h"

#include <QTest>

namespace {

// Uses a fresh parser for each run, so nothing held back from one way of cutting reaches the next.
QList<QByteArray> eventsOf(const QList<QByteArray>& pieces) {
    ServerSentEvents parser;
    QList<QByteArray> events;
    for (const QByteArray& piece : pieces) events.append(parser.feed(piece));
    if (const auto last = parser.finish()) events.append(*last);
    return events;
}

}  // namespace

class TestServerSentEvents : public QObject {
    Q_OBJECT

private slots:
    void eventsAreTheSameWhereverTheStreamIsCut_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("line feeds and a space after data:")
            << QByteArray("data: {\"a\":1}\n\ndata: [DONE]\n\n") << QList<QByteArray>{"{\"a\":1}", "[DONE]"};
        QTest::newRow("CRLF line ends") << QByteArray("data: one\r\n\r\ndata: two\r\n\r\n")
                                        << QList<QByteArray>{"one", "two"};
        QTest::newRow("bare CR line ends")
            << QByteArray("data: one\r\rdata: two\r\r") << QList<QByteArray>{"one", "two"};
        // Only one space after the colon is dropped, so two spaces leave " two".
        QTest::newRow("data: without a space keeps its value whole")
            << QByteArray("data:one\n\ndata:  two\n\n") << QList<QByteArray>{"one", " two"};
        QTest::newRow("comment lines and keep-alive comments are skipped")
            << QByteArray(": ping\n\ndata: one\n: in between\n\n:\n\n") << QList<QByteArray>{"one"};
        QTest::newRow("two data lines of one event are joined with a line feed")
            << QByteArray("data: first\ndata: second\n\n") << QList<QByteArray>{"first\nsecond"};
        QTest::newRow("event, id and retry fields are ignored")
            << QByteArray("event: message\nid: 7\nretry: 100\ndata: one\n\n") << QList<QByteArray>{"one"};
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows, and the d and a of data are such digits.
        QTest::newRow("a byte order mark before the first line is dropped") << QByteArray(
                                                                                   "\xEF\xBB\xBF"
                                                                                   "data: one\n\n")
                                                                            << QList<QByteArray>{"one"};
        // An empty value counts as data: the result is one empty event, unlike the blank lines of
        // the next row, which give none.
        QTest::newRow("an empty data line is still an event") << QByteArray("data:\n\n") << QList<QByteArray>{""};
        QTest::newRow("a blank line without data makes no event") << QByteArray("\n\n\r\n") << QList<QByteArray>{};
        QTest::newRow("the last event without its blank line comes out at the end")
            << QByteArray("data: one\n\ndata: two") << QList<QByteArray>{"one", "two"};
        QTest::newRow("a field name without a colon is a field without a value")
            << QByteArray("data\n\n") << QList<QByteArray>{""};
    }
    void eventsAreTheSameWhereverTheStreamIsCut() {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(eventsOf({stream}), expected);
        // Cuts at 0 and at the full size are included, so one piece is empty and feed has to
        // accept that.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            QCOMPARE(eventsOf({stream.first(cut), stream.sliced(cut)}), expected);
        }
        QList<QByteArray> bytes;
        // One byte at a time splits every CRLF, field name and byte order mark there is.
        for (char byte : stream) bytes.append(QByteArray(1, byte));
        QCOMPARE(eventsOf(bytes), expected);
    }

    void aCrlfSplitBetweenPiecesEndsOneLineOnly() {
        ServerSentEvents parser;
        // The CR ends the line but not the event, so nothing comes out yet.
        QCOMPARE(parser.feed("data: one\r"), QList<QByteArray>{});
        // The LF belongs to the CR before it; were it a line of its own, the event would end here.
        QCOMPARE(parser.feed("\ndata: two\r\n\r\n"), QList<QByteArray>{"one\ntwo"});
    }

    void finishLeavesTheParserReadyForAnotherStream() {
        ServerSentEvents parser;
        parser.feed("data: cut off");
        // No blank line ended this event, so finish has to hand it out.
        QCOMPARE(parser.finish(), std::optional<QByteArray>("cut off"));
        // The text cut off earlier must not run into the first event of the new stream.
        QCOMPARE(parser.feed("data: next\n\n"), QList<QByteArray>{"next"});
        // The blank line has already completed the event, so nothing is left to hand out.
        QCOMPARE(parser.finish(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestServerSentEvents)
#include "tst_ServerSentEvents.moc"
