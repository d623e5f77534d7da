#pragma once

#include <QCoroTask>
#include <QWidget>

class AppContainer;
namespace kit {
class LinearProgress;
}

// The settings screen's backup rows: "バックアップを保存" writes every stored value to one file, "バックアップから復元"
// shows what a file holds and, once confirmed, puts it in place of the stored values.
class BackupSection final : public QWidget {
    Q_OBJECT

public:
    // Where to save and what to open are asked through the platform's file chooser.
    explicit BackupSection(AppContainer& container, QWidget* parent = nullptr);

private:
    QCoro::Task<> save();
    QCoro::Task<> restore();
    void setBusy(bool busy);

    AppContainer& m_container;
    kit::LinearProgress* m_progress = nullptr;
    bool m_busy = false;
};
