#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kit {

// Lines of `text` wrapped to `width`, at most `maxLines` of them; when the text goes on, the last one ends
// with an ellipsis.
QStringList wrappedLines(QString text, const QFont& font, qreal width, int maxLines);

// A one-line label whose text ends in an ellipsis where the room ends, instead of pushing its neighbours away.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A wrapped text cut to at most a number of lines, the last one ending with an ellipsis when the text goes on.
// The text itself stays whole for whoever reads it back.
class ClampedText final : public QWidget {
    Q_OBJECT

public:
    explicit ClampedText(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int m_maxLines;
    QString m_text;
};

}  // namespace kit
