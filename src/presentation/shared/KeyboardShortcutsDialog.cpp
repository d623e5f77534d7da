#include "presentation/shared/KeyboardShortcutsDialog.h"

#include "presentation/kit/AppTheme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

QList<KeyboardShortcutRow> keyboardShortcutRows() {
    const QString search = u"検索画面"_s;
    const QString library = u"マイ単語一覧"_s;
    const QString screens = u"各画面"_s;
    const QString dialogs = u"ダイアログ"_s;
    const QString links = u"辞書リンク設定"_s;
    const QString everywhere = u"どこでも"_s;
    const QString review = u"今日の復習"_s;
    return {
        {search, u"Ctrl+F, /"_s, u"検索欄に移動して文字を選択"_s},
        {search, u"↓（検索欄で）, ↑ / ↓"_s, u"検索結果を選ぶ"_s},
        {search, u"Enter"_s, u"選んだ結果を開く（未選択なら先頭）"_s},
        {search, u"Esc"_s, u"検索欄を空にする（もう一度で検索欄から離れる）"_s},
        {search, u"Ctrl+N"_s, u"単語登録"_s},
        {library, u"Ctrl+F"_s, u"絞り込み欄に移動"_s},
        {library, u"↑ / ↓ / Enter"_s, u"検索画面と同じく一覧を選んで開く"_s},
        {screens, u"Esc, Alt+←, マウスの戻るボタン"_s,
         u"前の画面に戻る（開いているメニューやダイアログが先に閉じる）"_s},
        {dialogs, u"Enter"_s, u"確定ボタン（押せるとき）"_s},
        {dialogs, u"Esc"_s, u"キャンセル"_s},
        {links, u"Alt+↑ / Alt+↓"_s, u"選んでいる行を上下に移動"_s},
        {review, u"Space"_s, u"答えを表示"_s},
        {review, u"1 / 2 / 3 / 4"_s, u"もう一度 / 難しい / 正解 / 簡単"_s},
        {review, u"Ctrl+Z"_s, u"最後の評価を取り消す"_s},
        {everywhere, u"F1, Ctrl+/"_s, u"この一覧を開く"_s},
    };
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* parent) : kit::Dialog(u"キーボードショートカット"_s, parent) {
    setObjectName(u"keyboardShortcutsDialog"_s);
    setPreferredWidth(560);

    // Keys above what they do, so that long key names and texts both wrap in a narrow window.
    auto* list = new QWidget;
    list->setObjectName(u"keyboardShortcutList"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(2);
    QString section;
    for (const KeyboardShortcutRow& shortcut : keyboardShortcutRows()) {
        if (shortcut.where != section) {
            if (!section.isEmpty()) column->addSpacing(12);
            section = shortcut.where;
            auto* heading = new QLabel(section, list);
            kit::setTextStyle(*heading, kit::TextStyle::Section);
            column->addWidget(heading);
        }
        auto* keys = new QLabel(shortcut.keys, list);
        keys->setObjectName(u"shortcutKeys"_s);
        keys->setTextFormat(Qt::PlainText);
        keys->setWordWrap(true);
        keys->setContentsMargins(0, 6, 0, 0);
        kit::setTextStyle(*keys, kit::TextStyle::Term);
        auto* does = new QLabel(shortcut.does, list);
        does->setObjectName(u"shortcutAction"_s);
        does->setTextFormat(Qt::PlainText);
        does->setWordWrap(true);
        kit::setTextStyle(*does, kit::TextStyle::Small);
        column->addWidget(keys);
        column->addWidget(does);
    }
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"keyboardShortcutScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setMinimumHeight(120);
    contentLayout()->addWidget(scroll, 1);

    kit::Button* close = addAction(u"閉じる"_s, kit::ButtonVariant::Text);
    close->setObjectName(u"keyboardShortcutsClose"_s);
    setConfirmButton(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
