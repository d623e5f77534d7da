#pragma once

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

namespace kit {

// The looks of a push button. A plain QPushButton takes one with setProperty("variant", ...), using the names
// "filled", "tonal", "outlined", "text", "danger", "dangerTonal", "dangerText", "fab"; without one it is outlined.
// DangerText is a text button in the error colour, for a way out that gives up work.
enum class ButtonVariant { Filled, Tonal, Outlined, Text, Danger, DangerTonal, DangerText, Fab };

// A Material push button: 40 high and fully rounded (the floating action button 56 with radius 16), with an
// optional 18-pixel icon in the variant's text colour. Its accessible name is its text.
class Button final : public QPushButton {
    Q_OBJECT

public:
    explicit Button(const QString& text, ButtonVariant variant = ButtonVariant::Filled, QStringView iconName = {},
                    QWidget* parent = nullptr);

    void setVariant(ButtonVariant variant);
    ButtonVariant variant() const { return m_variant; }

    // Empty removes the icon.
    void setIconName(QStringView name);
    QString iconName() const { return m_iconName; }

    // A busy button shows a spinner in place of its icon; it stays clickable unless the screen disables it.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // The text and icon colour of `variant`.
    static QColor foreground(ButtonVariant variant);

private:
    void refreshIcon();

    ButtonVariant m_variant;
    QString m_iconName;
    bool m_busy = false;
    QTimer m_frames;
    QElapsedTimer m_clock;
};

}  // namespace kit
