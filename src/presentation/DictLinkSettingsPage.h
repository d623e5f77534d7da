#pragma once

#include "domain/DictLinkSettings.h"

#include <QCoroTask>
#include <QWidget>

class AppContainer;
class DictLinkSettingsNotifier;
class QLabel;
class QScrollArea;

// Which link chips the search screen shows and in which order: one row per link, dragged by its handle to
// reorder and switched on or off. Every change is saved at once; there is nothing to confirm.
class DictLinkSettingsPage final : public QWidget {
    Q_OBJECT

public:
    explicit DictLinkSettingsPage(AppContainer& container, QWidget* parent = nullptr);
    ~DictLinkSettingsPage() override;
    Q_DISABLE_COPY_MOVE(DictLinkSettingsPage)

private:
    class DictLinkTile;
    class LinkList;

    void refreshHeader();
    QCoro::Task<> switchLink(QString key, bool enabled);
    QCoro::Task<> moveLink(qsizetype from, qsizetype dropAt);
    QCoro::Task<> save(DictLinkSettings settings);

    AppContainer& m_container;
    DictLinkSettingsNotifier& m_settings;
    QLabel* m_notEligibleChip;
    LinkList* m_list;
};
