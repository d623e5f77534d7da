#pragma once

#include <QAbstractButton>

// A Material switch with a 52 by 32 track: a rounded track, filled in primary with a large light thumb at the right
// when on, outlined with a small thumb at the left when off. It is checkable; give it an accessible name (its row's
// label).
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    // Room around the track for the state layer of the thumb.
    QSize sizeHint() const override { return {60, 40}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
