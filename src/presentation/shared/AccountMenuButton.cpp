/*
 * Shows the Google account state in a 40 by 40 button and opens a popup menu to go home, open the
 * settings, or sign in or out. The button has three faces, and refresh() picks one from the
 * account provider's value, the busy flag and the cached photo; account changes, finished photo
 * downloads and setBusy() all lead there. popUp() builds a new menu each time, and a chosen entry
 * closes it before choose() starts the action. Sign-in and sign-out run as coroutines that can
 * outlive the button, so each checks a QPointer to it after waiting and before touching it again.
 */
#include "presentation/shared/AccountMenuButton.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "presentation/SettingsPage.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/GoogleSignInSequence.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using kit::theme;

// In logical pixels. The label's size, its corner radius (28 / 2 = 14, a full circle) and the size
// of the scaled photo all derive from it, so they change together.
constexpr int avatarDiameter = 28;
// Measured from the button's top edge, not its bottom: with a button 40 high the menu opens 8
// below it.
constexpr int menuOffset = 48;
constexpr int menuWidth = 220;

// One row of the menu: a 20-pixel icon, 12 of space and the label, 48 high.
class MenuEntry final : public QAbstractButton {
public:
    // `colour` tints the icon here, once, and is kept for the label. An entry never recolours
    // itself; a new theme shows because popUp() makes new entries each time.
    MenuEntry(QStringView iconName, const QString& label, const QColor& colour, QWidget* parent)
        : QAbstractButton(parent), m_icon(kit::materialIcon(iconName, colour, 20)), m_colour(colour) {
        setText(label);
        setAccessibleName(label);
        setFixedHeight(48);
        setMinimumWidth(menuWidth);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the entry when the pointer enters or leaves; paintEvent() relies on
        // that for its hover fill.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Hover and keyboard focus share one fill, so two rows can be lit at once: the one under
        // the pointer and the one with the focus.
        if (underMouse() || hasFocus()) painter.fillRect(rect(), theme().surfaceContainerHighest);
        painter.drawPixmap(16, (height() - 20) / 2, m_icon.pixmap(QSize(20, 20)));
        painter.setPen(m_colour);
        // The text starts at 48 (16 of margin, 20 of icon, 12 of space) and stops 16 before the
        // right edge. At the minimum width of 220 that leaves 156 pixels before the label is
        // elided.
        const QRect textRect = rect().adjusted(16 + 20 + 12, 0, -16, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QIcon m_icon;
    QColor m_colour;
};

// The open menu. Keys work as in Qt's own menus: Up and Down move between the entries (round at the ends),
// Home and End go to the first and last, Enter and Space choose, Esc closes.
class AccountMenu final : public QFrame {
public:
    // As a Qt::Popup the menu is a window of its own that Qt closes on a click outside it; the
    // parent still owns it.
    explicit AccountMenu(QWidget* parent) : QFrame(parent, Qt::Popup) {}

    // Every button of the menu is an entry.
    QList<QAbstractButton*> entries() const {
        QList<QAbstractButton*> shown;
        for (QAbstractButton* button : findChildren<QAbstractButton*>())
            if (button->isVisibleTo(this) && button->isEnabled()) shown.append(button);
        // findChildren() follows the object tree, not the screen, so the entries are sorted by
        // height. Comparing y() works because they are all direct children of the menu, and needs
        // the layout to have placed them.
        std::sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return shown;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QList<QAbstractButton*> shown = entries();
        // The keypad flag is masked out so that arrows on the numeric keypad count too. Keys with
        // a real modifier go to the base class, as do unhandled ones below; that is how Esc
        // reaches QWidget, which closes a popup.
        if (shown.isEmpty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QFrame::keyPressEvent(event);
        const QWidget* focused = QApplication::focusWidget();
        const auto found = std::find(shown.cbegin(), shown.cend(), focused);
        // -1 means that no entry has the focus: Down then starts at the first and Up at the last.
        // With three entries, Down from 2 gives (2 + 1) % 3 = 0, and Up from 0 gives 2.
        const qsizetype at = found == shown.cend() ? -1 : found - shown.cbegin();
        qsizetype next = -1;
        switch (event->key()) {
            case Qt::Key_Down:
                next = at < 0 ? 0 : (at + 1) % shown.size();
                break;
            case Qt::Key_Up:
                next = at <= 0 ? shown.size() - 1 : at - 1;
                break;
            case Qt::Key_Home:
                next = 0;
                break;
            case Qt::Key_End:
                next = shown.size() - 1;
                break;
            default:
                return QFrame::keyPressEvent(event);
        }
        shown[next]->setFocus(Qt::TabFocusReason);
        event->accept();
    }
    // Tab moves as Down does rather than leaving the menu for the window behind it.
    bool focusNextPrevChild(bool next) override {
        // The made-up key carries no modifier, so the Shift of Shift+Tab does not trip the
        // modifier check in keyPressEvent().
        QKeyEvent step(QEvent::KeyPress, next ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        keyPressEvent(&step);
        // Reports the move as handled even when there is no entry to go to, so Qt looks no further
        // for a widget to focus.
        return true;
    }
};

QFrame* menuDivider(QWidget* parent) {
    // The menu's layout has no spacing, so this 16-pixel holder supplies the room above and below
    // the line.
    auto* holder = new QFrame(parent);
    holder->setObjectName(u"accountMenuDivider"_s);
    holder->setFixedHeight(16);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::makeDivider(holder), 0, Qt::AlignVCenter);
    return holder;
}

QPixmap circularPhoto(const QImage& image, qreal pixelRatio) {
    // Device pixels: at a ratio of 1.5 the photo is 42 by 42. The pixmap gets its ratio only after
    // painting, so every coordinate until then is in device pixels as well.
    const int side = qRound(avatarDiameter * pixelRatio);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    // Scales the shorter side to fit and lets the longer one overflow, so the circle is filled
    // without distortion. A 200 by 100 image at side 28 becomes 56 by 28 and is drawn from x =
    // -14, which keeps its middle.
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    painter.end();
    result.setDevicePixelRatio(pixelRatio);
    return result;
}

// Text for the log only; what the user reads comes from signInFailureMessage() and
// signOutFailureMessage().
QString failureText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

AccountMenuButton::AccountMenuButton(AppContainer& container, bool showHome, QWidget* parent)
    : QToolButton(parent),
      m_container(container),
      m_showHome(showHome),
      m_spinner(new kit::CircularProgress(24, this)),
      m_icon(new QLabel(this)),
      m_avatar(new QLabel(this)) {
    setObjectName(u"accountMenuButton"_s);
    setAutoRaise(true);
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner->setObjectName(u"accountMenuBusy"_s);
    m_spinner->setColor(theme().primary);
    m_icon->setObjectName(u"accountIcon"_s);
    m_icon->setPixmap(kit::materialIcon(u"account_circle", theme().onSurfaceVariant, 26).pixmap(QSize(26, 26)));
    m_icon->setFixedSize(26, 26);
    m_avatar->setObjectName(u"accountAvatar"_s);
    m_avatar->setFixedSize(avatarDiameter, avatarDiameter);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setTextFormat(Qt::PlainText);
    m_avatar->setStyleSheet(
        u"QLabel#accountAvatar { background: %1; color: %2; border-radius: %3px;"
        " font-size: 13px; font-weight: 700; }"_s
            .arg(theme().primaryContainer.name(), theme().onPrimaryContainer.name())
            .arg(avatarDiameter / 2));
    // All three faces share the layout. refresh() leaves exactly one visible, and hidden widgets
    // take no room, so that one sits in the centre. Mouse events pass through them to the button.
    for (QWidget* part :
         {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_avatar)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(part, 0, Qt::AlignCenter);
    }

    connect(this, &QToolButton::clicked, this, &AccountMenuButton::popUp);
    connect(&m_container.googleAccountProvider, &StateCellSignals::changed, this, &AccountMenuButton::refresh);
    refresh();
}

AccountMenuButton::~AccountMenuButton() {
    if (m_photoReply) {
        m_photoReply->abort();
        m_photoReply->deleteLater();
    }
    delete m_menu;
}

// Can be called at any time and repeatedly: it derives the whole look from current state, and
// starts a download only when the photo URL differs from the last one requested.
void AccountMenuButton::refresh() {
    const std::optional<GoogleAccount>& account = m_container.googleAccountProvider.value();
    const QString label = account ? account->email : u"アカウント"_s;
    setToolTip(label);
    setAccessibleName(label);

    m_spinner->setVisible(m_busy);
    m_icon->setVisible(!m_busy && !account);
    m_avatar->setVisible(!m_busy && account);
    // The cached photo and its URL survive a sign-out, so signing in again with the same photo URL
    // shows it without a new download.
    if (!account) return;
    const QString url = account->photoUrl.value_or(QString());
    if (url.isEmpty()) {
        // Forgetting the URL also makes a download still under way fail the check in loadPhoto(),
        // so its photo is dropped.
        m_photoUrl.clear();
        showLetter(*account);
        return;
    }
    if (url != m_photoUrl) {
        // Puts the letter up first, so the previous account's photo does not stay while the new
        // one loads.
        showLetter(*account);
        loadPhoto(url);
    } else if (!m_photo.isNull()) {
        m_avatar->setText(QString());
        m_avatar->setPixmap(m_photo);
    } else {
        // Still loading, or failed: the letter stands in.
        showLetter(*account);
    }
}

void AccountMenuButton::showLetter(const GoogleAccount& account) {
    // A QLabel shows either a pixmap or text, so the photo is cleared before the letter is set. An
    // account without an email gets a blank disc.
    m_avatar->setPixmap(QPixmap());
    m_avatar->setText(account.email.isEmpty() ? QString() : account.email.left(1).toUpper());
}

void AccountMenuButton::loadPhoto(const QString& url) {
    if (m_photoReply) {
        m_photoReply->abort();
        m_photoReply->deleteLater();
    }
    // Set before the reply arrives, so a refresh() in the meantime sees the URL as already
    // requested. It also stays after a failure, which keeps refresh() from asking for the same URL
    // over and over.
    m_photoUrl = url;
    m_photo = QPixmap();
    QNetworkReply* reply = m_container.httpClientProvider.read().get(QNetworkRequest(QUrl(url)));
    m_photoReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        // Only the latest request for the URL still wanted may set the photo; a late reply for an
        // earlier account ends here.
        if (reply != m_photoReply || url != m_photoUrl) return;
        QImage image;
        // After a network error or with data that is no image, `image` stays null, m_photo remains
        // empty and refresh() falls back to the letter.
        if (reply->error() == QNetworkReply::NoError) image.loadFromData(reply->readAll());
        if (!image.isNull()) m_photo = circularPhoto(image, devicePixelRatioF());
        refresh();
    });
}

void AccountMenuButton::popUp() {
    if (m_menu) m_menu->close();
    auto* menu = new AccountMenu(this);
    menu->setObjectName(u"accountMenu"_s);
    // The menu deletes itself once closed, so the entries' handlers hold it through a QPointer
    // rather than a plain pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(u"QFrame#accountMenu { background: %1; border: 1px solid %2; }"_s.arg(
        theme().surfaceContainer.name(), theme().outlineVariant.name()));
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    QPointer<QFrame> guard(menu);
    auto add = [&](const QString& name, QStringView icon, const QString& label, const QColor& colour, Action action) {
        auto* entry = new MenuEntry(icon, label, colour, menu);
        entry->setObjectName(name);
        // Captures by value, since the click comes long after popUp() and its locals are gone.
        connect(entry, &QAbstractButton::clicked, this, [this, guard, action] {
            // Closing only schedules the deletion, so the entry whose click is being handled lives
            // on until control returns to the event loop.
            if (guard) guard->close();
            choose(action);
        });
        layout->addWidget(entry);
    };
    if (m_showHome) {
        add(u"accountMenuHome"_s, u"home", u"ホーム"_s, theme().onSurface, Action::goHome);
        layout->addWidget(menuDivider(menu));
    }
    add(u"accountMenuSettings"_s, u"settings", u"設定"_s, theme().onSurface, Action::settings);
    layout->addWidget(menuDivider(menu));
    if (m_container.googleAccountProvider.value()) {
        add(u"accountMenuSignOut"_s, u"logout", u"ログアウト"_s, theme().error, Action::signOut);
    } else {
        add(u"accountMenuSignIn"_s, u"login", u"Googleでログイン"_s, theme().onSurface, Action::signIn);
    }

    // Must come before the position is worked out, which needs the final width. With a menu 220
    // wide, x is 40 - 220 = -180 from the button's left edge, which lines up the right edges.
    menu->adjustSize();
    // Right-aligned under the button, as the button sits at the right end of its bar.
    const QPoint origin = mapToGlobal(QPoint(width() - menu->width(), menuOffset));
    menu->move(origin);
    m_menu = menu;
    menu->show();
    // Opened by a key or a click alike, the keyboard starts on the first entry.
    if (const QList<QAbstractButton*> entries = menu->entries(); !entries.isEmpty())
        entries.constFirst()->setFocus(Qt::PopupFocusReason);
}

// The coroutines run up to their first suspension inside this call and then continue on their own.
// Their tasks are dropped, so no caller sees the outcome.
void AccountMenuButton::choose(Action action) {
    switch (action) {
        case Action::goHome:
            if (Navigator* navigator = Navigator::of(this)) navigator->popToFirst();
            break;
        case Action::settings:
            openSettings();
            break;
        case Action::signIn:
            signIn();
            break;
        case Action::signOut:
            signOut();
            break;
    }
}

QCoro::Task<> AccountMenuButton::openSettings() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) co_return;
    QPointer self(this);
    co_await navigator->push(new SettingsPage(m_container));
    if (!self) co_return;
}

QCoro::Task<> AccountMenuButton::signIn() {
    QPointer self(this);
    setBusy(true);
    // Read for the log line only; the sign-in runs the same way whatever it says.
    const bool initialized = m_container.googleSignInInitializedProvider.value();
    qInfo().noquote() << u"[AccountMenu] signIn start — already initialized: "_s +
                             (initialized ? u"true"_s : u"false"_s) + u"  serverClientId: "_s +
                             m_container.settings().googleServerClientId.left(12) + u"…"_s;
    GoogleSignInObserver observer;
    observer.initialized = [] { qInfo().noquote() << u"[AccountMenu] initialize() done"_s; };
    observer.authenticated = [](const GoogleAccount& account) {
        qInfo().noquote() << u"[AccountMenu] authenticate() OK — email: "_s + account.email;
    };
    QString error;
    try {
        co_await runInteractiveSignIn(m_container, observer);
    } catch (const GoogleSignInException& e) {
        qInfo().noquote() << u"[AccountMenu] GoogleSignInException\n  code    : "_s + e.code() +
                                 u"\n  description: "_s + e.description().value_or(u"null"_s);
        error = signInFailureMessage(e);
    } catch (const std::exception& e) {
        qInfo().noquote() << u"[AccountMenu] login error: "_s + failureText(e);
        error = signInFailureMessage(e);
    }
    // The button may have been destroyed during the wait. The message is therefore only collected
    // in the handlers above, and the widget is touched after this check.
    if (!self) co_return;
    // Empty after a success, and also when signInFailureMessage() gives no text; either way no
    // snackbar appears.
    if (!error.isEmpty()) showError(error);
    setBusy(false);
}

QCoro::Task<> AccountMenuButton::signOut() {
    QPointer self(this);
    setBusy(true);
    // Nobody awaits this task, so a failure ends here: logged and told, the account unchanged.
    QString error;
    try {
        co_await runSignOut(m_container);
    } catch (const std::exception& e) {
        qWarning().noquote() << u"Google sign-out failed: "_s + failureText(e);
        error = signOutFailureMessage(e);
    }
    if (!self) co_return;
    if (!error.isEmpty()) showError(error);
    setBusy(false);
}

void AccountMenuButton::setBusy(bool busy) {
    // Must be set before refresh(), which reads it to choose between the spinner and the account's
    // face.
    m_busy = busy;
    refresh();
}

// The snackbar belongs to the window, not to this button, and replaces any message already shown
// there.
void AccountMenuButton::showError(const QString& message) {
    kit::showSnackbar(this, message, kit::SnackbarDuration::Long);
}
