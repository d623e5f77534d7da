#pragma once

#include "application/ReviewDay.h"
#include "application/ReviewStates.h"
#include "domain/DictionaryEntry.h"
#include "domain/ReviewSettings.h"

#include <QDate>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One card to review: a word of the list, by its position, asked in one direction.
struct ReviewItem {
    qsizetype wordIndex = 0;
    ReviewDirection direction = ReviewDirection::sourceFirst;
    std::optional<FsrsCard> card;  // none for a card never reviewed
};

// What today holds. Only words of the list count; a word with two cards gives at most one a day.
struct ReviewToday {
    std::vector<ReviewItem> due;    // cards reviewed before, due before the review day ends, oldest due first
    std::vector<ReviewItem> fresh;  // new cards in list order, as many as the daily limit leaves
    qsizetype newIntroducedToday = 0;
};

// The directions a word is reviewed in under `cards`.
std::vector<ReviewDirection> reviewDirections(ReviewCards cards);

// The words' ids as UTF-8, kept for as long as the same list is asked about again: reading 100,000 ids out of their
// words costs more than all the rest of today's queue.
class ReviewWordIds {
public:
    const std::vector<std::string_view>& of(const DictionaryEntryList& words);

private:
    std::optional<DictionaryEntryList> m_words;
    std::string m_utf8;
    std::vector<std::string_view> m_ids;
};

// `cache`, when given, keeps the ids for the next call with the same list.
ReviewToday reviewToday(const DictionaryEntryList& words, const ReviewStates& states, const ReviewSettings& settings,
                        qint64 now, const ReviewDay& day, ReviewWordIds* cache = nullptr);

// Cards due on each of the next `days` review days, today (with every overdue card) first.
std::vector<int> reviewForecast(const ReviewStates& states, qint64 now, const ReviewDay& day, int days = 30);

// Ratings on each of the `days` review days that end with today, oldest first.
std::vector<int> reviewHistory(const ReviewStates& states, qint64 now, const ReviewDay& day, int days = 365);

// The share of ratings 2–4 among ratings of cards in review state over the last `days` days; none without any.
std::optional<double> trueRetention(const ReviewStates& states, qint64 now, int days = 30);

// "10分", "1時間", "1日", "3.5か月", "1.2年": how long until a card comes back.
QString reviewIntervalText(qint64 ms);
