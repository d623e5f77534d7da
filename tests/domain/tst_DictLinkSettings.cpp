/*
 * Checks how DictLinkSettings decodes stored JSON, falls back to defaults, orders its link keys
 * and produces changed copies. Many comparisons go through the encoded JSON text, which shows all
 * nine flags and the stored order at once. Stored and effective order are kept apart: the first
 * may be partial or empty, and effectiveOrder derives the second from it by appending the missing
 * keys. Changes come back as new values, so the shared defaults stay as they are.
 */
#include "domain/DictLinkSettings.h"
#include "domain/JsonText.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Expected orders below rest on this sequence; keysAndLinksCorrespond compares it index by index
// with allDictLinks, whose first two links are the AI ones.
const QStringList defaultOrder{u"aiAssist"_s, u"super"_s,    u"google"_s,    u"weblioJp"_s, u"weblioEj"_s,
                               u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};

// The match is textual, so member order and the absence of blanks count, not just the values. The
// adjacent raw literals join into one before the _s suffix applies to the whole.
const QString defaultJson =
    uR"({"showAiAssist":true,"showSuper":true,"showGoogle":true,"showWeblioJp":true,"showWeblioEj":false,)"
    uR"("showWeblioCj":false,"showKotobank":false,"showWikipedia":false,"showCtrans":false,)"
    uR"("order":["aiAssist","super","google","weblioJp","weblioEj","weblioCj","kotobank","wikipedia","ctrans"]})"_s;

QString encoded(const DictLinkSettings& settings) {
    return jsonText::dump(settings.toJson());
}

}  // namespace

class TestDictLinkSettings : public QObject {
    Q_OBJECT

private slots:
    void defaultsShowTheFirstFourInTableOrder() {
        const DictLinkSettings& d = DictLinkSettings::defaults();
        QCOMPARE(encoded(d), defaultJson);
        QCOMPARE(d.effectiveOrder(), defaultOrder);
        QCOMPARE(defaultDictLinkOrder(), defaultOrder);
        QVERIFY(d == DictLinkSettings());
    }

    void decodesStoredText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");

        // Built from a copy of defaultJson with one flag changed, so the rows using it also prove
        // that the other members kept their defaults.
        const QString onlyCtrans = QString(defaultJson).replace(u"\"showCtrans\":false"_s, u"\"showCtrans\":true"_s);
        QTest::newRow("no text gives the defaults") << QString() << defaultJson;
        QTest::newRow("text that is not JSON gives the defaults") << u"{showGoogle: true"_s << defaultJson;
        QTest::newRow("a JSON array gives the defaults") << u"[true]"_s << defaultJson;
        QTest::newRow("a JSON string gives the defaults") << u"\"order\""_s << defaultJson;
        QTest::newRow("an empty object gives the defaults") << u"{}"_s << defaultJson;
        QTest::newRow("only the Hokujiro flag adds it to the defaults") << u"{\"showCtrans\":true}"_s << onlyCtrans;
        // Null counts as absent for that member only; showCtrans from the same object is still
        // taken.
        QTest::newRow("null members take their defaults")
            << u"{\"showGoogle\":null,\"order\":null,\"showCtrans\":true}"_s << onlyCtrans;
        // Unlike null, a flag of the wrong type rejects the object as a whole: the valid
        // showCtrans is lost as well and stays false.
        QTest::newRow("a flag given as a string discards every other member")
            << u"{\"showCtrans\":true,\"showGoogle\":\"true\"}"_s << defaultJson;
        QTest::newRow("a flag given as a number gives the defaults") << u"{\"showSuper\":0}"_s << defaultJson;
        QTest::newRow("an order that is not an array gives the defaults")
            << u"{\"showCtrans\":true,\"order\":\"ctrans,google\"}"_s << defaultJson;
        // Decoding neither filters nor completes the list. The greedy pattern runs to the last
        // closing bracket, which fits because order is the only array in the text.
        QTest::newRow("an order is kept as stored, unknown keys and repeats included")
            << u"{\"showAiAssist\":false,\"order\":[\"ctrans\",\"dictcn\",\"ctrans\"]}"_s
            << QString(defaultJson)
                   .replace(u"\"showAiAssist\":true"_s, u"\"showAiAssist\":false"_s)
                   .replace(QRegularExpression(u"\"order\":\\[.*\\]"_s),
                            u"\"order\":[\"ctrans\",\"dictcn\",\"ctrans\"]"_s);
        // A bad item costs only itself, whereas a bad flag discards the object: of four items just
        // "google" remains.
        QTest::newRow("items of the order that are not strings are dropped")
            << u"{\"order\":[\"google\",3,null,{\"k\":1}]}"_s
            << QString(defaultJson).replace(QRegularExpression(u"\"order\":\\[.*\\]"_s), u"\"order\":[\"google\"]"_s);
        QTest::newRow("an empty order is kept empty")
            << u"{\"order\":[]}"_s
            << QString(defaultJson).replace(QRegularExpression(u"\"order\":\\[.*\\]"_s), u"\"order\":[]"_s);
    }
    void decodesStoredText() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(encoded(DictLinkSettings::fromJsonString(stored)), expected);
    }

    void effectiveOrderAppendsTheMissingKeysInDefaultOrder_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two keys first, the other seven after them")
            << QStringList{u"ctrans"_s, u"google"_s}
            << QStringList{u"ctrans"_s,   u"google"_s,   u"aiAssist"_s, u"super"_s,    u"weblioJp"_s,
                           u"weblioEj"_s, u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s};
        // Two of the three stored keys are known, so seven of nine are missing and the result has
        // ten items.
        QTest::newRow("an unknown key keeps its place")
            << QStringList{u"super"_s, u"dictcn"_s, u"aiAssist"_s}
            << QStringList{u"super"_s,    u"dictcn"_s,   u"aiAssist"_s, u"google"_s,    u"weblioJp"_s,
                           u"weblioEj"_s, u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};
        // The repeat covers just one known key, so eight are appended, again giving ten items.
        QTest::newRow("a repeated key stays repeated")
            << QStringList{u"google"_s, u"google"_s}
            << QStringList{u"google"_s,   u"google"_s,   u"aiAssist"_s, u"super"_s,     u"weblioJp"_s,
                           u"weblioEj"_s, u"weblioCj"_s, u"kotobank"_s, u"wikipedia"_s, u"ctrans"_s};
        QTest::newRow("an empty order gives the default order") << QStringList{} << defaultOrder;
    }
    void effectiveOrderAppendsTheMissingKeysInDefaultOrder() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        const DictLinkSettings settings = DictLinkSettings().copyWith({.order = stored});
        QCOMPARE(settings.effectiveOrder(), expected);
        // The completion is computed on the side; the stored order still holds what was given.
        QCOMPARE(settings.order(), stored);
    }

    void eachKeySwitchesItsOwnFlag_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("member");
        QTest::newRow("aiAssist") << u"aiAssist"_s << u"showAiAssist"_s;
        QTest::newRow("super") << u"super"_s << u"showSuper"_s;
        QTest::newRow("google") << u"google"_s << u"showGoogle"_s;
        QTest::newRow("weblioJp") << u"weblioJp"_s << u"showWeblioJp"_s;
        QTest::newRow("weblioEj") << u"weblioEj"_s << u"showWeblioEj"_s;
        QTest::newRow("weblioCj") << u"weblioCj"_s << u"showWeblioCj"_s;
        QTest::newRow("kotobank") << u"kotobank"_s << u"showKotobank"_s;
        QTest::newRow("wikipedia") << u"wikipedia"_s << u"showWikipedia"_s;
        QTest::newRow("ctrans") << u"ctrans"_s << u"showCtrans"_s;
    }
    void eachKeySwitchesItsOwnFlag() {
        QFETCH(QString, key);
        QFETCH(QString, member);
        const DictLinkSettings& d = DictLinkSettings::defaults();
        const bool before = d.isEnabled(key);
        // Flipping from the current value suits either default: google goes from true to false,
        // ctrans from false to true.
        const DictLinkSettings flipped = d.setEnabled(key, !before);
        QCOMPARE(flipped.isEnabled(key), !before);

        // Only that member differs.
        nlohmann::ordered_json expected = d.toJson();
        // Assigning to an existing key of an ordered_json leaves its position unchanged, so the
        // expected text differs from the default one only in this value.
        expected[jsonText::toStd(member)] = !before;
        QCOMPARE(encoded(flipped), jsonText::dump(expected));
        QVERIFY(DictLinkSettings::fromJson(flipped.toJson()) == flipped);
        QVERIFY(flipped.setEnabled(key, before) == d);
    }

    void unknownKeysAreNeverEnabledAndChangeNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("a key of no link") << u"dictcn"_s;
        QTest::newRow("a key in another letter case") << u"Google"_s;
        QTest::newRow("a flag name instead of a key") << u"showGoogle"_s;
        QTest::newRow("the empty string") << QString();
    }
    void unknownKeysAreNeverEnabledAndChangeNothing() {
        QFETCH(QString, key);
        // Turns on the five flags that are off by default, so all nine are on and a key wrongly
        // mapped to any of them would read as enabled. The key is also put in the order, which
        // shows that being listed there does not enable it.
        const DictLinkSettings all = DictLinkSettings().copyWith({.showWeblioEj = true,
                                                                  .showWeblioCj = true,
                                                                  .showKotobank = true,
                                                                  .showWikipedia = true,
                                                                  .showCtrans = true,
                                                                  .order = QStringList{key}});
        QVERIFY(!all.isEnabled(key));
        QVERIFY(all.setEnabled(key, true) == all);
        // With all flags on, switching off is the call that could reveal a changed flag.
        QCOMPARE(encoded(all.setEnabled(key, false)), encoded(all));
    }

    void copyWithKeepsWhatIsNotGiven() {
        // Leaving a member out means keep, which differs from passing false: showGoogle is
        // switched off, while the unnamed showSuper stays true.
        const DictLinkSettings changed =
            DictLinkSettings::defaults().copyWith({.showGoogle = false, .showCtrans = true});
        QVERIFY(!changed.showGoogle());
        QVERIFY(changed.showCtrans());
        QVERIFY(changed.showAiAssist() && changed.showSuper() && changed.showWeblioJp());
        QVERIFY(!changed.showWeblioEj() && !changed.showWeblioCj() && !changed.showKotobank() &&
                !changed.showWikipedia());
        QCOMPARE(changed.order(), defaultOrder);

        // Starts from the changed copy, so both earlier flag changes carry over, and the one-key
        // order is stored without being completed.
        const DictLinkSettings reordered = changed.copyWith({.order = QStringList{u"ctrans"_s}});
        QCOMPARE(reordered.order(), QStringList{u"ctrans"_s});
        QVERIFY(!reordered.showGoogle() && reordered.showCtrans());
    }

    void keysAndLinksCorrespond() {
        const auto& links = allDictLinks();
        // A failed QCOMPARE leaves the slot, so the loop can index defaultOrder without running
        // past its end.
        QCOMPARE(qsizetype(links.size()), defaultOrder.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            QCOMPARE(dictLinkKey(links[i]), defaultOrder[qsizetype(i)]);
            QCOMPARE(dictLinkFromKey(defaultOrder[qsizetype(i)]), links[i]);
            QCOMPARE(isAiDictLink(links[i]), i < 2);
        }
        QCOMPARE(dictLinkFromKey(u"dictcn"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestDictLinkSettings)
#include "tst_DictLinkSettings.moc"
