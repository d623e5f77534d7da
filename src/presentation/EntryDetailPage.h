#pragma once

#include "domain/DictionaryEntry.h"
#include "domain/WordReadings.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppContainer;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace kit {
class Button;
class CircularProgress;
class IconButton;
class TopBar;
}  // namespace kit

// One word in full: viewing it (copy its texts, open its source, favourite, delete) and editing it in place.
// Changes go straight to the user's word list; a built-in word that is changed is written there under its id.
class EntryDetailPage final : public QWidget {
    Q_OBJECT

public:
    EntryDetailPage(AppContainer& container, QString entryId, QWidget* parent = nullptr);
    ~EntryDetailPage() override;
    Q_DISABLE_COPY_MOVE(EntryDetailPage)

    const QString& entryId() const { return m_entryId; }

protected:
    // Esc while editing ends the edit (asking first when something changed); the next one goes back.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> loadReadings();
    void showReadings();
    // Shows the top bar and body that the current state calls for.
    void refresh();
    void refreshTopBar();
    void rebuildViewBody();
    QWidget* buildViewBody(const DictionaryEntry& entry);
    QWidget* buildEditBody();
    void rebuildCategoryChips();

    void startEditing();
    void cancelEditing();
    // Leaves the edit for the view; asks first when that would drop unsaved edits.
    QCoro::Task<> endEditing();
    // Whether the form holds anything that differs from the kept entry.
    bool hasUnsavedEdits() const;
    // Closes the screen; asks first when that would drop unsaved edits.
    QCoro::Task<> leave();
    QCoro::Task<> saveEditing();
    QCoro::Task<> toggleFavorite();
    // Stores an edit of the shown word; false when it was a word of the list that has been deleted since.
    QCoro::Task<bool> storeEdit(DictionaryEntry updated);
    void showDeleted();
    QCoro::Task<> confirmDelete(DictionaryEntry entry);
    void addCategory();
    void removeCategory(const QString& category);
    QCoro::Task<> openUrl(QString url);
    QCoro::Task<> copyToClipboard(QString text);
    void setSaving(bool saving);

    AppContainer& m_container;
    const QString m_entryId;

    std::optional<DictionaryEntry> m_entry;
    bool m_loaded = false;
    bool m_editing = false;
    bool m_saving = false;
    // A favourite or delete write under way; the other actions wait so no change is built on a stale entry.
    bool m_writing = false;
    // The shown word came from the user's list, and was found deleted from it when it was to be stored.
    bool m_userWord = false;
    bool m_deleted = false;
    QStringList m_categories;

    kit::TopBar* m_topBar;
    kit::IconButton* m_favoriteButton;
    kit::IconButton* m_editButton;
    kit::IconButton* m_deleteButton;
    kit::Button* m_cancelButton;
    kit::Button* m_saveButton;
    kit::CircularProgress* m_saveProgress;

    QStackedWidget* m_body;
    QWidget* m_loadingBody;
    QWidget* m_notFoundBody;
    QWidget* m_viewBody = nullptr;
    QWidget* m_editBody;

    QPointer<QLabel> m_lang1Reading;
    QPointer<QLabel> m_lang2Reading;
    std::optional<WordReadings> m_readings;
    QLineEdit* m_readingCtrl;
    QLineEdit* m_lang1Ctrl;
    QLineEdit* m_lang2Ctrl;
    QPlainTextEdit* m_memoCtrl;
    QLineEdit* m_newCategoryCtrl;
    QWidget* m_categoryChips;
};
