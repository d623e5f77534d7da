/*
 * Builds the whole help in the constructor: a scrolling column of labels made from the shortcut
 * table, with a close button added after it. Nothing is refreshed later, as the table does not
 * change.
 */
#include "presentation/shared/KeyboardShortcutsDialog.h"

#include "presentation/kit/AppTheme.h"
#include "presentation/shared/KeyboardShortcuts.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* parent) : kit::Dialog(u"キーボードショートカット"_s, parent) {
    setObjectName(u"keyboardShortcutsDialog"_s);
    setPreferredWidth(560);

    // Keys above what they do, so that long key names and texts both wrap in a narrow window.
    auto* list = new QWidget;
    list->setObjectName(u"keyboardShortcutList"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(2);
    // Empty at first, so the first row opens a heading without a gap above it.
    QString section;
    for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
        // Compares with the row before only; if a place's rows were not adjacent in the table, its
        // heading would appear again.
        if (shortcut.where != section) {
            if (!section.isEmpty()) column->addSpacing(12);
            section = shortcut.where;
            auto* heading = new QLabel(section, list);
            kit::setTextStyle(*heading, kit::TextStyle::Section);
            column->addWidget(heading);
        }
        auto* keys = new QLabel(shortcut.shown, list);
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
    // Takes the spare height, so the labels stay together at the top when the list is shorter than
    // the view.
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"keyboardShortcutScroll"_s);
    // The list follows the view's width, which makes the labels wrap; without this, long texts
    // could be cut off, as the horizontal scroll bar is turned off.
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
