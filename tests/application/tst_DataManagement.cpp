/*
 * Tests the functions that sort dictionary words by origin and gather imported ones into sessions
 * for display. Each test builds a small word list with the helpers below, passes it to one or two
 * functions and compares what comes back; no state is shared between tests. The order of the words
 * matters, because a session takes its address and time from its first word. Words without a
 * session id are gathered under a reserved id.
 */
#include "application/DataManagement.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

LocalDateTime at(int year, int month, int day, int hour = 0, int minute = 0) {
    // The result of fromFields is dereferenced without a check, so callers must pass a date and
    // time that exist.
    return *LocalDateTime::fromFields(year, month, day, hour, minute);
}

// The id also fills both language fields, so one string identifies a word in a test. Optional
// arguments are positional: pass {} to skip one, as the rows with times but no session do.
DictionaryEntry word(const QString& id, EntrySourceType type, std::optional<QString> session = std::nullopt,
                     std::optional<LocalDateTime> createdAt = std::nullopt,
                     std::optional<LocalDateTime> updatedAt = std::nullopt, std::optional<QString> url = std::nullopt) {
    return DictionaryEntry({.id = id,
                            .lang1 = id,
                            .lang2 = id,
                            .sourceType = type,
                            .sourceUrl = std::move(url),
                            .importSessionId = std::move(session),
                            .createdAt = createdAt,
                            .updatedAt = updatedAt});
}

QStringList sessionIds(const QList<ImportSession>& sessions) {
    QStringList ids;
    for (const ImportSession& s : sessions) ids.append(s.sessionId);
    return ids;
}

}  // namespace

class TestDataManagement : public QObject {
    Q_OBJECT

private slots:
    void trimUrlShortensSpreadsheetAddresses_data();
    void trimUrlShortensSpreadsheetAddresses();
    void latestTimePrefersTheUpdateTime_data();
    void latestTimePrefersTheUpdateTime();
    void sessionsAreGroupedAndSortedNewestFirst();
    void sessionsTakeTheirDetailsFromTheFirstWord();
    void onlyImportedWordsFormSessions();
    void splitsWordsByOrigin();
    void theUnknownSessionHoldsOnlyImportedWordsWithoutASession();
};

void TestDataManagement::trimUrlShortensSpreadsheetAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a 44-character document id is cut to 12 and an ellipsis")
        << u"https://docs.google.com/spreadsheets/d/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefgh/edit#gid=0"_s
        << u"ID: 1AbCdEfGhIjK…"_s;
    // This row and the next fix the limit from both sides: 12 characters stay whole, while 13 lose
    // the last one and gain the ellipsis.
    QTest::newRow("an id of exactly 12 characters is shown whole")
        << u"https://docs.google.com/spreadsheets/d/123456789012/edit"_s << u"ID: 123456789012"_s;
    QTest::newRow("an id of 13 characters is cut")
        << u"https://docs.google.com/spreadsheets/d/1234567890123"_s << u"ID: 123456789012…"_s;
    QTest::newRow("an address without a d segment shows its host")
        << u"https://example.com/sheets/list"_s << u"example.com"_s;
    // A "d" segment needs another segment after it to supply the id. Without one the host is used,
    // as if there were no "d".
    QTest::newRow("a d at the end of the path shows the host")
        << u"https://docs.google.com/spreadsheets/d"_s << u"docs.google.com"_s;
    QTest::newRow("a segment merely starting with d does not count")
        << u"https://docs.google.com/drive/doc/abc"_s << u"docs.google.com"_s;
    QTest::newRow("text that is no address comes back unchanged") << u"http://[broken"_s << u"http://[broken"_s;
    // Unlike the row above, this text does parse as an address, but its host is empty, so there is
    // nothing shorter to show.
    QTest::newRow("a relative text without a host comes back unchanged") << u"sheet"_s << u"sheet"_s;
}

void TestDataManagement::trimUrlShortensSpreadsheetAddresses() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(trimUrl(url), shown);
}

void TestDataManagement::latestTimePrefersTheUpdateTime_data() {
    QTest::addColumn<DictionaryEntryList>("entries");
    QTest::addColumn<std::optional<LocalDateTime>>("latest");
    QTest::newRow("an empty list has no time") << DictionaryEntryList() << std::optional<LocalDateTime>();
    QTest::newRow("words without either time have none")
        << DictionaryEntryList{word(u"a"_s, EntrySourceType::manual)} << std::optional<LocalDateTime>();
    // The time is chosen per word first and compared afterwards. Word a counts as 1 January 2025
    // in spite of its creation in May, so word b with 1 March is the latest.
    QTest::newRow("an older update time beats a newer creation time of the same word")
        << DictionaryEntryList{word(u"a"_s, EntrySourceType::manual, {}, at(2025, 5, 1), at(2025, 1, 1)),
                               word(u"b"_s, EntrySourceType::manual, {}, at(2025, 3, 1))}
        << std::optional(at(2025, 3, 1));
    // Word a counts with its update of 1 June 2024, and word b, which has no update time, with its
    // creation on 9 September, so b wins.
    QTest::newRow("the creation time stands in where no update time is")
        << DictionaryEntryList{word(u"a"_s, EntrySourceType::manual, {}, at(2024, 1, 1), at(2024, 6, 1)),
                               word(u"b"_s, EntrySourceType::manual, {}, at(2024, 9, 9, 9, 9))}
        << std::optional(at(2024, 9, 9, 9, 9));
}

void TestDataManagement::latestTimePrefersTheUpdateTime() {
    QFETCH(DictionaryEntryList, entries);
    QFETCH(std::optional<LocalDateTime>, latest);
    QCOMPARE(latestTime(entries), latest);
}

void TestDataManagement::sessionsAreGroupedAndSortedNewestFirst() {
    // Seven words form five sessions: "old" and the unknown one have two words each, while "new",
    // "timeless" and "middle" have one. Words of the same session are kept apart in the list to
    // show that grouping does not need neighbours.
    const DictionaryEntryList entries{
        word(u"1"_s, EntrySourceType::userSheet, u"old"_s, at(2024, 1, 1)),
        word(u"2"_s, EntrySourceType::userSheet),
        word(u"3"_s, EntrySourceType::userSheet, u"new"_s, at(2025, 1, 1)),
        word(u"4"_s, EntrySourceType::userSheet, u"old"_s, at(2026, 1, 1)),
        word(u"5"_s, EntrySourceType::userSheet, u"timeless"_s),
        word(u"6"_s, EntrySourceType::userSheet, u"middle"_s, at(2024, 6, 1)),
        word(u"7"_s, EntrySourceType::userSheet),
    };
    const QList<ImportSession> sessions = buildSessions(entries);
    // "old" is dated by its first word, not its newest; the sessions without a time come last.
    const QStringList ids = sessionIds(sessions);
    // The order is January 2025, June 2024, January 2024. If "old" took its date from word 4,
    // which is from 2026, it would come first.
    QCOMPARE(ids.mid(0, 3), QStringList({u"new"_s, u"middle"_s, u"old"_s}));
    // The two sessions without a time are compared as a set, so their order relative to each other
    // is left open. The comparison above ends the test when there are fewer than three ids, which
    // keeps begin() + 3 in range.
    QCOMPARE(QSet<QString>(ids.begin() + 3, ids.end()), QSet<QString>({unknownImportSessionId, u"timeless"_s}));
    QCOMPARE(sessions.size(), 5);
    QCOMPARE(sessions[2].count, 2);
    // The literal is used here in place of unknownImportSessionId, so the test also pins the value
    // of that constant.
    const auto unknown = std::find_if(sessions.begin(), sessions.end(),
                                      [](const ImportSession& s) { return s.sessionId == u"_unknown"_s; });
    QCOMPARE(unknown->count, 2);
}

void TestDataManagement::sessionsTakeTheirDetailsFromTheFirstWord() {
    const DictionaryEntryList entries{
        word(u"1"_s, EntrySourceType::userSheet, u"s"_s, at(2024, 3, 4, 5, 6), {}, u"https://a.example/d/first"_s),
        word(u"2"_s, EntrySourceType::userSheet, u"s"_s, at(2025, 1, 1), {}, u"https://b.example/d/second"_s),
    };
    const QList<ImportSession> sessions = buildSessions(entries);
    QCOMPARE(sessions.size(), 1);
    // The count of 2 covers both words, while the address and time come from the first alone, even
    // though the second is newer.
    QCOMPARE(sessions[0], (ImportSession{u"s"_s, 2, u"https://a.example/d/first"_s, at(2024, 3, 4, 5, 6)}));
}

void TestDataManagement::onlyImportedWordsFormSessions() {
    // The origin decides, not the session id: the manual word has both an id and a time and still
    // forms no session.
    const DictionaryEntryList entries{
        word(u"m"_s, EntrySourceType::manual, u"s"_s, at(2024, 1, 1)),
        word(u"h"_s, EntrySourceType::hokujiro),
    };
    QVERIFY(buildSessions(entries).isEmpty());
}

void TestDataManagement::splitsWordsByOrigin() {
    const DictionaryEntryList entries{word(u"m"_s, EntrySourceType::manual), word(u"h"_s, EntrySourceType::hokujiro),
                                      word(u"s"_s, EntrySourceType::userSheet), word(u"n"_s, EntrySourceType::manual)};
    const WordsByOrigin words = splitByOrigin(entries);
    // The three counts need not add up: the hokujiro word is in "all" but neither imported nor
    // manual, so 1 + 2 gives 3 out of 4.
    QCOMPARE(words.all.size(), 4);
    QCOMPARE(words.imported.size(), 1);
    QCOMPARE(words.manual.size(), 2);
    // The ids keep the order of the input list, although other words stand between the two manual
    // ones.
    QCOMPARE(manualIds(entries), QStringList({u"m"_s, u"n"_s}));
}

void TestDataManagement::theUnknownSessionHoldsOnlyImportedWordsWithoutASession() {
    const DictionaryEntryList entries{
        word(u"a"_s, EntrySourceType::userSheet),
        word(u"b"_s, EntrySourceType::userSheet, u"s"_s),
        word(u"c"_s, EntrySourceType::manual),
        word(u"d"_s, EntrySourceType::hokujiro),
        word(u"e"_s, EntrySourceType::userSheet, unknownImportSessionId),
        word(u"f"_s, EntrySourceType::userSheet),
    };
    // Word e is left out although it carries the reserved id, because the function looks for words
    // with no session id at all. Words c and d have none either but were not imported, which
    // leaves a and f.
    QCOMPARE(idsImportedWithoutSession(entries), QStringList({u"a"_s, u"f"_s}));
}

QTEST_GUILESS_MAIN(TestDataManagement)
#include "tst_DataManagement.moc"
