#pragma once

#include <QString>
#include <QWidget>

// "このアプリについて": the version, where the word list, the settings and the sign-in client file live, and the
// licences of everything the app links, bundles or installs.
class AboutPage final : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        QString version;
        QString preferencesFile;
        QString oauthClientFile;
    };

    explicit AboutPage(const Facts& facts, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AboutPage)
};
