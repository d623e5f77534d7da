#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class AppContainer;
class QLabel;
class QVBoxLayout;
class GoogleSignInBrandButton;

namespace kit {
class Button;
class Card;
}  // namespace kit

// The settings: the update notice, the Google account, the user's words by origin with their deletions, and
// why a Google sign-in is needed.
class SettingsPage final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPage(AppContainer& container, QWidget* parent = nullptr);
    ~SettingsPage() override;
    Q_DISABLE_COPY_MOVE(SettingsPage)

private:
    QWidget* buildAccountCard();
    void refreshUpdateNotice();
    void refreshAccountCard();
    QCoro::Task<> signIn();
    QCoro::Task<> signOut();
    QCoro::Task<> openSync();
    // A new section loads the word list afresh, so counts changed elsewhere show.
    void renewDataManagementSection();
    QCoro::Task<> openUrl(QUrl url);
    QCoro::Task<> importFromFile();
    QCoro::Task<> exportToFile();

    AppContainer& m_container;
    bool m_busy = false;
    std::optional<QString> m_signInError;

    QVBoxLayout* m_updateHolder;
    QWidget* m_signedOutPanel;
    GoogleSignInBrandButton* m_signInButton;
    QLabel* m_signInErrorLabel;
    QWidget* m_signedInPanel;
    QLabel* m_signedInEmail;
    kit::Button* m_signOutButton;
    QVBoxLayout* m_dataSectionHolder;
    QPointer<QWidget> m_dataSection;
    QWidget* m_fileRows = nullptr;
};
