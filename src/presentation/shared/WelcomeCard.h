#pragma once

#include "presentation/kit/Card.h"

#include <QCoroTask>

#include <optional>

class KeyValueStore;
class UserDictionaryRepository;

// The first start's way in: while the word list is empty, three ways to get words into it. Closing it is
// remembered under "welcome_card_dismissed_v1"; once the list holds a word it hides itself.
class WelcomeCard final : public kit::Card {
    Q_OBJECT

public:
    WelcomeCard(KeyValueStore& preferences, UserDictionaryRepository& words, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WelcomeCard)

    // Looks at the word list again (only when it changed) and shows or hides the card.
    QCoro::Task<> refresh();

signals:
    void registerRequested();
    void importFileRequested();
    void syncRequested();
    // The card appeared or went away.
    void shownChanged();

private:
    QCoro::Task<> dismiss();
    void setShown(bool shown);

    KeyValueStore& m_preferences;
    UserDictionaryRepository& m_words;
    std::optional<bool> m_dismissed;
    std::optional<quint64> m_checkedRevision;
    bool m_empty = false;
};
