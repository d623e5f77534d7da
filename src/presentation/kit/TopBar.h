#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace kit {

class IconButton;

// The 64-pixel bar at the top of a screen: an optional back button, the title on the left and the actions on
// the right, 8 apart. Surface background, no shadow.
class TopBar final : public QWidget {
    Q_OBJECT

public:
    explicit TopBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

    // Adds the leading back arrow (object name "topBarBack") once and returns it; hide it to take it away.
    IconButton* addBackButton(const QString& label);
    IconButton* backButton() const { return m_back; }

    // Appends an icon button at the right end.
    IconButton* addAction(QStringView iconName, const QString& label);
    // Appends any widget at the right end, such as an account menu button; the bar takes ownership.
    void addWidget(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMargins();

    QHBoxLayout* m_layout;
    QLabel* m_title;
    IconButton* m_back = nullptr;
};

}  // namespace kit
