#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace kit {

// An indeterminate linear progress bar in primary over its primary-container track, `thickness` pixels high
// (4 by default, 3 on the library screen), as wide as its layout makes it. It moves only while shown.
class LinearProgress final : public QWidget {
    Q_OBJECT

public:
    explicit LinearProgress(int thickness = 4, QWidget* parent = nullptr);

    void setThickness(int thickness);
    int thickness() const { return m_thickness; }

    QSize sizeHint() const override { return {160, m_thickness}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_thickness;
    QTimer m_frames;
    QElapsedTimer m_clock;
};

}  // namespace kit
