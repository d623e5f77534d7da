/*
 * Checks how HistoryTimeline merges keyword searches and AI answers into one list, newest first,
 * and the texts and rules shown beside it. The ordering tests build records at given times and
 * reduce the timeline to short names, so a row can state its order as a list of strings. The
 * others call static functions for times, counts, the long-answer limit and the clear modes.
 * Several rows use times written with a UTC offset and hold just where the local clock is nine
 * hours ahead of UTC.
 */
#include "application/HistoryTimeline.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Needed because the enum is a column of the clear-mode table and is read back with QFETCH.
Q_DECLARE_METATYPE(HistoryTimeline::ClearMode)

namespace {

// The parse result is dereferenced without a check, so the text must be a time that LocalDateTime
// can parse; the callers pass literals.
LocalDateTime at(const QString& text) {
    return *LocalDateTime::parse(text);
}

SearchHistoryEntry keyword(const QString& query, const QString& time, qint64 resultCount = 0) {
    return SearchHistoryEntry(query, resultCount, {}, at(time));
}

// The question is the same for all answers made here, so tests tell answers apart by id and time.
AiHistoryEntry answer(const QString& id, const QString& time, const QString& response = u"答え"_s) {
    return AiHistoryEntry(id, u"鍋"_s, response, at(time));
}

// Keyword rows by their query, AI cards by their id.
QStringList order(const HistoryTimeline& timeline) {
    QStringList names;
    for (const HistoryTimeline::Item& item : timeline.items()) {
        // The prefixes keep a keyword and an answer with the same name apart. The other branch
        // takes whatever is not a keyword to be an answer, and std::get would throw if the variant
        // gained a third kind.
        if (const auto* entry = std::get_if<SearchHistoryEntry>(&item.record)) {
            names.append(u"k:"_s + entry->query());
        } else {
            names.append(u"a:"_s + std::get<AiHistoryEntry>(item.record).id());
        }
    }
    return names;
}

}  // namespace

class TestHistoryTimeline : public QObject {
    Q_OBJECT

private slots:
    void listsBothHistoriesNewestFirst_data() {
        QTest::addColumn<SearchHistoryList>("keywords");
        QTest::addColumn<AiHistoryList>("answers");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("both histories empty give an empty timeline")
            << SearchHistoryList{} << AiHistoryList{} << QStringList{};
        QTest::newRow("an answer five minutes after a keyword comes first")
            << SearchHistoryList{keyword(u"炊飯器"_s, u"2025-01-05T10:00:00"_s)}
            << AiHistoryList{answer(u"1"_s, u"2025-01-05T10:05:00"_s)} << QStringList{u"a:1"_s, u"k:炊飯器"_s};
        // Each history is newest first by itself, yet neither can simply be put before the other:
        // the expected order alternates between answer and keyword.
        QTest::newRow("records of both kinds interleave by their own times")
            << SearchHistoryList{keyword(u"c"_s, u"2025-01-05T12:00:00"_s), keyword(u"a"_s, u"2025-01-04T08:00:00"_s)}
            << AiHistoryList{answer(u"d"_s, u"2025-01-06T00:00:00"_s), answer(u"b"_s, u"2025-01-05T09:59:59.999"_s)}
            << QStringList{u"a:d"_s, u"k:c"_s, u"a:b"_s, u"k:a"_s};
        // The merge may not rely on its input being sorted: here the older keyword comes first in
        // the list and must end up last.
        QTest::newRow("a list stored out of order is put in order")
            << SearchHistoryList{keyword(u"old"_s, u"2024-12-31T23:59:00"_s),
                                 keyword(u"new"_s, u"2025-01-01T00:00:00"_s)}
            << AiHistoryList{} << QStringList{u"k:new"_s, u"k:old"_s};
        // The two times differ by one microsecond, so a comparison cut to milliseconds would see a
        // tie and could put the keyword first.
        QTest::newRow("microseconds decide between records of the same millisecond")
            << SearchHistoryList{keyword(u"k"_s, u"2025-01-05T10:00:00.000001"_s)}
            << AiHistoryList{answer(u"a"_s, u"2025-01-05T10:00:00.000002"_s)} << QStringList{u"a:a"_s, u"k:k"_s};
        // 01:00 UTC is 10:00 in Tokyo, after the local 09:30 and before the local 10:30.
        QTest::newRow("a time written in UTC sorts by the instant it stands for")
            << SearchHistoryList{keyword(u"utc"_s, u"2025-01-05T01:00:00Z"_s),
                                 keyword(u"early"_s, u"2025-01-05T09:30:00"_s)}
            << AiHistoryList{answer(u"late"_s, u"2025-01-05T10:30:00"_s)}
            << QStringList{u"a:late"_s, u"k:utc"_s, u"k:early"_s};
    }

    void listsBothHistoriesNewestFirst() {
        QFETCH(SearchHistoryList, keywords);
        QFETCH(AiHistoryList, answers);
        QFETCH(QStringList, expected);
        const HistoryTimeline timeline(keywords, answers);
        QCOMPARE(order(timeline), expected);
        // The emptiness flag is compared in each row, so it must agree with the list for empty and
        // filled timelines alike.
        QCOMPARE(timeline.isEmpty(), expected.isEmpty());
    }

    void eachItemCarriesItsRecordAndItsTime() {
        const SearchHistoryEntry k(u"炊飯器"_s, 3, {u"炊飯器"_s, u"電気炊飯器"_s}, at(u"2025-01-05T09:07:00"_s));
        const AiHistoryEntry a(u"1736035800000000"_s, u"锅"_s, u"一行目\n二行目"_s, at(u"2025-01-05T09:10:00"_s));
        // The answer is three minutes newer than the keyword, so it is item 0 and the keyword item
        // 1. Both records are compared whole, including the result list and the line break in the
        // response.
        const HistoryTimeline timeline({k}, {a});
        QCOMPARE(timeline.items().size(), 2);
        QCOMPARE(timeline.items()[0].time, a.createdAt());
        QCOMPARE(std::get<AiHistoryEntry>(timeline.items()[0].record), a);
        QCOMPARE(timeline.items()[1].time, k.searchedAt());
        QCOMPARE(std::get<SearchHistoryEntry>(timeline.items()[1].record), k);
    }

    void recordsOfOneInstantAreAllKept() {
        const HistoryTimeline timeline(
            {keyword(u"a"_s, u"2025-01-05T10:00:00"_s), keyword(u"b"_s, u"2025-01-05T10:00:00"_s)},
            {answer(u"c"_s, u"2025-01-05T10:00:00"_s), answer(u"c"_s, u"2025-01-05T10:00:00"_s)});
        // The order among equal times is left open, so the names are sorted before they are
        // compared. The answer c appears twice on purpose: two equal records must give two items
        // and not be merged.
        QStringList names = order(timeline);
        names.sort();
        QCOMPARE(names, (QStringList{u"a:c"_s, u"a:c"_s, u"k:a"_s, u"k:b"_s}));
    }

    void showsTimesAsMonthDayHourMinute_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("month and day lose their leading zeros, hour and minute keep them")
            << u"2025-01-05T09:07:00"_s << u"1/5 09:07"_s;
        // Seconds are cut off and not rounded: 23:59:59.999 stays 23:59 and does not move into the
        // next day.
        QTest::newRow("two-digit fields stay as they are") << u"2024-12-31T23:59:59.999"_s << u"12/31 23:59"_s;
        QTest::newRow("midnight shows hour zero with two digits") << u"2025-10-01T00:00:00"_s << u"10/1 00:00"_s;
        QTest::newRow("the year is left out") << u"1999-07-04T18:30:00"_s << u"7/4 18:30"_s;
        // 15:30 UTC plus nine hours is 00:30 of the following day, so the date has to be converted
        // along with the hour.
        QTest::newRow("a time written in UTC is shown on the local clock")
            << u"2025-01-04T15:30:00Z"_s << u"1/5 00:30"_s;
        // 08:00 at +01:00 is 07:00 UTC, which is 16:00 on the local clock.
        QTest::newRow("a time written with an offset is shown on the local clock")
            << u"2025-03-01T08:00:00+01:00"_s << u"3/1 16:00"_s;
    }

    void showsTimesAsMonthDayHourMinute() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(HistoryTimeline::timeText(at(stored)), shown);
    }

    void aKeywordRowEndsWithItsCountAndTime_data() {
        QTest::addColumn<qint64>("resultCount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("three results with two spaces before the time") << qint64(3) << u"3件  1/5 09:07"_s;
        QTest::newRow("no results still shows the count") << qint64(0) << u"0件  1/5 09:07"_s;
        // The number carries no group separators, whatever its size.
        QTest::newRow("a large count is written in full") << qint64(12345) << u"12345件  1/5 09:07"_s;
    }

    void aKeywordRowEndsWithItsCountAndTime() {
        QFETCH(qint64, resultCount);
        QFETCH(QString, shown);
        QCOMPARE(HistoryTimeline::keywordDetail(keyword(u"炊飯器"_s, u"2025-01-05T09:07:00"_s, resultCount)), shown);
    }

    void offersMoreOnlyPastTheLimitWhileCollapsed_data() {
        QTest::addColumn<QString>("response");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("expanded");
        QTest::newRow("an empty response") << QString() << false << false;
        // The limit itself still counts as short: 150 units offer nothing, 151 do.
        QTest::newRow("exactly 150 code units") << QString(150, u'あ') << false << false;
        QTest::newRow("151 code units") << QString(151, u'あ') << true << false;
        // Each repetition is three units including its line break, 300 in all. The rule counts
        // code units and not lines.
        QTest::newRow("a long answer of many lines") << QString(u"一行\n"_s).repeated(100) << true << false;
        // 75 characters outside the basic plane are 150 code units; one more makes 152.
        QTest::newRow("75 characters of two code units each are at the limit")
            << u"\U00020BB7"_s.repeated(75) << false << false;
        QTest::newRow("76 characters of two code units each are past it")
            << u"\U00020BB7"_s.repeated(76) << true << false;
        // 149 letters and one line break make exactly 150, so a break weighs the same as a letter.
        QTest::newRow("149 code units with a line break counted as one")
            << QString(149, u'x') + u'\n' << false << false;
    }

    void offersMoreOnlyPastTheLimitWhileCollapsed() {
        QFETCH(QString, response);
        QFETCH(bool, collapsed);
        QFETCH(bool, expanded);
        QCOMPARE(HistoryTimeline::offersMore(response, false), collapsed);
        // Once expanded there is nothing more to offer, so this column is false in all rows, even
        // for the longest response.
        QCOMPARE(HistoryTimeline::offersMore(response, true), expanded);
    }

    void namesAndScopesEachClearMode_data() {
        QTest::addColumn<HistoryTimeline::ClearMode>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("keywords");
        QTest::addColumn<bool>("answers");
        // The three rows form a truth table: one mode touches both histories and the other two
        // touch one each. A mix-up between the two flags would delete records that the question on
        // screen did not name.
        QTest::newRow("everything clears both histories") << HistoryTimeline::ClearMode::all << u"すべての履歴 を削除"_s
                                                          << u"すべての履歴 をすべて削除しますか？"_s << true << true;
        QTest::newRow("keywords only leaves the AI history")
            << HistoryTimeline::ClearMode::search << u"キーワード検索履歴 を削除"_s
            << u"キーワード検索履歴 をすべて削除しますか？"_s << true << false;
        QTest::newRow("AI only leaves the keyword history") << HistoryTimeline::ClearMode::ai << u"AI履歴 を削除"_s
                                                            << u"AI履歴 をすべて削除しますか？"_s << false << true;
    }

    void namesAndScopesEachClearMode() {
        QFETCH(HistoryTimeline::ClearMode, mode);
        QFETCH(QString, title);
        QFETCH(QString, question);
        QFETCH(bool, keywords);
        QFETCH(bool, answers);
        QCOMPARE(HistoryTimeline::clearTitle(mode), title);
        QCOMPARE(HistoryTimeline::clearQuestion(mode), question);
        // The flags are checked beside the title and the question so that what the user is asked
        // and what gets cleared stay in step for each mode.
        QCOMPARE(HistoryTimeline::clearsKeywords(mode), keywords);
        QCOMPARE(HistoryTimeline::clearsAnswers(mode), answers);
    }
};

QTEST_GUILESS_MAIN(TestHistoryTimeline)
#include "tst_HistoryTimeline.moc"
