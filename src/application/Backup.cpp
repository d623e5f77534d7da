/*
 * Turns stored values into the JSON text of a backup, reads such a text back, and words the
 * question asked before restoring. The StoredValues table drives all three: its rows decide which
 * keys are written, which are looked for, and how they are named to the user. read() either
 * accepts the whole file or returns a message, so a Document holds only values that their row's
 * decode accepted. In it a key mapped to nullopt was stored as null, while a key that is absent
 * was not in the backup.
 */
#include "application/Backup.h"

#include "application/DisplayFormats.h"
#include "domain/JsonText.h"

using namespace Qt::StringLiterals;

namespace backup {

namespace {

// Written by write() and required by read(): changing it makes every backup written before
// unreadable.
const char* const formatName = "mivora-backup";

// The JSON string of `text`, as nlohmann's dump writes it: only `"`, `\` and control characters escaped. A word
// list of many megabytes is mostly copied in runs.
void appendString(QByteArray& out, const QByteArray& utf8) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    // Start of the bytes not copied yet. For a"b the quote copies the run a, appends the escaped
    // quote and restarts the run at b, which the append after the loop copies.
    const char* run = utf8.constData();
    const char* const end = run + utf8.size();
    for (const char* p = run; p != end; ++p) {
        // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would
        // pass for control characters without this cast.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xf]);
        }
    }
    out.append(run, end - run);
    out.append('"');
}

QString unreadable(const StoredValue& row) {
    return u"バックアップの「%1」を読み取れません。ファイルは変更されていないか確認してください。"_s.arg(row.name);
}

}  // namespace

QStringList keysOf(const StoredValues& table) {
    QStringList keys;
    for (const StoredValue& row : table) keys.append(row.key);
    return keys;
}

QByteArray write(const StoredValues& table, const QHash<QString, std::optional<QString>>& values,
                 const QString& appVersion, const LocalDateTime& createdAt) {
    // Only an estimate to spare reallocations, as the array grows when it falls short: a value of
    // 1000 UTF-16 units reserves 2000 bytes, and a missing one 8 for its null.
    qsizetype size = 256;
    for (const auto& value : values) size += value ? value->size() * 2 : 8;
    QByteArray out;
    out.reserve(size);
    out.append("{\n  \"format\": ");
    appendString(out, formatName);
    out.append(",\n  \"formatVersion\": ");
    out.append(QByteArray::number(formatVersion));
    out.append(",\n  \"appVersion\": ");
    appendString(out, appVersion.toUtf8());
    out.append(",\n  \"createdAt\": ");
    appendString(out, createdAt.toIso8601().toUtf8());
    out.append(",\n  \"values\": {");
    bool first = true;
    for (const StoredValue& row : table) {
        out.append(first ? "\n    " : ",\n    ");
        first = false;
        appendString(out, row.key.toUtf8());
        out.append(": ");
        // A key without an entry in the hash also gives nullopt and is written as null. An empty
        // text is written as "" and so stays distinct from it.
        const std::optional<QString> value = values.value(row.key);
        if (value) {
            appendString(out, value->toUtf8());
        } else {
            out.append("null");
        }
    }
    // With an empty table the brace closes right behind the opening one, giving {}.
    out.append(first ? "}\n}" : "\n  }\n}");
    return out;
}

std::variant<Document, QString> read(const QByteArray& utf8, const StoredValues& table) {
    // The last argument turns exceptions off, so malformed or cut-off text yields a discarded
    // value.
    const auto json = nlohmann::ordered_json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    if (json.is_discarded()) return u"ファイルが壊れているか、途中で切れています。"_s;
    const auto* format = json.is_object() ? jsonText::member(json, "format") : nullptr;
    if (!format || !format->is_string() || format->get<std::string>() != formatName) {
        return u"Mivora のバックアップファイルではありません。"_s;
    }
    const auto* version = jsonText::member(json, "formatVersion");
    const std::optional<qint64> versionNumber = version ? jsonText::toInteger(*version) : std::nullopt;
    // A version that is missing, not an integer or below 1 is refused here, and one above
    // formatVersion just below, before any value is looked at.
    if (!versionNumber || *versionNumber < 1) return u"バックアップの形式が読み取れません。"_s;
    if (*versionNumber > formatVersion) return u"新しいバージョンのアプリで作られたバックアップです。"_s;

    Document document;
    const auto* appVersion = jsonText::member(json, "appVersion");
    // The app version is optional and stays at its default when missing or not a string; the
    // creation time below is required, as restoreQuestion() shows it.
    if (appVersion && appVersion->is_string()) document.appVersion = jsonText::fromStd(appVersion->get<std::string>());
    const auto* createdAt = jsonText::member(json, "createdAt");
    const std::optional<LocalDateTime> time =
        createdAt && createdAt->is_string() ? LocalDateTime::parse(jsonText::fromStd(createdAt->get<std::string>()))
                                            : std::nullopt;
    if (!time) return u"バックアップの作成日時が読み取れません。"_s;
    document.createdAt = *time;

    const auto* values = jsonText::member(json, "values");
    if (!values || !values->is_object()) return u"バックアップに保存データがありません。"_s;
    // Walks the table and not the file, so keys in the file that the table does not know are
    // ignored.
    for (const StoredValue& row : table) {
        const auto* value = jsonText::member(*values, row.key.toUtf8().constData());
        if (!value) continue;
        if (value->is_null()) {
            // Null is kept as an entry, which makes it part of what is restored; a key missing
            // from the file was skipped above and leaves the stored value alone.
            document.values.insert(row.key, std::nullopt);
            document.counts.insert(row.key, 0);
            continue;
        }
        // Each value is the stored text itself, and only what its store reads as it is may replace what is
        // stored: the store would take anything else for empty and the next change would overwrite the rest.
        if (!value->is_string()) return unreadable(row);
        const std::string& stored = value->get_ref<const std::string&>();
        // The length is passed along, so a NUL character inside the text does not cut it short.
        QString text = QString::fromUtf8(stored.data(), qsizetype(stored.size()));
        const std::optional<qsizetype> count = row.decode(text);
        // One value that cannot be decoded refuses the whole backup, so a restore never starts
        // from part of a damaged file.
        if (!count) return unreadable(row);
        document.values.insert(row.key, std::move(text));
        document.counts.insert(row.key, *count);
    }
    // Reached when the file has none of the table's keys, as with an empty values object.
    if (document.values.isEmpty()) return u"バックアップに保存データがありません。"_s;
    return document;
}

QString restoreQuestion(const Document& document, const StoredValues& table) {
    QStringList counted;
    QStringList missing;
    for (const StoredValue& row : table) {
        if (!document.values.contains(row.key)) {
            // A row without a count label is named only when it is missing; when present, the
            // closing sentence covers it. A value stored as null is counted as 0 件.
            missing.append(row.name);
        } else if (!row.countLabel.isEmpty()) {
            counted.append(u"%1 %2 件"_s.arg(row.countLabel).arg(document.counts.value(row.key)));
        }
    }
    QString question = formatDateTime(document.createdAt) + u" のバックアップ"_s;
    if (!counted.isEmpty()) question += u"\n"_s + counted.join(u"、"_s);
    // Only a backup with every key of the table may say that everything is replaced; otherwise the
    // items left unchanged are listed.
    if (missing.isEmpty()) {
        return question + u"\n\n今の単語・履歴・設定はすべてこの内容に置き換わります。この操作は元に戻せません。"_s;
    }
    return question + u"\n含まれていない項目は変更しません: "_s + missing.join(u"、"_s) +
           u"\n\nほかの項目は今の内容がこの内容に置き換わります。この操作は元に戻せません。"_s;
}

}  // namespace backup
