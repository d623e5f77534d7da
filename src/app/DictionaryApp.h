#pragma once

#include <QCoroTask>
#include <QMainWindow>
#include <QStringList>

class AppContainer;
class Navigator;
class QStackedWidget;
class SearchPage;

// The app's one window: title "Mivora", the navigation stack, and the search screen as its home. F1 or Ctrl+/
// opens the keyboard help from any screen.
class DictionaryApp final : public QMainWindow {
    Q_OBJECT

public:
    // The smallest window at which every screen still lays out.
    static constexpr QSize minimumWindowSize{360, 480};

    explicit DictionaryApp(AppContainer& container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DictionaryApp)

    Navigator& navigator() const { return *m_navigator; }
    // Opens the keyboard help, or leaves the one already open.
    void showKeyboardShortcuts();
    // Shows the window over the others, also when it was minimised.
    void bringToFront();
    // Imports each file in turn, as "ファイルから取り込む" does after the file was chosen; files handed over while
    // an import runs wait for it.
    void importFiles(const QStringList& paths);

signals:
    // Emitted before the window closes, while its geometry is still that of the visible window.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runImports();
    // Reads the word list and builds its search index on workers once the window is up, so that the first search
    // of the run need not.
    QCoro::Task<> prepareSearch();

    AppContainer& m_container;
    bool m_searchPrepared = false;
    QStackedWidget* m_stack;
    Navigator* m_navigator;
    SearchPage* m_home;
    QStringList m_pendingImports;
    bool m_importing = false;
};
