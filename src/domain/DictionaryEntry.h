#pragma once

#include "domain/EntrySourceType.h"
#include "domain/LocalDateTime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The twelve fields of a word, with the defaults used when a field is not given.
struct DictionaryEntryFields {
    QString id;
    QString lang1;
    QString lang2;
    QString memo;
    QStringList categories;
    bool isFavorite = false;
    qint64 reviewScore = 0;
    EntrySourceType sourceType = EntrySourceType::userSheet;
    std::optional<QString> sourceUrl;
    std::optional<QString> importSessionId;
    std::optional<LocalDateTime> createdAt;
    std::optional<LocalDateTime> updatedAt;
};

// The fields `copyWith` may replace; an omitted field keeps its value.
struct DictionaryEntryChanges {
    std::optional<QString> lang1;
    std::optional<QString> lang2;
    std::optional<QString> memo;
    std::optional<QStringList> categories;
    std::optional<bool> isFavorite;
    std::optional<qint64> reviewScore;
    std::optional<LocalDateTime> updatedAt;
};

// One word record; its stored form is read and written by the word store's codec only. Immutable; copies share the same
// fields, so passing entries around is cheap.
class DictionaryEntry {
public:
    explicit DictionaryEntry(DictionaryEntryFields fields);

    const QString& id() const { return m_d->id; }
    const QString& lang1() const { return m_d->lang1; }
    const QString& lang2() const { return m_d->lang2; }
    const QString& memo() const { return m_d->memo; }
    const QStringList& categories() const { return m_d->categories; }
    bool isFavorite() const { return m_d->isFavorite; }
    qint64 reviewScore() const { return m_d->reviewScore; }
    EntrySourceType sourceType() const { return m_d->sourceType; }
    const std::optional<QString>& sourceUrl() const { return m_d->sourceUrl; }
    const std::optional<QString>& importSessionId() const { return m_d->importSessionId; }
    const std::optional<LocalDateTime>& createdAt() const { return m_d->createdAt; }
    const std::optional<LocalDateTime>& updatedAt() const { return m_d->updatedAt; }
    const DictionaryEntryFields& fields() const { return *m_d; }

    DictionaryEntry copyWith(const DictionaryEntryChanges& changes) const;

    // Records compare by identity: two entries are the same only when one is a copy of the other.
    bool isSameRecord(const DictionaryEntry& other) const { return m_d == other.m_d; }

private:
    std::shared_ptr<const DictionaryEntryFields> m_d;
};

// A shared pointer moves by its bytes, so lists close a gap or grow with one memory move.
Q_DECLARE_TYPEINFO(DictionaryEntry, Q_RELOCATABLE_TYPE);

using DictionaryEntryList = QList<DictionaryEntry>;
