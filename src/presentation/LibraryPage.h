#pragma once

#include "application/LibrarySections.h"
#include "domain/LibrarySearchOptions.h"

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <optional>

class AppContainer;
class LibrarySearchOptionsPanel;
class QAbstractButton;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class ExpandablePanel;
class IconButton;
class TopBar;
}  // namespace kit

// The user's word list, narrowed by a filter text and the shared search options, with the matching Hokujiro
// entries in a second section when the options ask for them. A row opens the word's detail screen.
class LibraryPage final : public QWidget {
    Q_OBJECT

public:
    explicit LibraryPage(AppContainer& container, QWidget* parent = nullptr);
    ~LibraryPage() override;
    Q_DISABLE_COPY_MOVE(LibraryPage)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildFilterField();
    QWidget* buildErrorView();

    QCoro::Task<> bootstrap();
    QCoro::Task<> refresh();
    void onQueryChanged();
    QCoro::Task<> onOptionsChanged(LibrarySearchOptions options);
    QCoro::Task<> persistOptions(LibrarySearchOptions options);
    QCoro::Task<> openEntry(QString entryId);

    // Shows the loading, error or list view that the state calls for.
    void showState();
    void rebuildSections();
    QWidget* sectionHeader(const QString& title, qsizetype count, const QString& name);
    void appendMyWordRows(qsizetype upTo);
    void fillIfNearEnd();
    void placeFilterDecorations();
    // The rows in the order shown: my words, then the reference entries once they show.
    QList<QAbstractButton*> shownRows() const;
    // Selects, focuses and scrolls to the row at `index`, making rows up to it first.
    void selectRow(qsizetype index);
    void setSelectedRow(qsizetype index);
    bool handleRowKey(QAbstractButton* row, const QKeyEvent& key);
    bool handleFilterKey(const QKeyEvent& key);

    AppContainer& m_container;
    LibrarySearchOptions m_options = LibrarySearchOptions::defaults;
    bool m_optionsChangedByUser = false;
    LibrarySections m_sections;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    // Only the refresh started last puts its result on the screen.
    quint64 m_refreshGeneration = 0;
    QTimer m_debounce;

    kit::TopBar* m_topBar;
    QScrollArea* m_scroll;
    QLineEdit* m_filter;
    QLabel* m_filterIcon;
    kit::IconButton* m_clearButton;
    kit::ExpandablePanel* m_optionsSection;
    LibrarySearchOptionsPanel* m_optionsPanel;
    QWidget* m_loadingView;
    QWidget* m_errorView;
    QLabel* m_errorLabel;
    QWidget* m_listView;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_referenceSection = nullptr;
    QList<QAbstractButton*> m_myWordRows;
    QList<QAbstractButton*> m_referenceRows;
    qsizetype m_selectedRow = -1;
};
