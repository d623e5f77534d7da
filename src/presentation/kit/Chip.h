#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace kit {

// A Material chip: 32 high, radius 8, outline-variant border, an optional leading icon (18 pixels unless
// setIconSize says otherwise). A tinted chip takes the container colours the screen passes and drops the border.
// A checkable chip is a filter chip: checked, it fills with secondary-container and leads with a check mark.
// Its accessible name is its text.
class Chip final : public QAbstractButton {
    Q_OBJECT

public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    // Empty removes the icon.
    void setIconName(QStringView name);
    QString iconName() const { return m_iconName; }

    void setTint(const QColor& background, const QColor& foreground);
    void clearTint();
    bool isTinted() const { return m_tint.has_value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Tint {
        QColor background;
        QColor foreground;
    };
    bool showsLeadingIcon() const;

    QString m_iconName;
    std::optional<Tint> m_tint;
    bool m_hovered = false;
};

}  // namespace kit
