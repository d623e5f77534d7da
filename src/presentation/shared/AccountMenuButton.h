#pragma once

#include "domain/GoogleAccount.h"

#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <optional>

class AppContainer;
class QFrame;
class QLabel;
class QNetworkReply;

namespace kit {
class CircularProgress;
}

// The account control at the right end of a top bar: shows who is signed in and opens a menu with home (when
// asked for), settings, and signing in or out.
class AccountMenuButton final : public QToolButton {
    Q_OBJECT

public:
    AccountMenuButton(AppContainer& container, bool showHome, QWidget* parent = nullptr);
    ~AccountMenuButton() override;
    Q_DISABLE_COPY_MOVE(AccountMenuButton)

    bool showsHome() const { return m_showHome; }
    bool isBusy() const { return m_busy; }
    // The open menu (object name "accountMenu"), or null while it is closed.
    QFrame* openMenu() const { return m_menu; }

    enum class Action { goHome, settings, signIn, signOut };

private:
    void refresh();
    void popUp();
    void choose(Action action);
    QCoro::Task<> openSettings();
    QCoro::Task<> signIn();
    QCoro::Task<> signOut();
    void setBusy(bool busy);
    void showError(const QString& message);
    void loadPhoto(const QString& url);
    void showLetter(const GoogleAccount& account);

    AppContainer& m_container;
    const bool m_showHome;
    bool m_busy = false;

    kit::CircularProgress* m_spinner;
    QLabel* m_icon;
    QLabel* m_avatar;
    QPointer<QFrame> m_menu;

    // The photo shown, or being fetched, and for which address.
    QString m_photoUrl;
    QPixmap m_photo;
    bool m_photoFailed = false;
    QPointer<QNetworkReply> m_photoReply;
};
