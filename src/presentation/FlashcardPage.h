#pragma once

#include "application/FlashcardDeck.h"
#include "domain/SpeechSettings.h"

#include <QCoroTask>
#include <QSet>
#include <QTransform>
#include <QWidget>

#include <optional>

class AppContainer;
class FlashcardPager;
class QComboBox;
class QLabel;
class QShortcut;
class QStackedWidget;
class ToggleSwitch;

namespace kit {
class Button;
class IconButton;
class SegmentedButton;
class TopBar;
}  // namespace kit

// How a card is drawn at flip progress `progress` (0: front, 1: back): turned about its vertical axis through the
// centre of `card` by half a turn times the progress, seen in perspective (depth shrinks by 0.001 per pixel).
// From half way on the back is drawn, turned by another half turn, so that it never reads mirrored.
QTransform flashcardFlipTransform(double progress, const QRectF& card);

// Reviewing the user's words as flip cards: the learning settings (which words, in which order, which side
// first), then the study view, one card at a time, where the user flips, moves, rates and marks favourites.
// Ratings and favourites are stored at once; a change that cannot be stored is not shown either.
class FlashcardPage final : public QWidget {
    Q_OBJECT

public:
    explicit FlashcardPage(AppContainer& container, QWidget* parent = nullptr);
    ~FlashcardPage() override;
    Q_DISABLE_COPY_MOVE(FlashcardPage)

private:
    QCoro::Task<> loadCards();
    QCoro::Task<> loadReadings(DictionaryEntryList words);
    void rebuildDeck();
    void startLearning();
    void showSettings();
    void goBack();
    void nextCard();
    void prevCard();
    void showCard(qsizetype index);
    void animateToIndex();
    void toggleFlipped();
    // Speaks the term of the side that is up.
    void speakShownFace();
    // What the speaker speaks for the card shown, its reading where it has one.
    QString spokenFace(SpeechLanguage language) const;
    QCoro::Task<> markResult(bool known);
    QCoro::Task<> toggleFavorite();

    bool studyViewShown() const;
    void refresh();
    void refreshStudy();
    void refreshCategoryChoices();
    QWidget* buildSettingsView();
    QWidget* buildStudyView();
    QWidget* buildErrorView();
    QWidget* buildEmptyDeckView();

    AppContainer& m_container;
    FlashcardDeck m_deck;
    FlashcardSettings m_settings;
    bool m_flipped = false;
    bool m_loading = true;
    bool m_started = false;
    // A rating or favourite write under way; card actions wait for it so that none builds on a stale card.
    bool m_writing = false;
    std::optional<QString> m_errorText;
    // Words of the deck found deleted when a card of theirs was rated or starred.
    QSet<QString> m_deletedIds;

    kit::TopBar* m_topBar;
    kit::IconButton* m_back;
    QStackedWidget* m_body;
    QWidget* m_loadingView;
    QWidget* m_errorView;
    QWidget* m_emptyDeckView;
    QWidget* m_studyView;
    QWidget* m_settingsView;

    QLabel* m_errorLabel;
    QComboBox* m_categorySelect;
    ToggleSwitch* m_favoritesOnlySwitch;
    ToggleSwitch* m_unlearnedOnlySwitch;
    ToggleSwitch* m_shuffleSwitch;
    ToggleSwitch* m_memoOnBackSwitch;
    kit::IconButton* m_readingOnFrontButton;
    kit::SegmentedButton* m_frontLanguage;

    QLabel* m_counter;
    FlashcardPager* m_pager;
    kit::IconButton* m_favoriteButton;
    kit::Button* m_prevButton;
    kit::Button* m_nextButton;
    kit::Button* m_unknownButton;
    kit::Button* m_knownButton;
    QList<QShortcut*> m_studyShortcuts;
};
