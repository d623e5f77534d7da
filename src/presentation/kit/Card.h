#pragma once

#include <QFrame>

class QVBoxLayout;

namespace kit {

// A flat card: FDFCF8 fill, radius 12 and a one-pixel outline-variant border at 60 % opacity, with 16 of
// padding around a vertical content layout. A plain QFrame takes the same look with setProperty("variant", "card").
class Card : public QFrame {
    Q_OBJECT

public:
    explicit Card(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_content; }
    // A tinted card (for example secondary-container at 40 %) keeps the radius and border.
    void setFillColor(const QColor& colour);

private:
    QVBoxLayout* m_content;
};

}  // namespace kit
