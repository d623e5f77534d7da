/*
 * Builds a static page once, in the constructor: a top bar over a scrolling column with an app
 * card, a card of storage places and a card of licences. The file-local helpers make plain-text
 * labels and path rows, and the constructor stacks them into the cards. The texts come from the
 * Facts passed in and from thirdPartyNotices(); neither is read again later, so a change in them
 * needs a new page.
 */
#include "presentation/AboutPage.h"

#include "app/Navigator.h"
#include "application/ThirdPartyNotices.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/TopBar.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Plain text keeps characters such as < and & in a path or licence name as they are; with Qt's
// automatic format a string that looks like markup would be rendered. The parent owns the label.
QLabel* label(const QString& text, kit::TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::setTextStyle(*label, style);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    QLabel* heading = label(text, kit::TextStyle::Section, parent);
    heading->setContentsMargins(4, 8, 0, 0);
    return heading;
}

// A title over a path the user may select and copy.
void addPathRow(kit::Card& card, const QString& title, const QString& path, const QString& objectName) {
    auto* row = new QWidget(&card);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    column->addWidget(label(title, kit::TextStyle::Body, row));
    QLabel* value = label(path, kit::TextStyle::Small, row);
    value->setObjectName(objectName);
    value->setAccessibleName(title);
    // Keyboard selection as well as mouse selection, so a path can be marked and copied without a
    // pointer.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(value);
    card.contentLayout()->addWidget(row);
}

}  // namespace

AboutPage::AboutPage(const Facts& facts, QWidget* parent) : QWidget(parent) {
    setObjectName(u"aboutPage"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* topBar = new kit::TopBar(u"このアプリについて"_s, this);
    kit::IconButton* back = topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popIfTop(this); });
    page->addWidget(topBar);

    QScrollArea* scroll = kit::verticalScrollArea(u"aboutScroll"_s, this);
    auto* content = new QWidget;
    QVBoxLayout* column = kit::centredColumn(*content, QMargins(kit::screenSidePadding, 8, kit::screenSidePadding, 24),
                                             kit::contentMaxWidth);
    // The column's layout sits on an inner widget, so the cards take that as their parent rather
    // than `content`.
    QWidget* inner = column->parentWidget();
    column->setSpacing(8);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);

    auto* appCard = new kit::Card(inner);
    QLabel* name = label(u"Mivora"_s, kit::TextStyle::Title, appCard);
    appCard->contentLayout()->addWidget(name);
    QLabel* version = label(u"バージョン "_s + facts.version, kit::TextStyle::Body, appCard);
    version->setObjectName(u"aboutVersion"_s);
    appCard->contentLayout()->addWidget(version);
    appCard->contentLayout()->addWidget(
        label(u"中国語と日本語を学ぶ人のための単語帳です。単語リストと設定はこのパソコンの中だけに保存されます。"_s,
              kit::TextStyle::Small, appCard));
    column->addWidget(appCard);

    column->addWidget(heading(u"データの保存場所"_s, inner));
    auto* places = new kit::Card(inner);
    places->setObjectName(u"aboutPlacesCard"_s);
    addPathRow(*places, u"単語リストと設定"_s, facts.preferencesFile, u"aboutPreferencesFile"_s);
    addPathRow(*places, u"Google ログイン用のクライアント設定ファイル"_s, facts.oauthClientFile,
               u"aboutOAuthClientFile"_s);
    // The one row with a fixed sentence in place of a path, since what it names is a system store
    // and not a file.
    addPathRow(*places, u"ログイン情報"_s, u"システムの資格情報ストア（設定ファイルには保存しません）"_s,
               u"aboutCredentials"_s);
    column->addWidget(places);

    column->addWidget(heading(u"ライセンス"_s, inner));
    auto* licences = new kit::Card(inner);
    licences->setObjectName(u"aboutLicencesCard"_s);
    for (const ThirdPartyNotice& notice : thirdPartyNotices()) {
        auto* row = new QWidget(licences);
        // The notice's name goes into the object name, so a notice named N gives `licence:N` and
        // the rows can be told apart.
        row->setObjectName(u"licence:"_s + notice.name);
        row->setAccessibleName(notice.name + u" — "_s + notice.licence);
        auto* texts = new QVBoxLayout(row);
        texts->setContentsMargins(8, 6, 8, 6);
        texts->setSpacing(2);
        texts->addWidget(label(notice.name + u"　"_s + notice.licence, kit::TextStyle::Body, row));
        texts->addWidget(label(notice.use, kit::TextStyle::Small, row));
        licences->contentLayout()->addWidget(row);
    }
    column->addWidget(licences);
    // Takes up the spare height, so the cards stay at the top of a tall window.
    column->addStretch(1);
}
