/*
 * Checks backups end to end: one app instance writes a backup, the text is read and validated, and
 * a second instance restores it. Both run on in-memory stores and a fake clock, so a test can
 * plant stored text, make writes fail and look at the raw result. The tests cover three things:
 * what a backup holds, which files are refused, and how a restore treats stored values, values
 * held in memory and changes made at the same time. In most tests the target starts with different
 * data, so that a restore that did nothing would be noticed.
 */
#include "app/AppContainer.h"
#include "app/BackupRestore.h"
#include "application/WordReadingsService.h"
#include "domain/AiServiceSettings.h"
#include "domain/AppException.h"
#include "domain/JsonText.h"
#include "infrastructure/local/AiHistoryNotifier.h"
#include "infrastructure/local/BackupValues.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "infrastructure/local/SavedUrlsNotifier.h"
#include "infrastructure/local/SearchHistoryNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "infrastructure/local/SpeechSettingsNotifier.h"
#include "support/FakePlatform.h"
#include "support/InMemoryCredentialStore.h"
#include "support/InMemoryKeyValueStore.h"
#include "support/TestAsync.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A manual entry with a fixed memo, for tests that care only about the id and the two terms.
DictionaryEntry word(const QString& id, const QString& lang1, const QString& lang2) {
    return DictionaryEntry(
        {.id = id, .lang1 = lang1, .lang2 = lang2, .memo = u"メモ"_s, .sourceType = EntrySourceType::manual});
}

// One value of every key, as the app stores them.
QHash<QString, QString> everyKey() {
    // Other tests count on this content: two words, one search, an empty AI history, one saved URL
    // and one review card. The reading and the review card both refer to user-1 of the word list.
    // The texts are compared character by character after a restore.
    return {
        {u"user_dictionary_v1"_s,
         u"[{\"id\":\"user-1\",\"lang1\":\"鍋\",\"lang2\":\"锅\"},{\"id\":\"user-2\",\"lang1\":\"切符\",\"lang2\":\"车票\"}]"_s},
        {u"search_history_v1"_s,
         u"[{\"query\":\"鍋\",\"resultCount\":1,\"topLang1s\":[\"鍋\"],\"searchedAt\":\"2025-03-01T10:00:00\"}]"_s},
        {u"ai_history_v1"_s, u"[]"_s},
        {u"saved_sync_urls_v1"_s,
         u"[{\"id\":\"1\",\"title\":\"単語\",\"url\":\"https://docs.google.com/spreadsheets/d/abc\","
         "\"createdAt\":\"2025-03-01T10:00:00.000\",\"lastImportedAt\":null,\"lastExportedAt\":null}]"_s},
        {u"dict_link_settings_v1"_s, u"{\"showGoogle\":false}"_s},
        {u"library_search_options_v1"_s, u"{\"matchMode\":\"prefix\"}"_s},
        {u"speech_settings_v1"_s, u"{\"japaneseVoice\":\"Kyoko\",\"chineseVoice\":\"\",\"rate\":0.5}"_s},
        {u"review_states_v1"_s,
         uR"({"cards":[["user-1",0,1798761600000,2.5,5,2,0,1,0,1798675200000]],"logWords":["user-1"],)"
         uR"("log":[[0,0,1798675200000,3,2,0,2100]]})"_s},
        {u"review_settings_v1"_s,
         uR"({"desiredRetention":0.85,"newPerDay":10,"dayStartHour":5,"fuzz":true,"cards":"both"})"_s},
        {u"word_readings_v1"_s,
         uR"({"user-1":{"termHash":"0","japanese":["なべ"],"pinyin":["guō"],"userReading":"なべ"}})"_s},
        {u"library_search_readings_v1"_s, u"false"_s},
        {u"ai_service_settings_v1"_s,
         uR"({"service":"openAiCompatible","baseUrl":"http://127.0.0.1:8080/v1","model":"qwen2.5"})"_s},
    };
}

// Gives the document when the text is accepted, or else the message that says why it was refused.
std::variant<backup::Document, QString> readBackup(const QByteArray& utf8) {
    return backup::read(utf8, backupValues::all());
}

// The backup text with the stored value of `key` replaced by the JSON string of `value`.
QByteArray withValue(const QByteArray& backupText, const QString& key, const QString& value) {
    // The values in a backup are strings that themselves contain JSON. The new value is therefore
    // assigned as a string and escaped by dump(): [1,2,3] becomes "[1,2,3]", not an array. The
    // file stays well formed, and only the stored value inside it is bad.
    auto json = nlohmann::ordered_json::parse(backupText.toStdString());
    json["values"][key.toStdString()] = value.toStdString();
    return QByteArray::fromStdString(json.dump(2));
}

// One app on fake platform services. The order of the members matters: prefs and clock are taken
// from fake, so fake has to be declared before them. They are set before the constructor body
// moves the platform into the container, and the tests go on using them afterwards to reach the
// stores the app works on.
struct App {
    FakePlatform fake;
    InMemoryKeyValueStore* prefs = fake.preferences;
    FakeClock* clock = fake.clock;
    std::unique_ptr<AppContainer> container;

    App() {
        AppSettings settings;
        // Expected again as the appVersion of the document that is read back.
        settings.appVersion = u"1.1.0"_s;
        container = std::make_unique<AppContainer>(settings, std::move(fake.platform));
    }
};

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestBackupRestore : public QObject {
    Q_OBJECT

private slots:
    void everyKeyGoesThereAndBackAgain() {
        App source;
        const QHash<QString, QString> all = everyKey();
        for (auto it = all.cbegin(); it != all.cend(); ++it) source.prefs->setValue(it.key(), it.value());
        // The API key goes into the credential store rather than the preferences, and the check
        // below makes sure its text does not reach the file.
        source.fake.credentials->setValue(aiApiKeyCredentialName, u"sk-never-in-a-backup"_s);
        const QByteArray text = testing::waitFor(backupRestore::create(*source.container));
        QVERIFY(!text.contains("brelka_jwt"));
        QVERIFY(!text.contains("sk-never-in-a-backup"));

        const auto read = readBackup(text);
        QVERIFY(std::holds_alternative<backup::Document>(read));
        const backup::Document& document = std::get<backup::Document>(read);
        QCOMPARE(document.appVersion, u"1.1.0"_s);
        // Holds because the fake clock gives the same time when the backup is made and when it is
        // checked here.
        QCOMPARE(document.createdAt, source.clock->now());
        QCOMPARE(document.counts.value(u"user_dictionary_v1"_s), 2);
        QCOMPARE(document.counts.value(u"search_history_v1"_s), 1);
        // A stored empty list is counted as 0; it is still a stored value and comes back as "[]"
        // below.
        QCOMPARE(document.counts.value(u"ai_history_v1"_s), 0);
        QCOMPARE(document.counts.value(u"saved_sync_urls_v1"_s), 1);
        QCOMPARE(document.counts.value(u"review_states_v1"_s), 1);

        App target;
        // The target starts with an empty word list, so the two words found later can only come
        // from the backup.
        target.prefs->setValue(u"user_dictionary_v1"_s, u"[]"_s);
        target.prefs->setValue(u"brelka_jwt_v1"_s, u"not in any backup"_s);
        testing::waitFor(backupRestore::restore(*target.container, document));
        // Compares the raw stored text of each key the backup knows, so a restore that reformatted
        // a value would fail here.
        for (const QString& key : backup::keysOf(backupValues::all()))
            QCOMPARE(target.prefs->value(key), std::optional(everyKey().value(key)));
        // What is not the app's stored data stays.
        QCOMPARE(target.prefs->value(u"brelka_jwt_v1"_s), std::optional(u"not in any backup"_s));
    }

    // A key without a stored value is written to the file as null, and restoring null removes the
    // key. That differs from a key missing from the file altogether, which
    // aKeyTheFileDoesNotHoldKeepsItsValue() covers.
    void aKeyThatWasNotStoredIsRemovedOnRestore() {
        App source;
        source.prefs->setValue(u"search_history_v1"_s, u"[]"_s);
        const auto read = readBackup(testing::waitFor(backupRestore::create(*source.container)));
        App target;
        // The source never stored this key, so the value planted here has to be gone after the
        // restore.
        target.prefs->setValue(u"ai_history_v1"_s, u"[]"_s);
        testing::waitFor(backupRestore::restore(*target.container, std::get<backup::Document>(read)));
        QCOMPARE(target.prefs->value(u"ai_history_v1"_s), std::nullopt);
        QCOMPARE(target.prefs->value(u"search_history_v1"_s), std::optional(u"[]"_s));
    }

    void aFileThatIsNoBackupIsRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        App app;
        // Only the word list is stored, so the other keys appear in the file as null. Rows below
        // look for that null and put a bad value in its place.
        app.prefs->setValue(u"user_dictionary_v1"_s, everyKey().value(u"user_dictionary_v1"_s));
        const QString whole = QString::fromUtf8(testing::waitFor(backupRestore::create(*app.container)));
        QTest::newRow("a truncated backup") << whole.left(whole.size() / 2) << u"途中で切れています"_s;
        QTest::newRow("an empty file") << QString() << u"途中で切れています"_s;
        QTest::newRow("the settings file of another app")
            << u"{\"format\":\"other-backup\",\"values\":{}}"_s << u"Mivora のバックアップファイルではありません"_s;
        QTest::newRow("a JSON array") << u"[1,2]"_s << u"Mivora のバックアップファイルではありません"_s;
        // The replacements match the exact spacing of the written file. If the layout changed,
        // they would find nothing, the backup would stay valid and the row would fail.
        QTest::newRow("a backup of a newer app")
            << QString(whole).replace(u"\"formatVersion\": 1"_s, u"\"formatVersion\": 2"_s) << u"新しいバージョン"_s;
        // The file itself is still valid JSON; the broken text [{ sits inside one of its strings.
        // So this row tests the check of the single value, not that of the file.
        QTest::newRow("a stored value that is no JSON")
            << QString(whole).replace(u"\"search_history_v1\": null"_s, u"\"search_history_v1\": \"[{\""_s)
            << u"バックアップの「検索履歴」を読み取れません。ファイルは変更されていないか確認してください。"_s;
        // The pattern stops at the line end, so only this one value is replaced. The stored text
        // becomes the object {"id":1} where a list is expected.
        QTest::newRow("a word list that is no list")
            << QString(whole).replace(QRegularExpression(u"\"user_dictionary_v1\": \"[^\n]*\","_s),
                                      u"\"user_dictionary_v1\": \"{\\\"id\\\":1}\","_s)
            << u"「単語リスト」を読み取れません"_s;
        QTest::newRow("settings that are a list")
            << QString(whole).replace(u"\"speech_settings_v1\": null"_s, u"\"speech_settings_v1\": \"[]\""_s)
            << u"「読み上げの設定」を読み取れません"_s;
        // The dot has to match line breaks here, because the values object spans many lines. The
        // greedy match runs to the closing braces of both the object and the file, so the
        // replacement brings both braces with it.
        QTest::newRow("values that hold none of the app's keys")
            << QString(whole).replace(
                   QRegularExpression(u"\"values\": \\{.*\\}\n\\}"_s, QRegularExpression::DotMatchesEverythingOption),
                   u"\"values\": {\"other_v1\": \"[]\"}}"_s)
            << u"保存データがありません"_s;
    }
    void aFileThatIsNoBackupIsRefused() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        const auto read = readBackup(text.toUtf8());
        QVERIFY(std::holds_alternative<QString>(read));
        // The rows give only a part of the message, so contains() is used; the full message is
        // printed when the check fails.
        QVERIFY2(std::get<QString>(read).contains(reason), qPrintable(std::get<QString>(read)));
    }

    // Each row puts one bad value into a backup that is otherwise good. The last column is the
    // name by which the message has to call that value.
    void aValueItsStoreWouldNotReadRefusesTheWholeFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        // Left open on purpose: the text ends with a comma after 999 good words, user-0 to
        // user-998. The row that uses it adds the bad word and the closing bracket.
        QString manyWords = u"["_s;
        for (int i = 0; i < 999; ++i) manyWords += u"{\"id\":\"user-%1\",\"lang1\":\"鍋\",\"lang2\":\"锅\"},"_s.arg(i);
        QTest::newRow("a word list of numbers") << u"user_dictionary_v1"_s << u"[1,2,3]"_s << u"単語リスト"_s;
        // One bad word among a thousand has to be enough for a refusal, so a check of only the
        // first entries would fail this row.
        QTest::newRow("999 good words and one whose lang1 is a number")
            << u"user_dictionary_v1"_s << manyWords + u"{\"id\":\"bad\",\"lang1\":5}]"_s << u"単語リスト"_s;
        QTest::newRow("a word whose reviewScore is a word")
            << u"user_dictionary_v1"_s
            << u"[{\"id\":\"user-1\",\"lang1\":\"鍋\",\"lang2\":\"锅\",\"reviewScore\":\"high\"}]"_s << u"単語リスト"_s;
        // Has to end in the ordinary refusal message; a reader that recursed once per bracket
        // could run out of stack.
        QTest::newRow("a word list nested 100,000 deep")
            << u"user_dictionary_v1"_s << QString(100'000, u'[') + QString(100'000, u']') << u"単語リスト"_s;
        QTest::newRow("an empty word list text") << u"user_dictionary_v1"_s << QString() << u"単語リスト"_s;
        QTest::newRow("a search history of numbers") << u"search_history_v1"_s << u"[1,2]"_s << u"検索履歴"_s;
        QTest::newRow("a search history that is a number") << u"search_history_v1"_s << u"12"_s << u"検索履歴"_s;
        QTest::newRow("an AI history of numbers") << u"ai_history_v1"_s << u"[1,2]"_s << u"AI 履歴"_s;
        QTest::newRow("a saved URL without its address")
            << u"saved_sync_urls_v1"_s << u"[{\"id\":\"1\",\"title\":\"単語\"}]"_s << u"保存した URL"_s;
        QTest::newRow("a link flag that is a word")
            << u"dict_link_settings_v1"_s << u"{\"showGoogle\":\"no\"}"_s << u"辞書リンク設定"_s;
        QTest::newRow("search options that are a list")
            << u"library_search_options_v1"_s << u"[]"_s << u"検索オプション"_s;
        // The cards alone are a well-formed object, so this row fails only if the missing log goes
        // unnoticed.
        QTest::newRow("review states without their log")
            << u"review_states_v1"_s << u"{\"cards\":[]}"_s << u"復習の記録"_s;
        QTest::newRow("a retention that is a word")
            << u"review_settings_v1"_s << u"{\"desiredRetention\":\"high\"}"_s << u"復習の設定"_s;
        QTest::newRow("readings that are a list") << u"word_readings_v1"_s << u"[]"_s << u"読み"_s;
        // The quotes belong to the value: it is valid JSON, but a string where everyKey() has a
        // bare false.
        QTest::newRow("a reading search flag that is a word")
            << u"library_search_readings_v1"_s << u"\"on\""_s << u"読み・字形の検索"_s;
        QTest::newRow("AI settings that are a list") << u"ai_service_settings_v1"_s << u"[]"_s << u"AI の設定"_s;
        QTest::newRow("speech settings without a rate")
            << u"speech_settings_v1"_s << u"{\"japaneseVoice\":\"\",\"chineseVoice\":\"\"}"_s << u"読み上げの設定"_s;
    }
    void aValueItsStoreWouldNotReadRefusesTheWholeFile() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, name);
        App source;
        const QHash<QString, QString> all = everyKey();
        for (auto it = all.cbegin(); it != all.cend(); ++it) source.prefs->setValue(it.key(), it.value());
        const QByteArray good = testing::waitFor(backupRestore::create(*source.container));
        // Proves that the untouched backup is accepted, so the refusal below is due to the
        // replaced value alone.
        QVERIFY(std::holds_alternative<backup::Document>(readBackup(good)));

        const auto read = readBackup(withValue(good, key, value));
        QVERIFY(std::holds_alternative<QString>(read));
        // Compares the whole message, which also shows that the right item is named.
        QCOMPARE(std::get<QString>(read),
                 u"バックアップの「%1」を読み取れません。ファイルは変更されていないか確認してください。"_s.arg(name));
    }

    void aRestoreReplacesTheReadingsTheAppHolds() {
        App source;
        const QHash<QString, QString> all = everyKey();
        for (auto it = all.cbegin(); it != all.cend(); ++it) source.prefs->setValue(it.key(), it.value());
        const auto read = readBackup(testing::waitFor(backupRestore::create(*source.container)));
        QVERIFY(std::holds_alternative<backup::Document>(read));

        App target;
        target.prefs->setValue(u"user_dictionary_v1"_s, all.value(u"user_dictionary_v1"_s));
        // The same service object is used before and after the restore; a fresh one would read the
        // store anew and prove nothing about what is held in memory.
        WordReadingsService& readings = target.container->wordReadingsProvider.read();
        // Gives the service a reading of its own, まえ, for user-1, which the restore has to
        // displace with なべ from everyKey().
        testing::waitFor(readings.setUserReading(u"user-1"_s, u"まえ"_s));
        testing::waitFor(backupRestore::restore(*target.container, std::get<backup::Document>(read)));
        // What the app held before the restore must not be written over the restored readings either.
        const DictionaryEntry word({.id = u"user-1"_s, .lang1 = u"鍋"_s, .lang2 = u"锅"_s});
        QCOMPARE(testing::waitFor(readings.readingsOf(word)).userReading, u"なべ"_s);
    }

    void aKeyTheFileDoesNotHoldKeepsItsValue() {
        App source;
        source.prefs->setValue(u"user_dictionary_v1"_s, everyKey().value(u"user_dictionary_v1"_s));
        auto json = nlohmann::ordered_json::parse(testing::waitFor(backupRestore::create(*source.container)));
        // Rebuilds the values object with the word list as its only key. The other keys are now
        // absent, not null.
        json["values"] = {{"user_dictionary_v1", json["values"]["user_dictionary_v1"]}};
        const auto read = readBackup(QByteArray::fromStdString(json.dump(2)));
        QVERIFY(std::holds_alternative<backup::Document>(read));
        const backup::Document& document = std::get<backup::Document>(read);
        // One item is listed with its count, and the other 11 of the 12 keys are named as left
        // unchanged. The date is the fake clock's time at which the backup was made.
        QCOMPARE(backup::restoreQuestion(document, backupValues::all()),
                 u"2025/03/07 09:05 のバックアップ\n単語 2 件\n"
                 "含まれていない項目は変更しません: 検索履歴、AI 履歴、保存した "
                 "URL、辞書リンク設定、検索オプション、読み上げの設定、復習の記録、復習の設定、読み、読み・字形の検索、"
                 "AI の設定"
                 "\n\nほかの項目は今の内容がこの内容に置き換わります。この操作は元に戻せません。"_s);

        App target;
        const QHash<QString, QString> all = everyKey();
        for (auto it = all.cbegin(); it != all.cend(); ++it) target.prefs->setValue(it.key(), it.value());
        // The only key that differs from the backup's content, and the only one the restore may
        // change.
        target.prefs->setValue(u"user_dictionary_v1"_s, u"[]"_s);
        testing::waitFor(backupRestore::restore(*target.container, document));
        // The word list comes from the backup and the other keys from what was planted above; both
        // have the same expected text.
        for (const QString& key : backup::keysOf(backupValues::all()))
            QCOMPARE(target.prefs->value(key), std::optional(all.value(key)));
        // Equal text alone would not show whether the key was left alone or rewritten with the
        // same value, so the writes are counted as well. Planting values with setValue() does not
        // add to that count.
        QCOMPARE(target.prefs->writeCount(u"search_history_v1"_s), 0);
    }

    void aFailedRestoreChangesNothing() {
        App source;
        const QHash<QString, QString> all = everyKey();
        for (auto it = all.cbegin(); it != all.cend(); ++it) source.prefs->setValue(it.key(), it.value());
        const auto read = readBackup(testing::waitFor(backupRestore::create(*source.container)));
        App target;
        target.prefs->setValue(u"user_dictionary_v1"_s, u"[]"_s);
        // Lets the restore fail at a single key while writes to the others would succeed, so a
        // partial restore would become visible.
        target.prefs->failWrites = [](const QString& key) { return key == u"speech_settings_v1"_s; };
        QVERIFY_THROWS_EXCEPTION(StorageException, testing::waitFor(backupRestore::restore(
                                                       *target.container, std::get<backup::Document>(read))));
        // The old word list must still be there, and the search history, which the backup holds
        // but the target never had, must not have appeared.
        QCOMPARE(target.prefs->value(u"user_dictionary_v1"_s), std::optional(u"[]"_s));
        QCOMPARE(target.prefs->value(u"search_history_v1"_s), std::nullopt);
    }

    // The restore is started but not awaited, and a word is added while it is under way. The added
    // word must survive, on top of the restored list and not of the old one.
    void aChangeMadeWhileTheRestoreRunsIsAppliedToTheRestoredList() {
        App source;
        source.prefs->setValue(u"user_dictionary_v1"_s, everyKey().value(u"user_dictionary_v1"_s));
        const auto read = readBackup(testing::waitFor(backupRestore::create(*source.container)));

        App target;
        auto& words = target.container->userRepositoryProvider.read();
        testing::waitFor(words.upsert(word(u"user-9"_s, u"古い"_s, u"旧"_s)));
        // A QCoro task begins to run when it is called, so the restore is already under way when
        // the next line asks for the change. Waiting for it here would take away the overlap that
        // is tested.
        auto restoring = backupRestore::restore(*target.container, std::get<backup::Document>(read));
        auto change = words.upsert(word(u"user-11"_s, u"皿"_s, u"盘子"_s));
        testing::waitFor(std::move(restoring));
        testing::waitFor(std::move(change));

        QStringList stored;
        const auto json = jsonText::parse(*target.prefs->value(u"user_dictionary_v1"_s));
        QVERIFY(json && json->is_array());
        for (const auto& item : *json) stored.append(QString::fromStdString(item.at("id").get<std::string>()));
        // user-9, stored before the restore, is gone, and user-11 follows the two restored words.
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(stored, (QStringList{u"user-1"_s, u"user-2"_s, u"user-11"_s}));
        // The list in memory has to agree with the stored one read above.
        QCOMPARE(testing::waitFor(words.listAll()).size(), 3);
    }

    void theHoldersInMemoryShowTheRestoredValuesAndKeepThem() {
        App source;
        const QHash<QString, QString> all = everyKey();
        for (auto it = all.cbegin(); it != all.cend(); ++it) source.prefs->setValue(it.key(), it.value());
        const auto read = readBackup(testing::waitFor(backupRestore::create(*source.container)));

        App target;
        AppContainer& c = *target.container;
        // Each holder is put to use before the restore, so that it already has old values in
        // memory; one created afterwards would simply read the restored store.
        auto& words = c.userRepositoryProvider.read();
        testing::waitFor(words.upsert(word(u"user-9"_s, u"古い"_s, u"旧"_s)));
        // A change whose write has not started yet when the restore begins.
        auto pending = words.upsert(word(u"user-10"_s, u"新しい"_s, u"新"_s));
        testing::waitFor(c.searchHistoryProvider.read().record(u"古い"_s, 1, {}));
        testing::waitFor(c.speechSettingsProvider.read().update(SpeechSettings(u"Old"_s, QString(), 0)));
        testing::waitFor(c.dictLinkSettingsProvider.read().reload());
        testing::waitFor(
            c.savedUrlsProvider.read().upsertByUrl(u"https://docs.google.com/spreadsheets/d/old"_s, u"古い"_s));
        testing::waitFor(backupRestore::restore(c, std::get<backup::Document>(read)));
        // The change asked for before the restore is also allowed to finish, so that it would show
        // up below if it were written over the restored list.
        testing::waitFor(std::move(pending));

        const DictionaryEntryList listed = testing::waitFor(words.listAll());
        // Only the two words of the backup remain: neither user-9, which was stored, nor the
        // pending user-10.
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.first().lang1(), u"鍋"_s);
        QCOMPARE(c.searchHistoryProvider.read().state().size(), 1);
        QCOMPARE(c.searchHistoryProvider.read().state().first().query(), u"鍋"_s);
        QCOMPARE(c.speechSettingsProvider.read().state().japaneseVoice(), u"Kyoko"_s);
        QVERIFY(!c.dictLinkSettingsProvider.read().state().showGoogle());
        QCOMPARE(c.savedUrlsProvider.read().state().size(), 1);
        QCOMPARE(c.savedUrlsProvider.read().state().first().title(), u"単語"_s);

        // The next change builds on the restored values, not on what was in memory before.
        testing::waitFor(words.upsert(word(u"user-11"_s, u"皿"_s, u"盘子"_s)));
        const auto stored = jsonText::parse(*target.prefs->value(u"user_dictionary_v1"_s));
        QVERIFY(stored && stored->is_array());
        // Two restored words and the new one. A higher number would mean that old words had been
        // written back.
        QCOMPARE(stored->size(), size_t(3));
        testing::waitFor(c.searchHistoryProvider.read().record(u"皿"_s, 1, {}));
        // The one restored search and the one just recorded.
        QCOMPARE(c.searchHistoryProvider.read().state().size(), 2);
    }
};

// Starts without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_BackupRestore.moc"
