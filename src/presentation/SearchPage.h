#pragma once

#include "application/SearchEntriesUseCase.h"
#include "domain/DictionaryEntry.h"
#include "domain/LibrarySearchOptions.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

class AppContainer;
class DictLinkChipRow;
class LibrarySearchOptionsPanel;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QVBoxLayout;
class RegisterWordDialog;
class SpeechRecognizer;
class SuperSearchCard;
class WelcomeCard;

namespace kit {
class Button;
class IconButton;
class TopBar;
}  // namespace kit

// The home screen. Whatever is typed or spoken into the search box is searched once the input pauses; the
// ranked results are filtered by the search options and listed with the matches highlighted. It also holds
// the keyword history drop-down, the search options panel and the button that registers a new word.
class SearchPage final : public QWidget {
    Q_OBJECT

public:
    explicit SearchPage(AppContainer& container, QWidget* parent = nullptr);
    ~SearchPage() override;
    Q_DISABLE_COPY_MOVE(SearchPage)

    // Records the trimmed field text with the last search's whole result list (the hidden candidate
    // included), without waiting. Every action that acts on the keyword calls it first.
    void recordHistory();
    // Opens the register dialog with the source term and the memo filled in.
    void showAddDialogPrefilled(const QString& lang1, const QString& memo);
    // Words came in from elsewhere (a file handed over by the desktop): the welcome card looks again.
    void wordListChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // Esc closes the open search options.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ResultsList;

    QWidget* buildSearchBox();
    QWidget* buildArea();
    kit::IconButton* addFieldButton(QStringView icon, const QString& label, const QString& name);

    void onChanged(const QString& text);
    QCoro::Task<> search(QString text);
    QCoro::Task<> loadSearchOptions();
    QCoro::Task<> initSpeech();
    QCoro::Task<> startListening();
    QCoro::Task<> stopListening();
    void onSpeechResult(const QString& words, bool isFinal);
    void clearField();
    void focusSearchBox(bool selectText);
    bool handleFieldKey(const QKeyEvent& key);
    // Whether the options' column lies under the floating add button, in a window too narrow to keep them apart.
    bool optionsReachUnderAddButton() const;
    // The focusable controls in the order they are seen: the top bar, the box and its buttons, the open options
    // panel, the link chips and the inline result, the results, the add button.
    QList<QWidget*> tabOrder() const;
    void useKeyword(const QString& keyword);
    void toggleHistoryMenu();
    void toggleSearchOptions();
    void onSearchOptionsChanged(const LibrarySearchOptions& options);
    QCoro::Task<> saveSearchOptions(LibrarySearchOptions options);
    QCoro::Task<> saveSearchReadings(bool on);
    void showAddDialog();
    QCoro::Task<> runAddDialog(RegisterWordDialog* dialog);
    QCoro::Task<> openEntry(QString entryId);
    QCoro::Task<> openHistory();
    void openScreen(QWidget* screen);
    QCoro::Task<> importFromWelcome();

    bool isActive() const;
    void refresh();
    void refreshResults();
    void placeFieldButtons();
    void placeOptionsPanel();
    void placeAddButton();

    AppContainer& m_container;
    SpeechRecognizer& m_speech;
    LibrarySearchOptions m_options = LibrarySearchOptions::defaults;
    bool m_optionsChangedByUser = false;
    bool m_optionsOpen = false;
    // The open panel takes the empty room above the box, which a short window needs for it.
    bool m_optionsTakeRoom = false;
    bool m_voiceAvailable = false;
    bool m_listening = false;
    bool m_shownOnce = false;
    // The word list's revision that the shown results were searched in.
    std::optional<quint64> m_searchedRevision;
    // The words of the shown results that only reading or folding found, by id, with what to highlight.
    QHash<QString, SecondTierMatch> m_secondTier;
    QString m_pendingQuery;
    QTimer m_debounce;
    QElapsedTimer m_historyMenuClosed;

    kit::TopBar* m_topBar;
    QWidget* m_aboveBox;
    QLineEdit* m_field;
    QWidget* m_fieldIcon;
    kit::IconButton* m_stopButton;
    kit::IconButton* m_clearButton;
    kit::IconButton* m_microphoneButton;
    kit::Button* m_historyButton;
    kit::IconButton* m_optionsButton;
    QMenu* m_historyMenu;
    QWidget* m_area;
    // The dictionary link chips and the inline AI result, between the box and the results.
    QVBoxLayout* m_linkStrip;
    DictLinkChipRow* m_linkRow;
    SuperSearchCard* m_superCard;
    WelcomeCard* m_welcome;
    QStackedWidget* m_areaContent;
    QWidget* m_idleSurface;
    ResultsList* m_results;
    QWidget* m_optionsOverlay;
    QWidget* m_optionsContent;
    LibrarySearchOptionsPanel* m_optionsPanel;
    kit::Button* m_addButton;
};
