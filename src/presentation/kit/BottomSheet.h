#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace kit {

// Heights of a bottom sheet as fractions of its window's height.
struct SheetHeights {
    double minimum = 0.3;
    double maximum = 0.85;
    double initial = 0.5;
};

// A modal sheet that slides up from the bottom of a window over a 32 % black scrim: drag handle on top,
// surface-container-low fill, top corners of radius 28, at most 640 wide. Dragging the handle changes its height
// within `heights`; a click on the scrim or Escape closes it. Once closed it deletes itself and its content.
// Object names: "bottomSheet" (the scrim), "bottomSheetPanel", "bottomSheetHandle".
class BottomSheet final : public QWidget {
    Q_OBJECT

public:
    // Nothing shows until open(). The sheet takes ownership of `content`.
    BottomSheet(QWidget* context, QWidget* content, SheetHeights heights = {});

    // The sheet that holds `widget`, or null; lets content close its own sheet.
    static BottomSheet* containing(const QWidget* widget);

    void open();
    // Slides the sheet away; emits closed() once, at the start of the slide.
    void dismiss();
    bool isClosing() const { return m_closing; }

    // The panel's height as a fraction of the window's, clamped to the sheet's heights.
    double heightFraction() const { return m_fraction; }
    void setHeightFraction(double fraction);
    SheetHeights heights() const { return m_heights; }

    QWidget* content() const { return m_content; }
    QWidget* panel() const { return m_panel; }

    // Completes when the sheet has closed (at once when it already has).
    QCoro::Task<> untilClosed();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placePanel();
    void dragBy(int startHeight, int pixelsUp);

    SheetHeights m_heights;
    double m_fraction;
    double m_progress = 0;  // 0: below the window, 1: fully up
    bool m_closing = false;
    QWidget* m_panel;
    QPointer<QWidget> m_content;
    QVariantAnimation* m_slide;
};

}  // namespace kit
