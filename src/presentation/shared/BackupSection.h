#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class AppContainer;

// The settings screen's backup rows: "バックアップを保存" writes every stored value to one file, "バックアップから復元"
// shows what a file holds and, once confirmed, puts it in place of the stored values.
class BackupSection final : public QWidget {
    Q_OBJECT

public:
    // Where to save and what to open; an empty path cancels. Tests replace the file dialogs.
    struct FileChoosers {
        std::function<QString(QWidget* parent)> saveTo;
        std::function<QString(QWidget* parent)> openFrom;
    };
    static FileChoosers fileDialogs();

    BackupSection(AppContainer& container, FileChoosers choosers, QWidget* parent = nullptr);

private:
    QCoro::Task<> save();
    QCoro::Task<> restore();
    void setBusy(bool busy);

    AppContainer& m_container;
    FileChoosers m_choosers;
    bool m_busy = false;
};
