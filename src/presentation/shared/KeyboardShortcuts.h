#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QKeyEvent;

// Everything a key does in the app, one value per row of the table below.
enum class KeyAction {
    focusSearchField,
    moveThroughResults,
    openResult,
    clearSearchField,
    registerWord,
    focusLibraryFilter,
    moveThroughLibrary,
    flipCard,
    previousCard,
    nextCard,
    markNotRemembered,
    markRemembered,
    speakCard,
    showReviewAnswer,
    rateAgain,
    rateHard,
    rateGood,
    rateEasy,
    undoRating,
    goBack,
    confirmDialog,
    cancelDialog,
    moveLinkRow,
    showKeyboardShortcuts,
};

// One row of the app's keys: what it does, where it works, the keys as the help shows them, what the help says,
// and the key sequences the screen binds. `keys` is empty where a list or field reads the key itself.
struct KeyboardShortcut {
    KeyAction action;
    QString where;
    QString shown;
    QString does;
    QList<QKeySequence> keys;
};

// Every key of the app, in the order the help lists them. Screens bind their keys from here, so the help and the
// screens cannot drift apart; a new key is one more row.
const QList<KeyboardShortcut>& keyboardShortcuts();

// The row of `action`.
const KeyboardShortcut& keyboardShortcut(KeyAction action);

// Whether `event` is one of the keys bound to `action` (a keypad key counts as its main-block twin).
bool matchesShortcut(KeyAction action, const QKeyEvent& event);
