#pragma once

#include <QColor>
#include <QToolButton>

namespace kit {

// A 40 by 40 round icon button with a 24-pixel Material icon. Its label is both the tooltip and the accessible
// name; its object name starts as the icon name, for the screen to replace.
class IconButton final : public QToolButton {
    Q_OBJECT

public:
    IconButton(QStringView iconName, const QString& label, QWidget* parent = nullptr);

    void setIconName(QStringView name);
    QString iconName() const { return m_iconName; }
    // Sets the tooltip and the accessible name together.
    void setLabel(const QString& label);
    QString label() const { return toolTip(); }
    // The default is the muted on-surface-variant colour.
    void setIconColor(const QColor& colour);
    QColor iconColor() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();

    QString m_iconName;
    QColor m_colour;
};

}  // namespace kit
