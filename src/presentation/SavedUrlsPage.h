#pragma once

#include "domain/SavedSyncUrl.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class AppContainer;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SavedUrlsNotifier;

namespace kit {
class Button;
class TopBar;
}  // namespace kit

// "保存済みスプレッドシート": the saved spreadsheet URLs in list order with their last import and export times;
// adds, edits and deletes them through the saved URLs notifier, so the list follows every change made anywhere.
class SavedUrlsPage final : public QWidget {
    Q_OBJECT

public:
    // `docsHost` is the Google Docs host name that a spreadsheet URL's host must contain.
    SavedUrlsPage(AppContainer& container, QString docsHost, QWidget* parent = nullptr);
    ~SavedUrlsPage() override;
    Q_DISABLE_COPY_MOVE(SavedUrlsPage)

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* buildRow(const SavedSyncUrl& record);
    QWidget* dateChip(const std::optional<LocalDateTime>& time, QStringView icon, const QString& label);
    QCoro::Task<> showEditDialog(std::optional<SavedSyncUrl> entry);
    QCoro::Task<> confirmDelete(SavedSyncUrl record);
    void placeAddButton();
    // "2025/03/07 09:05" as stored, or "—" for a missing time.
    static QString fmt(const std::optional<LocalDateTime>& time);

    AppContainer& m_container;
    SavedUrlsNotifier& m_urls;
    QString m_docsHost;

    kit::TopBar* m_topBar;
    QStackedWidget* m_body;
    QWidget* m_empty;
    QScrollArea* m_list;
    QVBoxLayout* m_rows;
    kit::Button* m_add;
};
