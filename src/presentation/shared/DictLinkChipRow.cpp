/*
 * Keeps a sideways-scrolling row of chips in step with the search text, the link settings and the
 * state of the AI features. A change in any of these leads to rebuild(), which throws the chips
 * away, makes new ones and then sets the row's height and visibility. A click goes through act(),
 * which announces itself and then either emits a request signal or opens a web page without
 * waiting for it. One event filter on the scroll area, its viewport and the chips handles
 * resizing, the wheel and keyboard focus.
 */
#include "presentation/shared/DictLinkChipRow.h"

#include "app/AppContainer.h"
#include "application/DictLinkUrls.h"
#include "application/WebLink.h"
#include "infrastructure/local/DictLinkSettingsNotifier.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Chip.h"
#include "presentation/kit/PageLayout.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int chipIconSize = 14;
constexpr int spaceAfterChip = 8;
constexpr int fadeWidth = 32;

// Fades the chips out towards one edge of the strip, telling that more lie beyond it.
class EdgeFade final : public QWidget {
public:
    EdgeFade(Qt::Edge edge, QWidget* parent) : QWidget(parent), m_edge(edge) {
        setObjectName(edge == Qt::LeftEdge ? u"chipFadeLeft"_s : u"chipFadeRight"_s);
        // The fade lies on top of the chips, so clicks must pass through to the chip under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor ground = palette().color(QPalette::Window);
        QColor clear = ground;
        clear.setAlpha(0);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, m_edge == Qt::LeftEdge ? ground : clear);
        gradient.setColorAt(1, m_edge == Qt::LeftEdge ? clear : ground);
        painter.fillRect(rect(), gradient);
    }

private:
    Qt::Edge m_edge;
};

// Without waiting: a link the platform cannot open fails silently.
QCoro::Task<> openLink(UrlOpener& opener, QUrl url) {
    if (!isOpenableWebUrl(url)) {
        qWarning("DictLinkChipRow: not a web page, not opened");
        co_return;
    }
    // act() drops the returned task, so an exception has to end here as a warning; no caller would
    // receive it.
    try {
        if (!co_await opener.open(url)) qWarning("DictLinkChipRow: the link could not be opened");
    } catch (const std::exception& e) {
        qWarning("DictLinkChipRow: the link could not be opened: %s", e.what());
    }
}

}  // namespace

DictLinkChipRow::DictLinkChipRow(AppContainer& container, QWidget* parent) : QWidget(parent), m_container(container) {
    setObjectName(u"dictLinkChipRow"_s);
    // Lined up with the search box: centred, at most its width, inside the screen's side padding.
    auto* content = new QWidget(this);
    kit::centreInside(*this, content, QMargins(kit::screenSidePadding, 4, kit::screenSidePadding, 4));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_scroll = new QScrollArea(content);
    m_scroll->setObjectName(u"dictLinkChipScroll"_s);
    m_scroll->setAccessibleName(u"辞書リンク"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar: it would take the height of a row of chips; faded edges tell that the chips go on.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets m_chips widen to the viewport when there is room; when the chips need more, they keep
    // their minimum width and the hidden bar gets a range to scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->installEventFilter(this);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_chips = new QWidget(m_scroll);
    m_chips->setObjectName(u"dictLinkChips"_s);
    m_chips->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(m_chips);
    // Packed to the left however wide the row is.
    m_chipLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(0);
    m_scroll->setWidget(m_chips);
    m_scroll->viewport()->installEventFilter(this);
    // Children of the scroll area, not of m_chips, so they stay at the edges while the chips move
    // beneath them.
    m_fadeLeft = new EdgeFade(Qt::LeftEdge, m_scroll);
    m_fadeRight = new EdgeFade(Qt::RightEdge, m_scroll);
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &DictLinkChipRow::placeFades);
    // The range changes when chips come or go or the width changes, which can alter what lies
    // beyond an edge without any scrolling.
    connect(bar, &QScrollBar::rangeChanged, this, &DictLinkChipRow::placeFades);
    column->addWidget(m_scroll);

    m_resetLine = new QLabel(content);
    m_resetLine->setObjectName(u"aiResetLine"_s);
    kit::setTextStyle(*m_resetLine, kit::TextStyle::Small);
    column->addWidget(m_resetLine);

    connect(&m_container.dictLinkSettingsProvider.read(), &DictLinkSettingsNotifier::changed, this,
            &DictLinkChipRow::rebuild);
    connect(&m_container.brelkaAiUsageProvider, &StateCellSignals::changed, this, &DictLinkChipRow::rebuild);
    connect(&m_container.brelkaAiEnabledProvider, &StateCellSignals::changed, this, &DictLinkChipRow::rebuild);
    rebuild();
}

void DictLinkChipRow::setText(const QString& text) {
    // Visibility is compared too: the same text set again while the row is hidden still rebuilds,
    // and so does an empty text while it is shown.
    if (text == m_text && isVisible() == !text.isEmpty()) return;
    m_text = text;
    rebuild();
}

void DictLinkChipRow::setShowExternalLinks(bool show) {
    if (show == m_showExternalLinks) return;
    m_showExternalLinks = show;
    rebuild();
}

void DictLinkChipRow::rebuild() {
    // A new count or setting rebuilds the chips; the keyboard stays on the chip it was on.
    const QWidget* focused = QApplication::focusWidget();
    // Remembered by object name because the chip itself is about to be replaced; the name stays
    // empty when focus is elsewhere, so focus is not pulled into the row.
    const QString focusedChip = focused && focused->parentWidget() == m_chips ? focused->objectName() : QString();
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            // Out of the tree at once, but deleted later: the chip may be the one whose click led here.
            chip->hide();
            chip->setParent(nullptr);
            chip->deleteLater();
        }
        delete item;
    }

    const DictLinkSettings& settings = m_container.dictLinkSettingsProvider.read().state();
    // Without a value the AI chips count as available.
    const bool aiAvailable = m_container.brelkaAiEnabledProvider.value().value_or(true);
    const std::optional<BrelkaAiUsage>& usage = m_container.brelkaAiUsageProvider.value();
    // 3 left of 20 gives " (残3/20)" after an AI chip's label; unknown usage adds nothing.
    const QString allowance =
        usage ? u" (残%1/%2)"_s.arg(QString::number(usage->remaining), QString::number(usage->limit)) : QString();

    int added = 0;
    if (!m_text.isEmpty()) {
        for (const QString& key : settings.effectiveOrder()) {
            const std::optional<DictLink> link = dictLinkFromKey(key);
            if (!link || !settings.isEnabled(key)) continue;
            if (isAiDictLink(*link)) {
                if (!aiAvailable) continue;
                addChip(*link, dictLinkChipLabel(*link) + allowance);
            } else {
                if (!m_showExternalLinks) continue;
                addChip(*link, dictLinkChipLabel(*link));
            }
            ++added;
        }
    }

    const bool hasReset = usage && usage->resetDate;
    m_resetLine->setText(hasReset ? u"リセット: "_s + QString(*usage->resetDate).replace(u'-', u'/') : QString());
    m_resetLine->setVisible(hasReset);
    fitScrollHeight();
    setVisible(added > 0);
    // The new chip with the old name takes the focus; if that link has gone, nothing is found and
    // focus is left alone.
    if (!focusedChip.isEmpty())
        if (auto* chip = m_chips->findChild<QWidget*>(focusedChip, Qt::FindDirectChildrenOnly))
            chip->setFocus(Qt::OtherFocusReason);
}

void DictLinkChipRow::fitScrollHeight() {
    const int height = m_chips->sizeHint().height();
    // Stops the loop in which setting the height resizes the strip and the resize queues this
    // method again. The minimum is compared as well because a layout can give the right height
    // without it being fixed.
    if (height == m_scroll->height() && height == m_scroll->minimumHeight()) return;
    m_scroll->setFixedHeight(height);
    // A nested fixed height alone does not reach the screen's layout.
    m_scroll->parentWidget()->updateGeometry();
    updateGeometry();
}

void DictLinkChipRow::placeFades() {
    const QScrollBar* bar = m_scroll->horizontalScrollBar();
    const QRect view = m_scroll->viewport()->geometry();
    m_fadeLeft->setGeometry(view.left(), view.top(), fadeWidth, view.height());
    // QRect::right() is the last column inside, hence the + 1: a view from 0 with width 300 has
    // right() 299, so the fade starts at 268 and ends flush with the edge.
    m_fadeRight->setGeometry(view.right() + 1 - fadeWidth, view.top(), fadeWidth, view.height());
    // When all chips fit, minimum and maximum are equal and both fades stay hidden.
    m_fadeLeft->setVisible(bar->value() > bar->minimum());
    m_fadeRight->setVisible(bar->value() < bar->maximum());
    m_fadeLeft->raise();
    m_fadeRight->raise();
}

bool DictLinkChipRow::eventFilter(QObject* watched, QEvent* event) {
    // After the layout pass that resized the strip, not inside it.
    if (watched == m_scroll && event->type() == QEvent::Resize) {
        QMetaObject::invokeMethod(this, &DictLinkChipRow::fitScrollHeight, Qt::QueuedConnection);
        placeFades();
    }
    // However the keyboard came to a chip, it is brought into sight.
    if (event->type() == QEvent::FocusIn && watched->parent() == m_chips)
        m_scroll->ensureWidgetVisible(static_cast<QWidget*>(watched), fadeWidth, 0);
    // The strip scrolls only sideways, so an upright wheel moves it sideways too.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Pixel deltas are used as they are; otherwise the angle is halved, so a usual notch of
        // 120 moves 60 pixels. A sideways component wins over an upright one.
        const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - delta);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DictLinkChipRow::addChip(DictLink link, const QString& label) {
    const kit::AppTheme& theme = kit::theme();
    auto* chip = new kit::Chip(label, m_chips);
    // rebuild() finds the focused chip again by this name, so it must depend on the link alone and
    // not on the label, whose count changes.
    chip->setObjectName(u"linkChip_"_s + dictLinkKey(link));
    chip->setAccessibleName(label);
    chip->setIconSize(QSize(chipIconSize, chipIconSize));
    if (link == DictLink::aiAssist) {
        chip->setIconName(u"auto_awesome");
        chip->setTint(theme.primaryContainer, theme.onPrimaryContainer);
    } else if (link == DictLink::super) {
        chip->setIconName(u"rocket_launch");
        chip->setTint(theme.secondaryContainer, theme.onSecondaryContainer);
    } else {
        chip->setIconName(u"open_in_new");
    }
    chip->installEventFilter(this);
    connect(chip, &QAbstractButton::clicked, this, [this, link] { act(link); });
    m_chipLayout->addWidget(chip);
    m_chipLayout->addSpacing(spaceAfterChip);
    // A hidden widget counts as empty in a layout, so without this the size hint read by
    // fitScrollHeight() would leave the chip out.
    chip->show();
}

void DictLinkChipRow::act(DictLink link) {
    // Copied first because a slot on aboutToAct() may call setText() and change m_text before the
    // link is built.
    const QString text = m_text;
    emit aboutToAct();
    if (link == DictLink::aiAssist) {
        emit aiRequested();
    } else if (link == DictLink::super) {
        emit superRequested();
    } else if (const std::optional<QUrl> url = dictLinkUrl(link, text, m_container.settings().dictLinkHosts)) {
        // The task is left to run on its own. When dictLinkUrl() gives no URL, the click does
        // nothing beyond aboutToAct().
        openLink(*m_container.platform().urlOpener, *url);
    }
}
