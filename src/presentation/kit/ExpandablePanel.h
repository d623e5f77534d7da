#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace kit {

// A header (optional leading icon, title, optional summary line, chevron) over a body that opens and closes in
// 200 ms when the header is clicked. Starts collapsed. The header is a button named "expandablePanelHeader"
// whose accessible name is the title.
class ExpandablePanel final : public QWidget {
    Q_OBJECT

public:
    explicit ExpandablePanel(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // The muted second line of the header; empty hides it.
    void setSummary(const QString& summary);
    QString summary() const;
    // Empty removes the icon.
    void setIconName(QStringView name);

    // Replaces the body; the panel takes ownership and deletes the previous one.
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }

    bool isExpanded() const { return m_expanded; }
    // Opens or closes the body with the animation; emits expandedChanged when the state changes.
    void setExpanded(bool expanded);

    QAbstractButton* header() const { return m_header; }

signals:
    void expandedChanged(bool expanded);

private:
    void animateTo(bool expanded);

    QAbstractButton* m_header;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_summary;
    QLabel* m_chevron;
    QString m_iconName;
    QWidget* m_holder;
    QPointer<QWidget> m_body;
    QVariantAnimation* m_animation;
    bool m_expanded = false;
};

}  // namespace kit
