#pragma once

#include "domain/ReviewSettings.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class AppContainer;
class QComboBox;
class QSpinBox;
class ToggleSwitch;

// The settings screen's "復習" heading and card: desired retention, new words a day, the hour a review day starts,
// interval fuzz and which cards a word gives. Each change is stored at once; a new retention applies from the next
// rating on and reschedules nothing.
class ReviewSettingsSection final : public QWidget {
    Q_OBJECT

public:
    explicit ReviewSettingsSection(AppContainer& container, QWidget* parent = nullptr);

private:
    void refresh();
    QCoro::Task<> store(std::function<void(ReviewSettings&)> edit);

    AppContainer& m_container;
    QSpinBox* m_retention;
    QSpinBox* m_newPerDay;
    QComboBox* m_dayStart;
    ToggleSwitch* m_fuzz;
    QComboBox* m_cards;
};
