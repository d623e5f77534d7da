/*
 * Builds the form that edits the review settings and keeps it in step with the notifier that holds
 * them. An edit goes from a widget's signal to store, which hands the notifier a small function
 * changing one field; the notifier's changed signal and the end of store both lead back to
 * refresh. The widgets are only a view: refresh overwrites them from the notifier's state, with
 * their signals blocked so that showing a value does not store it again.
 */
#include "presentation/shared/ReviewSettingsSection.h"

#include "app/AppContainer.h"
#include "domain/AppException.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/shared/ToggleSwitch.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

ReviewSettingsSection::ReviewSettingsSection(AppContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container) {
    setObjectName(u"reviewSettingsSection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* title = new QLabel(u"復習"_s, this);
    kit::setTextStyle(*title, kit::TextStyle::Section);
    title->setContentsMargins(4, 8, 0, 0);
    outer->addWidget(title);
    auto* card = new kit::Card(this);
    card->setObjectName(u"reviewSettingsCard"_s);
    outer->addWidget(card);
    auto* body = new QWidget(card);
    card->contentLayout()->addWidget(body);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Captures by reference, row included, so it can run only while the constructor does. The
    // caption also serves as the accessible name, and the buddy link ties the label to its field.
    const auto addRow = [&](const QString& caption, QWidget* field, const QString& name) {
        auto* label = new QLabel(caption, body);
        label->setWordWrap(true);
        field->setObjectName(name);
        field->setAccessibleName(caption);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, Qt::AlignLeft);
        ++row;
    };

    m_retention = new QSpinBox(body);
    // The setting is a fraction and the spin box counts whole percent. Rounding matters because
    // 0.29 * 100 comes out just under 29 in binary and a plain cast would give 28.
    m_retention->setRange(int(std::lround(ReviewSettings::minRetention * 100)),
                          int(std::lround(ReviewSettings::maxRetention * 100)));
    m_retention->setSuffix(u" %"_s);
    m_retention->setKeyboardTracking(false);
    addRow(u"目標の正答率"_s, m_retention, u"desiredRetentionSpin"_s);
    connect(m_retention, &QSpinBox::valueChanged, this,
            [this](int percent) { store([percent](ReviewSettings& s) { s.desiredRetention = percent / 100.0; }); });

    m_newPerDay = new QSpinBox(body);
    m_newPerDay->setRange(0, ReviewSettings::maxNewPerDay);
    m_newPerDay->setSuffix(u" 語"_s);
    // Without this, typing 15 could store 1 on the way; now valueChanged waits until the entry is
    // finished with Enter or by leaving the field.
    m_newPerDay->setKeyboardTracking(false);
    addRow(u"1日の新しい単語"_s, m_newPerDay, u"newPerDaySpin"_s);
    connect(m_newPerDay, &QSpinBox::valueChanged, this,
            [this](int value) { store([value](ReviewSettings& s) { s.newPerDay = value; }); });

    m_dayStart = new QComboBox(body);
    // The hour is kept as item data too, which is what the handler below reads and what refresh
    // searches for.
    for (int hour = 0; hour < 24; ++hour) m_dayStart->addItem(u"%1:00"_s.arg(hour), hour);
    addRow(u"1日の始まり"_s, m_dayStart, u"dayStartHourSelect"_s);
    // QComboBox::activated fires only for a choice by the user, not when refresh sets the index.
    connect(m_dayStart, &QComboBox::activated, this, [this](int index) {
        const int hour = m_dayStart->itemData(index).toInt();
        store([hour](ReviewSettings& s) { s.dayStartHour = hour; });
    });

    m_fuzz = new ToggleSwitch(body);
    addRow(u"間隔にばらつきを持たせる"_s, m_fuzz, u"fuzzSwitch"_s);
    connect(m_fuzz, &QAbstractButton::toggled, this,
            [this](bool on) { store([on](ReviewSettings& s) { s.fuzz = on; }); });

    m_cards = new QComboBox(body);
    m_cards->addItem(u"日本語 → 中国語"_s, int(ReviewCards::sourceFirst));
    m_cards->addItem(u"中国語 → 日本語"_s, int(ReviewCards::targetFirst));
    m_cards->addItem(u"両方（別々のカード）"_s, int(ReviewCards::both));
    addRow(u"出題の向き"_s, m_cards, u"reviewCardsSelect"_s);
    connect(m_cards, &QComboBox::activated, this, [this](int index) {
        const auto cards = ReviewCards(m_cards->itemData(index).toInt());
        store([cards](ReviewSettings& s) { s.cards = cards; });
    });

    auto* note = new QLabel(u"目標の正答率の変更は次の評価から使われます。"_s, body);
    note->setWordWrap(true);
    kit::setTextStyle(*note, kit::TextStyle::Small);
    grid->addWidget(note, row, 0, 1, 2);

    connect(&m_container.reviewSettingsProvider.read(), &ReviewSettingsNotifier::changed, this,
            &ReviewSettingsSection::refresh);
    // Comes last because refresh touches all five fields, which have no value until they are
    // created above.
    refresh();
}

void ReviewSettingsSection::refresh() {
    const ReviewSettings& s = m_container.reviewSettingsProvider.read().state();
    // The spin boxes and the switch emit on programmatic changes as well. Unblocked, each value
    // set here would call store, which ends in another refresh.
    const QSignalBlocker a(m_retention), b(m_newPerDay), c(m_dayStart), d(m_fuzz), e(m_cards);
    m_retention->setValue(int(std::lround(s.desiredRetention * 100)));
    m_newPerDay->setValue(s.newPerDay);
    // A value with no matching item gives index -1, which leaves the box without a selection.
    m_dayStart->setCurrentIndex(m_dayStart->findData(s.dayStartHour));
    m_fuzz->setChecked(s.fuzz);
    m_cards->setCurrentIndex(m_cards->findData(int(s.cards)));
}

// The signal handlers drop the returned task, so nobody awaits it and errors have to be reported
// here. The edit is taken by value and so lives as long as the coroutine does. The section may be
// destroyed during the wait, which is why self is checked before each use of the widget
// afterwards.
QCoro::Task<> ReviewSettingsSection::store(std::function<void(ReviewSettings&)> edit) {
    QPointer self(this);
    try {
        co_await m_container.reviewSettingsProvider.read().change(std::move(edit));
    } catch (const AppException& e) {
        if (self) kit::showSnackbar(this, u"復習の設定を保存できませんでした: "_s + e.message());
    } catch (const std::exception& e) {
        if (self) kit::showSnackbar(this, u"復習の設定を保存できませんでした: "_s + QString::fromUtf8(e.what()));
    }
    // Runs after success and failure alike, so the fields show what the notifier holds and not
    // what was attempted.
    if (self) refresh();
}
