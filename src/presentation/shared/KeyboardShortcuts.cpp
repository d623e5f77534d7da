/*
 * Holds the app's key table and answers lookups in it. The table is built on first use and shared
 * by reference from then on; keyboardShortcut() finds a row by its action, and matchesShortcut()
 * compares a key event with that row's sequences. Rows of the same place stand together, because
 * the help dialog starts a new heading whenever the place changes.
 */
#include "presentation/shared/KeyboardShortcuts.h"

#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<KeyboardShortcut> buildTable() {
    const QString search = u"検索画面"_s;
    const QString library = u"マイ単語一覧"_s;
    const QString flashcards = u"カード学習"_s;
    const QString review = u"今日の復習"_s;
    const QString screens = u"各画面"_s;
    const QString dialogs = u"ダイアログ"_s;
    const QString links = u"辞書リンク設定"_s;
    const QString everywhere = u"どこでも"_s;
    // Gives each combination a sequence of its own, so {1, keypad 1} means two alternatives and
    // not two strokes in a row.
    const auto keys = [](std::initializer_list<QKeyCombination> combinations) {
        QList<QKeySequence> sequences;
        for (QKeyCombination combination : combinations) sequences.append(QKeySequence(combination));
        return sequences;
    };
    // The shown text and the bound keys are separate values, so a changed binding needs both
    // edited. Digit rows list the keypad form too, since the two differ as sequences for code that
    // binds `keys` directly.
    return {
        {KeyAction::focusSearchField,
         search,
         u"Ctrl+F, /"_s,
         u"検索欄に移動して文字を選択"_s,
         {QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_Slash)}},
        {KeyAction::moveThroughResults, search, u"↓（検索欄で）, ↑ / ↓"_s, u"検索結果を選ぶ"_s, {}},
        {KeyAction::openResult, search, u"Enter"_s, u"選んだ結果を開く（未選択なら先頭）"_s, {}},
        {KeyAction::clearSearchField, search, u"Esc"_s, u"検索欄を空にする（もう一度で検索欄から離れる）"_s, {}},
        {KeyAction::registerWord, search, u"Ctrl+N"_s, u"単語登録"_s, keys({Qt::ControlModifier | Qt::Key_N})},
        {KeyAction::focusLibraryFilter,
         library,
         u"Ctrl+F"_s,
         u"絞り込み欄に移動"_s,
         {QKeySequence(QKeySequence::Find)}},
        {KeyAction::moveThroughLibrary, library, u"↑ / ↓ / Enter"_s, u"検索画面と同じく一覧を選んで開く"_s, {}},
        {KeyAction::flipCard, flashcards, u"Space"_s, u"カードをめくる"_s, keys({Qt::Key_Space})},
        {KeyAction::previousCard, flashcards, u"←"_s, u"前のカード"_s, keys({Qt::Key_Left})},
        {KeyAction::nextCard, flashcards, u"→"_s, u"次のカード"_s, keys({Qt::Key_Right})},
        {KeyAction::markNotRemembered, flashcards, u"1"_s, u"覚えていない"_s,
         keys({Qt::Key_1, Qt::KeypadModifier | Qt::Key_1})},
        {KeyAction::markRemembered, flashcards, u"2"_s, u"覚えた"_s, keys({Qt::Key_2, Qt::KeypadModifier | Qt::Key_2})},
        {KeyAction::speakCard, flashcards, u"P"_s, u"表示している面を読み上げる"_s, keys({Qt::Key_P})},
        {KeyAction::showReviewAnswer, review, u"Space"_s, u"答えを表示"_s, keys({Qt::Key_Space})},
        {KeyAction::rateAgain, review, u"1"_s, u"もう一度"_s, keys({Qt::Key_1, Qt::KeypadModifier | Qt::Key_1})},
        {KeyAction::rateHard, review, u"2"_s, u"難しい"_s, keys({Qt::Key_2, Qt::KeypadModifier | Qt::Key_2})},
        {KeyAction::rateGood, review, u"3"_s, u"正解"_s, keys({Qt::Key_3, Qt::KeypadModifier | Qt::Key_3})},
        {KeyAction::rateEasy, review, u"4"_s, u"簡単"_s, keys({Qt::Key_4, Qt::KeypadModifier | Qt::Key_4})},
        {KeyAction::undoRating, review, u"Ctrl+Z"_s, u"最後の評価を取り消す"_s,
         keys({Qt::ControlModifier | Qt::Key_Z})},
        {KeyAction::goBack, screens, u"Esc, Alt+←, マウスの戻るボタン"_s,
         u"前の画面に戻る（開いているメニューやダイアログが先に閉じる）"_s,
         keys({Qt::Key_Escape, Qt::AltModifier | Qt::Key_Left, Qt::Key_Back})},
        {KeyAction::confirmDialog, dialogs, u"Enter"_s, u"確定ボタン（押せるとき）"_s, {}},
        {KeyAction::cancelDialog, dialogs, u"Esc"_s, u"キャンセル"_s, {}},
        {KeyAction::moveLinkRow, links, u"Alt+↑ / Alt+↓"_s, u"選んでいる行を上下に移動"_s,
         // Ctrl moves rows too, as it did before Alt was listed.
         keys({Qt::AltModifier | Qt::Key_Up, Qt::AltModifier | Qt::Key_Down, Qt::ControlModifier | Qt::Key_Up,
               Qt::ControlModifier | Qt::Key_Down})},
        {KeyAction::showKeyboardShortcuts, everywhere, u"F1, Ctrl+/"_s, u"この一覧を開く"_s,
         keys({Qt::Key_F1, Qt::ControlModifier | Qt::Key_Slash})},
    };
}

}  // namespace

// The static is initialised once, on the first call, and never changed, so references to its rows
// stay valid while the program runs.
const QList<KeyboardShortcut>& keyboardShortcuts() {
    static const QList<KeyboardShortcut> table = buildTable();
    return table;
}

const KeyboardShortcut& keyboardShortcut(KeyAction action) {
    const QList<KeyboardShortcut>& table = keyboardShortcuts();
    const auto row = std::find_if(table.cbegin(), table.cend(),
                                  [action](const KeyboardShortcut& shortcut) { return shortcut.action == action; });
    // A new KeyAction needs its row before anything looks it up: release builds drop this check,
    // and the next line relies on the row being there.
    Q_ASSERT(row != table.cend());
    return *row;
}

bool matchesShortcut(KeyAction action, const QKeyEvent& event) {
    // Keypad 1 arrives as the keypad modifier plus 1 and becomes plain 1 here. The other modifiers
    // stay, so Ctrl+P does not match the plain P of speakCard.
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    // The untouched combination is tried as well, for sequences that themselves carry the keypad
    // modifier.
    const QKeySequence exact(event.keyCombination());
    const QList<QKeySequence>& keys = keyboardShortcut(action).keys;
    // A row without keys matches no event, so asking about openResult, for instance, gives false.
    return keys.contains(pressed) || keys.contains(exact);
}
