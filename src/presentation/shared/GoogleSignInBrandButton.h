#pragma once

#include <QPushButton>

class QLabel;

namespace kit {
class CircularProgress;
}

// Google's sign-in button as its branding asks: the G mark and the label on white with a grey border, or a
// spinner while loading, when presses are ignored.
class GoogleSignInBrandButton final : public QPushButton {
    Q_OBJECT

public:
    explicit GoogleSignInBrandButton(const QString& label, QWidget* parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Colours {
        QColor fill, text, border;
    };
    Colours colours() const;
    void refresh();

    QString m_label;
    bool m_loading = false;
    QWidget* m_content;
    QLabel* m_mark;
    QLabel* m_text;
    kit::CircularProgress* m_progress;
};
