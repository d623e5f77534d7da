#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace kit {

// An indeterminate progress circle in the primary colour, `diameter` pixels wide (18 to 24 in buttons and rows,
// up to 48 for a page). It spins only while shown.
class CircularProgress final : public QWidget {
    Q_OBJECT

public:
    explicit CircularProgress(int diameter = 24, QWidget* parent = nullptr);

    void setColor(const QColor& colour);
    QColor color() const { return m_colour; }
    int diameter() const { return m_diameter; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_colour;
    QTimer m_frames;
    QElapsedTimer m_clock;
};

// Draws one frame of the spinning arc into `bounds`; `elapsedMs` decides the angle and the arc's length.
void paintSpinner(QPainter& painter, const QRectF& bounds, const QColor& colour, qint64 elapsedMs);

}  // namespace kit
