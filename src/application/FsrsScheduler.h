#pragma once

#include <QtGlobal>

#include <array>
#include <optional>
#include <string>
#include <vector>

// Where a card stands in its learning; the numbers are the reference scheduler's and the stored ones.
enum class ReviewState : quint8 { newCard = 0, learning = 1, review = 2, relearning = 3 };

// もう一度, 難しい, 正解, 簡単.
enum class ReviewRating : quint8 { again = 1, hard = 2, good = 3, easy = 4 };

// The scheduling state of one card. Times are milliseconds since the epoch.
struct FsrsCard {
    qint64 due = 0;
    double stability = 0;
    double difficulty = 0;
    std::optional<qint64> lastReview;
    qint32 reps = 0;
    qint32 lapses = 0;
    quint16 learningStep = 0;
    ReviewState state = ReviewState::newCard;

    friend bool operator==(const FsrsCard&, const FsrsCard&) = default;
};

struct FsrsParameters {
    static constexpr std::array<double, 21> defaultWeights = {
        0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
        1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542,
    };

    std::array<double, 21> weights = defaultWeights;
    double desiredRetention = 0.9;
    int maximumInterval = 36500;               // days
    std::vector<int> learningSteps = {1, 10};  // minutes
    std::vector<int> relearningSteps = {10};   // minutes
    bool shortTerm = true;
    bool fuzz = false;
};

struct FsrsOutcome {
    FsrsCard card;
    int scheduledDays = 0;  // 0 while the card is in a learning step
};

// FSRS-6, computed operation for operation as the reference implementation does, so that the same card, time and
// rating give the same due time to the millisecond and the same stability and difficulty.
class FsrsScheduler {
public:
    explicit FsrsScheduler(FsrsParameters parameters = {});

    const FsrsParameters& parameters() const { return m_p; }

    // The card after rating it at `now`. `elapsedDays` is the number of day starts passed since the card's last
    // review (the reference counts UTC midnights); it is ignored for a new card or one never reviewed.
    FsrsOutcome next(const FsrsCard& card, qint64 now, ReviewRating rating, int elapsedDays) const;
    // The outcomes of the four ratings, again first.
    std::array<FsrsOutcome, 4> preview(const FsrsCard& card, qint64 now, int elapsedDays) const;

    // The probability of recall after `elapsedDays` at `stability`, rounded as the reference rounds it.
    double retrievability(double elapsedDays, double stability) const;

private:
    struct Memory {
        double difficulty;
        double stability;
    };
    struct Steps {
        double minutes = 0;
        int nextStep = 0;
    };

    double roundTo8(double x) const;
    double initDifficulty(int g) const;
    double nextDifficulty(double d, int g) const;
    Memory nextMemory(Memory m, int t, int g, std::optional<double> r) const;
    int nextInterval(double stability, int elapsedDays, const std::string& seed) const;
    Steps learningSteps(ReviewState state, int step, int g) const;
    void applyLearningSteps(FsrsOutcome& next, const FsrsCard& current, qint64 now, int g, ReviewState toState,
                            int elapsedDays, const std::string& seed) const;

    FsrsParameters m_p;
    double m_decay;
    double m_factor;
    double m_intervalModifier;
};
