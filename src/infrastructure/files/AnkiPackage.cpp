#include "infrastructure/files/AnkiPackage.h"

#include "infrastructure/files/DelimitedText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gumbo.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <sqlite3.h>
#include <zstd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Extraction folders are "mivora-anki-XXXXXX" in the temporary folder, each holding the lock of the read using it.
constexpr auto folderPrefix = "mivora-anki-";
constexpr auto lockName = "owner.lock";

FileImportError tooLarge() {
    return FileImportError(u"デッキが大きすぎて読み込めません（単語データ 1 GB まで）。"_s);
}

// Each field is a column of the column dialog, which cannot show thousands sensibly.
FileImportError tooManyFields(const QString& noteType, qsizetype count) {
    return FileImportError(
        u"このデッキは読み込めません: ノートタイプ「%1」のフィールドが多すぎます（%2 個まで、%3 個あります）。"_s
            .arg(noteType)
            .arg(delimitedText::largestColumnCount)
            .arg(QLocale(QLocale::English).toString(qlonglong(count))));
}

FileImportError fieldTooLong(size_t note, qsizetype field) {
    return FileImportError(
        u"このデッキは読み込めません: %1 件目のノートの %2 番目のフィールドが長すぎます（1 項目 64 KiB まで）。"_s
            .arg(QLocale(QLocale::English).toString(qulonglong(note)))
            .arg(field));
}

FileImportError notADeck() {
    return FileImportError(u"Anki のデッキとして読み取れません。.apkg または .colpkg のファイルを選んでください。"_s);
}

FileImportError cancelledRead() {
    return FileImportError(u"デッキの読み込みを中止しました。"_s);
}

FileImportError notATable(const QString& name) {
    return FileImportError(u"このデッキは読み込めません: 「"_s + name +
                           u"」が普通の表ではありません。細工されたファイルの可能性があります。"_s);
}

FileImportError tooSlow(const ankiPackage::Limits& limits) {
    return FileImportError(u"このデッキは読み込めません: 読み取りに時間がかかりすぎます（"_s +
                           QString::number(double(limits.sqliteTime.count()) / 1000.0) +
                           u" 秒まで）。細工されたファイルの可能性があります。"_s);
}

FileImportError valueTooLarge(const ankiPackage::Limits& limits) {
    return FileImportError(u"このデッキは読み込めません: 大きすぎる値があります（1 つの値は "_s +
                           QString::number(limits.largestValue >> 20) + u" MB まで）。"_s);
}

bool isCancelled(const std::atomic<bool>* cancelled) {
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// The legacy "collection.anki2" beside a newer collection is only a stub telling old versions to update.
QString collectionEntry(const QStringList& names) {
    // The order is the preference: the first of these names found in the zip wins, and the empty
    // result below tells read() that there is no collection.
    for (const QString& name : {u"collection.anki21"_s, u"collection.anki21b"_s, u"collection.anki2"_s})
        if (names.contains(name)) return name;
    return {};
}

// The size in the zip's directory may lie, so the bytes written are counted as well.
void extract(QuaZip& zip, const QString& entry, const QString& target, qint64 largest,
             const std::atomic<bool>* cancelled) {
    if (!zip.setCurrentFile(entry)) throw notADeck();
    QuaZipFileInfo64 info;
    if (zip.getCurrentFileInfo(&info) && info.uncompressedSize > quint64(largest)) throw tooLarge();
    QuaZipFile in(&zip);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) throw notADeck();
    if (!out.open(QIODevice::WriteOnly)) throw FileImportError(u"一時フォルダに書き込めません: "_s + out.errorString());
    const bool compressed = entry.endsWith(u"b"_s);
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(compressed ? ZSTD_createDStream() : nullptr,
                                                                      &ZSTD_freeDStream);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    QByteArray plain(qsizetype(ZSTD_DStreamOutSize()), Qt::Uninitialized);
    size_t lastResult = 0;
    qint64 written = 0;
    const auto put = [&](const char* bytes, qint64 n) {
        written += n;
        if (written > largest) throw tooLarge();
        if (out.write(bytes, n) != n) throw FileImportError(u"一時フォルダに書き込めません。"_s);
    };
    for (;;) {
        if (isCancelled(cancelled)) throw cancelledRead();
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) throw notADeck();
        if (n == 0) break;
        if (!compressed) {
            put(buffer.constData(), n);
            continue;
        }
        ZSTD_inBuffer input{buffer.constData(), size_t(n), 0};
        while (input.pos < input.size) {
            // A few compressed bytes can unpack to many megabytes.
            if (isCancelled(cancelled)) throw cancelledRead();
            ZSTD_outBuffer output{plain.data(), size_t(plain.size()), 0};
            lastResult = ZSTD_decompressStream(stream.get(), &output, &input);
            if (ZSTD_isError(lastResult)) throw notADeck();
            put(plain.constData(), qint64(output.pos));
        }
    }
    // A frame cut short leaves the decoder waiting for more.
    if (compressed && lastResult != 0) throw notADeck();
    if (in.getZipError() != UNZ_OK) throw notADeck();
}

struct NoteType {
    QString name;
    QStringList fields;
};

struct StoredNote {
    qint64 noteType;
    QString fields;
    QString tags;
    qint64 deck;
};

struct Collection {
    QHash<qint64, NoteType> noteTypes;
    QHash<qint64, QString> decks;
    std::vector<StoredNote> notes;
};

QString text(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
}

// A collection opened read-only with its work capped: a deck is outside input, and its schema decides what a plain
// SELECT runs (a view over an endless recursive query, a generated column building a gigabyte string).
class CollectionFile {
public:
    CollectionFile(const QString& path, const std::atomic<bool>* cancelled, const ankiPackage::Limits& limits)
        : m_cancelled(cancelled), m_limits(limits), m_deadline(std::chrono::steady_clock::now() + limits.sqliteTime) {
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw notADeck();
        }
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, limits.largestValue);
        sqlite3_limit(m_db, SQLITE_LIMIT_EXPR_DEPTH, 100);
        sqlite3_limit(m_db, SQLITE_LIMIT_COMPOUND_SELECT, 8);
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_progress_handler(m_db, 1000, &CollectionFile::progress, this);
    }
    ~CollectionFile() { sqlite3_close(m_db); }
    Q_DISABLE_COPY_MOVE(CollectionFile)

    // Runs `sql`, handing each row to `row`; a failure names its reason when the caps caused it.
    template <typename Row>
    void select(const char* sql, Row&& row, const QString& bound = {}) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK) fail();
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
        if (!bound.isNull()) {
            const QByteArray utf8 = bound.toUtf8();
            sqlite3_bind_text(raw, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        for (;;) {
            if (std::chrono::steady_clock::now() > m_deadline) {
                m_timedOut = true;
                fail();
            }
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE) return;
            if (step != SQLITE_ROW) fail(step);
            row(raw);
        }
    }

    // "table", "view", "virtual", "generated" (a table computing a column as it is read) or "" for the object of
    // that name (SQLite's names ignore case).
    QString kindOf(const QString& name) {
        QString kind;
        select(
            "SELECT type, sql FROM sqlite_master WHERE lower(name) = lower(?1)",
            [&](sqlite3_stmt* s) {
                const QString type = text(s, 0);
                const bool isVirtual = text(s, 1).trimmed().startsWith(u"CREATE VIRTUAL"_s, Qt::CaseInsensitive);
                if (type == u"table"_s || type == u"view"_s) kind = isVirtual ? u"virtual"_s : type;
            },
            name);
        if (kind == u"table"_s)
            select(
                "SELECT count(*) FROM pragma_table_xinfo(?1) WHERE hidden != 0",
                [&](sqlite3_stmt* s) {
                    if (sqlite3_column_int64(s, 0) > 0) kind = u"generated"_s;
                },
                name);
        return kind;
    }

private:
    static int progress(void* self) {
        auto* file = static_cast<CollectionFile*>(self);
        if (isCancelled(file->m_cancelled)) return 1;
        if (std::chrono::steady_clock::now() > file->m_deadline) {
            file->m_timedOut = true;
            return 1;
        }
        return 0;
    }

    [[noreturn]] void fail(int code = SQLITE_ERROR) {
        if (isCancelled(m_cancelled)) throw cancelledRead();
        if (m_timedOut) throw tooSlow(m_limits);
        if (code == SQLITE_TOOBIG || sqlite3_errcode(m_db) == SQLITE_TOOBIG) throw valueTooLarge(m_limits);
        throw notADeck();
    }

    sqlite3* m_db = nullptr;
    const std::atomic<bool>* m_cancelled;
    ankiPackage::Limits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
};

// Newer collections keep deck names with U+001F between levels; Anki shows and exports them with "::".
QString deckName(QString name) {
    return name.replace(QChar(0x1f), u"::"_s);
}

void readLegacyCol(CollectionFile& file, Collection& collection) {
    file.select("SELECT models, decks FROM col", [&](sqlite3_stmt* s) {
        const QJsonObject models = QJsonDocument::fromJson(text(s, 0).toUtf8()).object();
        for (auto it = models.begin(); it != models.end(); ++it) {
            const QJsonObject model = it.value().toObject();
            NoteType type{.name = model.value(u"name").toString(), .fields = {}};
            std::map<int, QString> byOrd;
            const QJsonArray flds = model.value(u"flds").toArray();
            for (qsizetype i = 0; i < flds.size(); ++i) {
                const QJsonObject field = flds[i].toObject();
                byOrd.emplace(field.value(u"ord").toInt(int(i)), field.value(u"name").toString());
            }
            for (auto& [ord, name] : byOrd) type.fields.append(name);
            collection.noteTypes.insert(it.key().toLongLong(), std::move(type));
        }
        const QJsonObject decks = QJsonDocument::fromJson(text(s, 1).toUtf8()).object();
        for (auto it = decks.begin(); it != decks.end(); ++it)
            collection.decks.insert(it.key().toLongLong(), deckName(it.value().toObject().value(u"name").toString()));
    });
}

Collection readCollection(const QString& path, const std::atomic<bool>* cancelled, const ankiPackage::Limits& limits) {
    CollectionFile file(path, cancelled, limits);
    QHash<QString, QString> kinds;
    for (const QString& name : {u"notes"_s, u"col"_s, u"notetypes"_s, u"fields"_s, u"cards"_s, u"decks"_s}) {
        const QString kind = file.kindOf(name);
        if (!kind.isEmpty() && kind != u"table"_s) throw notATable(name);
        kinds.insert(name, kind);
    }
    const auto has = [&](const QString& name) { return kinds.value(name) == u"table"_s; };
    if (!has(u"notes"_s)) throw notADeck();
    Collection collection;
    if (has(u"notetypes"_s) && has(u"fields"_s)) {
        file.select("SELECT id, name FROM notetypes",
                    [&](sqlite3_stmt* s) { collection.noteTypes[sqlite3_column_int64(s, 0)].name = text(s, 1); });
        file.select("SELECT ntid, name FROM fields ORDER BY ntid, ord", [&](sqlite3_stmt* s) {
            collection.noteTypes[sqlite3_column_int64(s, 0)].fields.append(text(s, 1));
        });
        if (has(u"decks"_s))
            file.select("SELECT id, name FROM decks", [&](sqlite3_stmt* s) {
                collection.decks.insert(sqlite3_column_int64(s, 0), deckName(text(s, 1)));
            });
        else if (has(u"col"_s))
            readLegacyCol(file, collection);
    } else if (has(u"col"_s)) {
        readLegacyCol(file, collection);
    } else {
        throw notADeck();
    }
    // A note's deck is that of its first card.
    QHash<qint64, qint64> deckOfNote;
    if (has(u"cards"_s))
        file.select("SELECT nid, did FROM cards ORDER BY nid, ord DESC", [&](sqlite3_stmt* s) {
            deckOfNote.insert(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
        });
    file.select("SELECT id, mid, flds, tags FROM notes ORDER BY id", [&](sqlite3_stmt* s) {
        collection.notes.push_back(StoredNote{.noteType = sqlite3_column_int64(s, 1),
                                              .fields = text(s, 2),
                                              .tags = text(s, 3),
                                              .deck = deckOfNote.value(sqlite3_column_int64(s, 0), 0)});
    });
    return collection;
}

// Anki's own deck, which says nothing about the words in it.
bool isDefaultDeck(qint64 id, const QString& name) {
    return id == 1 && (name == u"Default"_s || name == u"デフォルト"_s);
}

// The deepest deck holding all of `names` ("日本語" for "日本語::N5" and "日本語::N4"); empty when they share none.
QString sharedDeck(const QStringList& names) {
    if (names.isEmpty()) return {};
    QStringList shared = names.first().split(u"::"_s);
    for (const QString& name : names) {
        const QStringList levels = name.split(u"::"_s);
        qsizetype same = 0;
        while (same < shared.size() && same < levels.size() && shared[same] == levels[same]) ++same;
        shared.resize(same);
    }
    return shared.join(u"::"_s);
}

// Fields kept of a note whose note type names none; a note has as many as its type, and no column is offered
// beyond the header.
constexpr qsizetype spareFields = 100;

// The first `most` fields of a note; a crafted note of millions of separators would otherwise make as many cells.
QStringList fieldsOf(const QString& stored, qsizetype most) {
    QStringList fields;
    qsizetype start = 0;
    while (fields.size() < most) {
        const qsizetype end = stored.indexOf(QChar(0x1f), start);
        fields.append(stored.mid(start, end < 0 ? -1 : end - start));
        if (end < 0) break;
        start = end + 1;
    }
    return fields;
}

QList<ImportedSheet> sheetsOf(const Collection& collection, const QString& fileName,
                              const std::atomic<bool>* cancelled) {
    static const QRegularExpression space(u"\\s+"_s);
    QList<ImportedSheet> sheets;
    QHash<qint64, qsizetype> sheetOf;
    QList<QStringList> decksOfSheet;
    QList<bool> readingsOfSheet;
    for (size_t i = 0; i < collection.notes.size(); ++i) {
        if (i % 256 == 0 && isCancelled(cancelled)) throw cancelledRead();
        const StoredNote& note = collection.notes[i];
        auto found = sheetOf.constFind(note.noteType);
        if (found == sheetOf.cend()) {
            const NoteType type = collection.noteTypes.value(note.noteType);
            if (type.fields.size() > delimitedText::largestColumnCount)
                throw tooManyFields(type.name, type.fields.size());
            found = sheetOf.insert(note.noteType, sheets.size());
            sheets.append(
                ImportedSheet{.name = type.name, .rows = {type.fields}, .rowCategories = {{}}, .readings = {{}}});
            decksOfSheet.append(QStringList());
            readingsOfSheet.append(false);
        }
        ImportedSheet& sheet = sheets[*found];
        const qsizetype named = sheet.rows.constFirst().size();
        QStringList cells = fieldsOf(note.fields, named > 0 ? named : spareFields);
        QStringList readings;
        readings.reserve(cells.size());
        for (qsizetype c = 0; c < cells.size(); ++c) {
            ankiPackage::Field field = ankiPackage::plainField(cells[c]);
            // As in a CSV file: a word that every later save would rewrite for megabytes.
            if (field.text.size() > delimitedText::largestCellBytes) throw fieldTooLong(i + 1, c + 1);
            cells[c] = std::move(field.text);
            if (!field.reading.isEmpty()) readingsOfSheet[*found] = true;
            readings.append(std::move(field.reading));
        }
        QStringList categories;
        const QString deck = collection.decks.value(note.deck);
        if (!deck.isEmpty() && !isDefaultDeck(note.deck, deck)) {
            categories.append(deck);
            if (!decksOfSheet[*found].contains(deck)) decksOfSheet[*found].append(deck);
        }
        for (const QString& tag : note.tags.split(space, Qt::SkipEmptyParts))
            if (!categories.contains(tag)) categories.append(tag);
        sheet.rows.append(std::move(cells));
        sheet.readings.append(std::move(readings));
        sheet.rowCategories.append(std::move(categories));
    }
    for (qsizetype i = 0; i < sheets.size(); ++i)
        if (!readingsOfSheet[i]) sheets[i].readings.clear();
    // Earlier versions named each table after the file, and the note type when there were several.
    if (sheets.size() == 1) {
        const QString deck = sharedDeck(decksOfSheet.first());
        sheets.first().name = deck.isEmpty() ? fileName : deck;
        if (!deck.isEmpty()) sheets.first().formerNames = {fileName};
        return sheets;
    }
    QSet<QString> taken;
    for (ImportedSheet& sheet : sheets) {
        sheet.formerNames = {fileName + u" / "_s + (sheet.name.isEmpty() ? u"?"_s : sheet.name)};
        const QString base = sheet.name.isEmpty() ? fileName : sheet.name;
        QString name = base;
        for (int n = 2; taken.contains(name); ++n) name = base + u" ("_s + QString::number(n) + u')';
        taken.insert(name);
        sheet.name = name;
    }
    return sheets;
}

// Where the rendered text and its reading are collected while the field's tree is walked.
struct FieldText {
    QString text;
    QString reading;
    bool hasReading = false;

    void appendBoth(QStringView part) {
        text.append(part);
        reading.append(part);
    }
};

bool isBlock(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_P:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_HR:
            return true;
        default:
            return false;
    }
}

// Without a loop over the children a field nested thousands of tags deep would exhaust the worker's stack.
void render(const GumboNode* root, FieldText& out) {
    struct Open {
        const GumboNode* node;
        unsigned next;
        qsizetype ruby;  // the innermost open <ruby>, -1 outside one
        bool inReading;  // inside <rt>: text for the reading only
        bool baseRead;   // for a <ruby>: whether its text since the last <rt> has been read
        qsizetype baseStart;
    };
    std::vector<Open> stack{{root, 0, -1, false, true, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        const GumboElement& element = top.node->v.element;
        if (top.next == element.children.length) {
            const Open done = top;
            stack.pop_back();
            if (element.tag == GUMBO_TAG_RUBY && !done.baseRead)
                out.reading.append(QStringView(out.text).mid(done.baseStart));  // a base without <rt> reads as itself
            if (isBlock(element.tag) && !done.inReading) out.appendBoth(u"\n");
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(element.children.data[top.next++]);
        const qsizetype ruby = top.ruby;
        const bool inReading = top.inReading;
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                QString part = QString::fromUtf8(child->v.text.text);
                part.replace(u'\n', u' ');
                if (inReading) {
                    out.reading.append(part);
                    out.hasReading = true;
                } else if (ruby >= 0) {
                    Open& base = stack[size_t(ruby)];
                    if (base.baseRead) base.baseStart = out.text.size();
                    base.baseRead = false;
                    out.text.append(part);
                } else {
                    out.appendBoth(part);
                }
                break;
            }
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboTag tag = child->v.element.tag;
                if (tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_RP) break;
                if (tag == GUMBO_TAG_BR) {
                    if (!inReading) out.appendBoth(u"\n");
                    break;
                }
                if (tag == GUMBO_TAG_RT && ruby >= 0)
                    stack[size_t(ruby)].baseRead = true;  // the base before it is read
                // A block begins a line too: Anki's editor writes the first line bare and each later one in a <div>.
                if (isBlock(tag) && !inReading && !out.text.isEmpty() && !out.text.endsWith(u'\n'))
                    out.appendBoth(u"\n");
                const qsizetype innerRuby = tag == GUMBO_TAG_RUBY && !inReading ? qsizetype(stack.size()) : ruby;
                stack.push_back({child, 0, innerRuby, inReading || tag == GUMBO_TAG_RT, true, out.text.size()});
                break;
            }
            default:
                break;
        }
    }
}

// HTML collapses white space; line breaks come from <br> and block ends only.
QString tidy(const QString& rendered) {
    static const QRegularExpression blanks(u"[ \\t\\r\\f\\x{00A0}]+"_s);
    QString text = rendered;
    text.replace(blanks, u" "_s);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) line = line.trimmed();
    text = lines.join(u'\n');
    static const QRegularExpression manyBreaks(u"\\n{3,}"_s);
    text.replace(manyBreaks, u"\n\n"_s);
    return text.trimmed();
}

// Deeper than any card needs.
constexpr int deepestCloze = 8;

bool isKana(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x309F) || (u >= 0x30A0 && u <= 0x30FF) || (u >= 0xFF66 && u <= 0xFF9F);
}

// Anki's furigana: "漢字[かんじ]", the base running back to the previous space or bracket, the space before it only
// a separator. Gives the text with each base (or, with `asKana`, each reading) in its place; a scan of its own,
// since a regular expression for it backtracks over long runs without brackets.
QString furigana(const QString& in, bool asKana, bool& found) {
    QString out;
    out.reserve(in.size());
    qsizetype runStart = 0;     // in `in`: where the current run of base characters began
    qsizetype outRunStart = 0;  // in `out`: the same place
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == u'[') {
            qsizetype end = i + 1;
            while (end < in.size() && isKana(in[end])) ++end;
            if (i > runStart && end > i + 1 && end < in.size() && in[end] == u']') {
                found = true;
                const bool separated = runStart > 0 && in[runStart - 1] == u' ';
                const qsizetype base = separated ? outRunStart - 1 : outRunStart;
                if (asKana) {
                    out.truncate(base);
                    out.append(QStringView(in).mid(i + 1, end - i - 1));
                } else if (separated) {
                    out.remove(base, 1);
                }
                i = end;
                runStart = i + 1;
                outRunStart = out.size();
                continue;
            }
        }
        out.append(c);
        if (c.isSpace() || c == u'[' || c == u']') {
            runStart = i + 1;
            outRunStart = out.size();
        }
    }
    return out;
}

void removeAnkiMarkup(FieldText& field) {
    static const QRegularExpression sound(u"\\[sound:[^\\]\\[]*\\]"_s);
    // The innermost cloze first, so nested ones unwrap one level a pass.
    static const QRegularExpression cloze(
        u"\\{\\{c\\d+::((?:(?!::|\\{\\{|\\}\\}).)*)(?:::(?:(?!\\{\\{|\\}\\}).)*)?\\}\\}"_s,
        QRegularExpression::DotMatchesEverythingOption);
    for (QString* part : {&field.text, &field.reading}) {
        part->remove(sound);
        // Each pass reads the whole field again, so a crafted one nested thousands deep keeps its inner markup.
        for (int level = 0; level < deepestCloze && part->contains(u"{{c"_s); ++level) part->replace(cloze, u"\\1"_s);
    }
    if (!field.text.contains(u'[')) return;
    bool found = false;
    QString text = furigana(field.text, false, found);
    if (!found) return;
    field.hasReading = true;
    field.text = std::move(text);
    field.reading = furigana(field.reading, true, found);
}

// The HTML parser's work grows with the square of the nesting depth; beyond this a field is read without its tags.
constexpr int deepestMarkup = 1000;

// At least the nesting depth the parser will see: starts minus ends, counted as they come.
int nestingBound(const QString& html) {
    int depth = 0;
    int deepest = 0;
    for (qsizetype i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != u'<') continue;
        if (html[i + 1] == u'/')
            --depth;
        else if (html[i + 1].isLetter())
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

void parseHtml(const QString& html, FieldText& field) {
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_DIV;
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> tree(
        gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())),
        [](GumboOutput* output) { gumbo_destroy_output(&kGumboDefaultOptions, output); });
    if (tree && tree->root && tree->root->type == GUMBO_NODE_ELEMENT) render(tree->root, field);
}

void removeTree(const QString& path) {
    QDir(path).removeRecursively();
}

}  // namespace

namespace ankiPackage {

Field plainField(const QString& html) {
    FieldText field;
    if (!html.contains(u'<') && !html.contains(u'&')) {
        field.appendBoth(html);  // plain text: its line breaks are meant
    } else if (nestingBound(html) > deepestMarkup) {
        static const QRegularExpression tag(u"<[^>]*>?"_s);
        parseHtml(QString(html).replace(tag, u" "_s), field);
    } else {
        parseHtml(html, field);
    }
    removeAnkiMarkup(field);
    Field clean{.text = tidy(field.text), .reading = {}};
    if (field.hasReading) {
        QString reading = tidy(field.reading);
        if (reading != clean.text) clean.reading = std::move(reading);
    }
    return clean;
}

QList<ImportedSheet> read(const QString& path, const QString& fileName, const std::atomic<bool>* cancelled,
                          const Limits& limits) {
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) throw notADeck();
    const QString entry = collectionEntry(zip.getFileNameList());
    if (entry.isEmpty()) throw notADeck();
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QString::fromLatin1(folderPrefix) + u"XXXXXX"_s));
    if (!folder.isValid()) throw FileImportError(u"一時フォルダを作れません: "_s + folder.errorString());
    // Released before the folder goes; a killed read leaves it stale, which tells removeLeftovers it may go.
    QLockFile owner(folder.filePath(QString::fromLatin1(lockName)));
    owner.setStaleLockTime(0);
    if (!owner.tryLock()) throw FileImportError(u"一時フォルダに書き込めません。"_s);
    const QString collectionPath = folder.filePath(u"collection.sqlite"_s);
    extract(zip, entry, collectionPath, limits.largestCollection, cancelled);
    zip.close();
    const Collection collection = readCollection(collectionPath, cancelled, limits);
    return sheetsOf(collection, fileName, cancelled);
}

void removeLeftovers() {
    const QDir temp(QDir::tempPath());
    const QDateTime recently = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo& info : temp.entryInfoList({QString::fromLatin1(folderPrefix) + u"*"_s},
                                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isSymLink()) continue;
        const QString lockPath = QDir(info.filePath()).filePath(QString::fromLatin1(lockName));
        // Between making the folder and taking its lock a running read holds none yet.
        if (!QFileInfo::exists(lockPath) && info.lastModified().toUTC() > recently) continue;
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        if (!lock.tryLock()) continue;
        lock.unlock();
        removeTree(info.filePath());
    }
}

}  // namespace ankiPackage
