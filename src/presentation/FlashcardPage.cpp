/*
 * Runs a flashcard study session: it loads the words, lets the user choose settings, deals a deck
 * and stores ratings and favourites. FlashcardPage holds the state (loading, error, started, deck,
 * settings), and refresh picks one of five stacked views from it. FlashcardPager paints the cards
 * and reports taps and swipes through callbacks; the page moves the deck first and then tells the
 * pager to follow. The page's current deck index and the pager's index must therefore agree, which
 * animateToIndex and rebuildDeck see to. Loads and writes are coroutines, so each checks that the
 * page still exists after waiting.
 */
#include "presentation/FlashcardPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "application/FlashcardFace.h"
#include "application/ListFlashcardsUseCase.h"
#include "application/SpokenReading.h"
#include "application/SpokenText.h"
#include "application/WordReadingsService.h"
#include "domain/AppException.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/Card.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/SegmentedButton.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TextLines.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/AccountMenuButton.h"
#include "presentation/shared/KeyboardShortcuts.h"
#include "presentation/shared/SpeakerButton.h"
#include "presentation/shared/ToggleSwitch.h"

#include <QApplication>
#include <QComboBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

using kit::setTextColour;
using kit::theme;

constexpr int columnWidth = 760;
constexpr int sidePadding = 16;
// The time for a whole turn from front to back. animateFlip scales it by the distance left, so a
// partial turn takes less.
constexpr int flipMs = 300;
constexpr int pageMoveMs = 220;
// Eye distance of the flip's perspective: a point 1000 pixels deep is drawn at half its size.
constexpr double perspectivePerPixel = 0.001;

QLabel* textLabel(const QString& text, kit::TextStyle style, const QString& objectName = {}) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    // Plain text keeps a text holding angle brackets, such as an error message, from being read as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    kit::setTextStyle(*label, style);
    return label;
}

// A column centred in the page, as wide as the window allows up to the column width.
QWidget* centredColumn(QVBoxLayout*& column, const QString& objectName) {
    // The page is made without a parent, so the caller must put it into a stack or scroll area
    // that takes ownership. The layout is handed back through the reference for the caller to
    // fill.
    auto* page = new QWidget;
    page->setObjectName(objectName);
    column = kit::centredColumn(*page, QMargins(sidePadding, 16, sidePadding, 16), columnWidth);
    column->setSpacing(12);
    return page;
}

// Sizes are in pixels because drawCard lays the text out in pixels, against fixed gaps and margins
// of the card.
QFont pixelFont(int pixels, bool bold = false) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString deletedText() {
    return u"この単語は削除されました"_s;
}

// The callers treat the two bad outcomes differently: `failed` leaves the card usable for another
// try, while `deleted` puts its id in m_deletedIds and disables its buttons.
enum class CardWrite { stored, failed, deleted };

// Stores `changed` in place of `original`, unless the word has been deleted meanwhile. The store keeps in memory
// a change it could not write and would write it with the next one, so on failure the old word is put back: the
// screen says the change was not saved.
QCoro::Task<CardWrite> storeChange(SharedPrefsUserDictionaryRepository& store, DictionaryEntry original,
                                   DictionaryEntry changed) {
    // A coroutine cannot co_await inside a catch handler. The handler therefore only logs, and
    // this flag carries the outcome to the restoring write below it.
    bool stored = false;
    try {
        if (!co_await store.updateIfPresent(changed)) co_return CardWrite::deleted;
        stored = true;
    } catch (const std::exception& e) {
        qWarning("[FlashcardPage] a card change was not stored: %s", e.what());
    }
    if (stored) co_return CardWrite::stored;
    try {
        // The result of this second call is not looked at: the caller is told `failed` whether or
        // not the old word could be put back.
        co_await store.updateIfPresent(original);
    } catch (const std::exception&) {
        // The old word is back in memory, which is what the stored list still holds.
    }
    co_return CardWrite::failed;
}

}  // namespace

// Maps the flat card to its look part way through a turn, where progress 0 is the front and 1 the
// back. Progress 0 and 1 both give the plain, unturned card, because a finished back has to be
// readable as it stands.
QTransform flashcardFlipTransform(double progress, const QRectF& card) {
    // From half way on, an extra half turn is added so that the back is not drawn mirrored.
    // Progress 0.25 gives 45 degrees, 0.5 jumps from 90 to 270 degrees, where the card is edge-on
    // and the jump cannot be seen, 0.75 gives 315 and 1 gives 360.
    const double angle = std::numbers::pi * progress + (progress >= 0.5 ? std::numbers::pi : 0.0);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Turning (x, y, 0) about the vertical axis gives (x cos, y, -x sin); the depth then divides both.
    const QTransform turn(c, 0, -perspectivePerPixel * s, 0, 1, 0, 0, 0, 1);
    // The turn is about x = 0, so the card's centre is moved there first and back afterwards.
    // Without this the card would swing round the left edge of the widget.
    const QPointF centre = card.center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * turn *
           QTransform::fromTranslate(centre.x(), centre.y());
}

// The card pager: one page per deck card, moved by the buttons with an ease-out slide or by dragging, each card
// flipping on its own. Cards are painted rather than built from widgets, so that a deck of thousands of words
// costs nothing until a card is shown.
class FlashcardPager final : public QWidget {
public:
    explicit FlashcardPager(QWidget* parent = nullptr) : QWidget(parent), m_slide(new QVariantAnimation(this)) {
        setObjectName(u"cardPager"_s);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_slide->setDuration(pageMoveMs);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        // m_position is what paintEvent draws from. During a slide it runs behind m_index, which
        // already names the card being moved to.
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_position = value.toDouble();
            update();
        });
    }

    // Both callbacks may be left empty. A swipe handler is expected to call animateTo for the
    // index it gets, since the pager does not move to the new card by itself.
    std::function<void()> onTap;
    std::function<void(qsizetype)> onSwipe;

    // Replaces the contents but leaves the index, the position and the flips alone, so a changed
    // word can be swapped in under the user's eyes. When the order or the number of cards changes,
    // the caller must follow with jumpTo or animateTo; until then an index past the end is treated
    // as no card.
    void setCards(DictionaryEntryList cards, bool sourceOnFront, bool memoOnBack, bool readingOnFront = false) {
        m_cards = std::move(cards);
        m_sourceOnFront = sourceOnFront;
        m_memoOnBack = memoOnBack;
        m_readingOnFront = readingOnFront;
        refreshDescription();
        update();
    }
    // The readings of the current card's word; none while they are not known.
    const WordReadings* currentReadings() const {
        // The pointer returned below leads into m_readings, so it must not be kept across a call
        // of setReadings.
        if (m_index < 0 || m_index >= m_cards.size()) return nullptr;
        const auto found = m_readings.constFind(m_cards.at(m_index).id());
        return found == m_readings.cend() ? nullptr : &*found;
    }
    // The readings of the cards' words, by id, as they become known.
    void setReadings(QHash<QString, WordReadings> readings) {
        m_readings = std::move(readings);
        refreshDescription();
        update();
    }

    // Shows the card at `index` at once, every card on its front.
    void jumpTo(qsizetype index) {
        // A slide still running would overwrite m_position at its next step, and a running flip
        // would put its entry back into m_flips. Both are stopped before the state is reset.
        m_slide->stop();
        for (const QPointer<QVariantAnimation>& flip : std::as_const(m_flipAnimations)) {
            if (flip) flip->stop();
        }
        m_flipAnimations.clear();
        // Flips are kept by deck position, not by word. After a new deal the same position can
        // hold another word, which must not come up already turned.
        m_flips.clear();
        m_index = index;
        m_position = double(index);
        refreshDescription();
        update();
    }

    // Slides from wherever the pages are now, so a second move begun at position 2.4 goes on from
    // there without a jump. The index changes at once, so the spoken text and the description
    // already belong to the new card.
    void animateTo(qsizetype index) {
        m_index = index;
        m_slide->stop();
        m_slide->setStartValue(m_position);
        m_slide->setEndValue(double(index));
        kit::startAnimation(*m_slide);
        refreshDescription();
    }

    // Turns the current card towards its back or front; every other card turns back to its front.
    void setFlipped(bool flipped) {
        // The keys are copied into a list first, because animateFlip removes entries from m_flips
        // while this loop runs.
        QList<qsizetype> turned = m_flips.keys();
        if (!turned.contains(m_index)) turned.append(m_index);
        for (const qsizetype i : turned) animateFlip(i, i == m_index && flipped ? 1.0 : 0.0);
        refreshDescription();
    }

    // A card missing from m_flips is on its front, so the hash stays as small as the number of
    // turned cards.
    double flipProgress(qsizetype index) const { return m_flips.value(index, 0.0); }

    // The side of the current card that is up; none without cards.
    std::optional<FlashcardFace> currentFace() const {
        if (m_index < 0 || m_index >= m_cards.size()) return std::nullopt;
        return shownFace(m_index);
    }

    // Speaker buttons for a source and a target term, in the card's top right corner; the one for the term that
    // is up is shown.
    void setSpeakerButtons(QWidget* source, QWidget* target) {
        m_speakers = {source, target};
        // setParent hides a widget, and refreshDescription below then shows the button that fits
        // the side that is up.
        for (QWidget* button : m_speakers) button->setParent(this);
        placeSpeakers();
        refreshDescription();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeSpeakers();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double pageWidth = std::max(1, width());
        // The position in pages with the drag included. On a pager 600 pixels wide at position 2,
        // a drag of 150 pixels to the left gives 2.25: card 2 is drawn at offset -150 and card 3
        // at 450.
        const double shown = m_position - m_dragPixels / pageWidth;
        const auto first = qsizetype(std::floor(shown));
        // No more than two pages can overlap the widget, so only these cards are wrapped and
        // painted, however long the deck is. The bounds also cover a negative position, which
        // occurs when the first card is dragged to the right.
        for (qsizetype i = std::max<qsizetype>(0, first); i <= first + 1 && i < m_cards.size(); ++i) {
            const double offset = (double(i) - shown) * pageWidth;
            // At rest on a whole position the following card lies exactly one page width away, and
            // is skipped.
            if (std::abs(offset) >= pageWidth) continue;
            // The margins leave a gap between neighbouring cards while they slide. placeSpeakers
            // repeats the 8 and the 4, so the two places must change together.
            const QRectF card = QRectF(rect()).translated(offset, 0).adjusted(8, 4, -8, -4);
            drawCard(painter, card, m_cards.at(i), flipProgress(i), i == m_index && kit::hasVisibleFocus(*this));
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        setFocus(Qt::MouseFocusReason);
        m_pressAt = event->position();
        m_dragging = false;
        // m_pressAt alone marks a press under way. Whether it becomes a tap or a swipe is decided
        // by the movement that follows.
        m_dragPixels = 0;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_pressAt) return;
        const double dx = event->position().x() - m_pressAt->x();
        // Small movements below the platform's drag distance still count as a tap. Once a drag has
        // begun it stays one, even if the pointer returns to where it started.
        if (!m_dragging && std::abs(dx) >= QApplication::startDragDistance()) {
            m_dragging = true;
            // A drag may catch the pages in mid-slide. The slide is stopped so that only the drag
            // moves them, starting from the position reached.
            m_slide->stop();
        }
        if (!m_dragging) return;
        // Past the first or the last card the page only gives a little.
        const bool beyond = (dx > 0 && m_position <= 0) || (dx < 0 && m_position >= double(m_cards.size() - 1));
        m_dragPixels = beyond ? dx * 0.25 : dx;
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_pressAt || event->button() != Qt::LeftButton) return;
        m_pressAt.reset();
        if (!m_dragging) {
            // A release outside the widget cancels the tap, as it does for a button.
            if (rect().contains(event->position().toPoint()) && onTap) onTap();
            return;
        }
        m_dragging = false;
        const double dx = m_dragPixels;
        // The drag is folded into the position before it is cleared, so the next slide starts
        // where the pages were let go. For example, position 2 with a drag of -150 pixels at a
        // width of 600 becomes 2.25, and the slide then runs from 2.25 to 3.
        m_position -= dx / std::max(1, width());
        m_dragPixels = 0;
        // A fifth of the width decides between turning the page and springing back. At 600 pixels
        // that is 120: a drag of -150 moves to the next card, one of -90 returns to the same card.
        // At either end of the deck the target stays the current card.
        const double threshold = width() * 0.2;
        qsizetype target = m_index;
        if (dx <= -threshold && m_index < m_cards.size() - 1) target = m_index + 1;
        if (dx >= threshold && m_index > 0) target = m_index - 1;
        if (target != m_index && onSwipe) {
            onSwipe(target);
        } else {
            animateTo(m_index);
        }
    }

    void focusInEvent(QFocusEvent* event) override {
        // The focus frame is painted by drawCard, so gaining or losing focus needs a repaint.
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }

private:
    // Turns one card from its present progress to the target, replacing a turn of that card
    // already under way. Each card has its own animation, so one can turn back while the next one
    // is being turned.
    void animateFlip(qsizetype index, double target) {
        // Stopping leaves the last value in m_flips, and the new turn starts from it. The QPointer
        // reads as null if the old animation has been deleted.
        if (QPointer<QVariantAnimation> running = m_flipAnimations.take(index)) running->stop();
        const double from = flipProgress(index);
        // Nothing to turn. This is the usual case after moving to a card that is still on its
        // front, and no animation is made for it.
        if (from == target) {
            if (target == 0.0) m_flips.remove(index);
            return;
        }
        auto* flip = new QVariantAnimation(this);
        // A turn begun half way takes half the time.
        flip->setDuration(std::max(1, int(std::lround(flipMs * std::abs(target - from)))));
        QEasingCurve easeInOut(QEasingCurve::BezierSpline);
        easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        flip->setEasingCurve(easeInOut);
        flip->setStartValue(from);
        flip->setEndValue(target);
        connect(flip, &QVariantAnimation::valueChanged, this, [this, index](const QVariant& value) {
            m_flips.insert(index, value.toDouble());
            // Only the current card is described to screen readers, so the steps of other cards
            // just repaint. Refreshing at each step makes the text and the speaker button change
            // as the turn passes half way.
            if (index == m_index) refreshDescription();
            update();
        });
        connect(flip, &QAbstractAnimation::finished, this, [this, index] {
            // A card back on its front is forgotten, which keeps m_flips limited to cards turned
            // away. The default of 0.0 covers an entry that is already gone.
            if (m_flips.value(index, 0.0) == 0.0) m_flips.remove(index);
        });
        m_flipAnimations.insert(index, flip);
        kit::startAnimation(*flip, true);
    }

    // The half-way limit must match the ones in drawCard and flashcardFlipTransform. If they
    // differed, the text read out and the side painted would disagree for part of a turn.
    FlashcardFace shownFace(qsizetype index) const { return faceOf(m_cards.at(index), flipProgress(index) >= 0.5); }

    void placeSpeakers() {
        // The first 8 and the 4 are the card's margins from paintEvent; the second 8 in each
        // direction is the gap between the card's edge and the button.
        for (QWidget* button : std::as_const(m_speakers)) button->move(width() - 8 - 8 - button->width(), 4 + 8);
    }

    void refreshSpeakers() {
        if (m_speakers.size() != 2) return;
        const std::optional<FlashcardFace> face = currentFace();
        // With no current card there is no face, and both buttons are hidden.
        m_speakers[0]->setVisible(face && !face->textIsTarget);
        m_speakers[1]->setVisible(face && face->textIsTarget);
    }

    // Screen readers read the side of the current card that is up.
    void refreshDescription() {
        // Called after each change of the cards, readings, index or flip, so the speaker buttons
        // are brought up to date here too instead of at each caller.
        refreshSpeakers();
        setProperty("flipProgress", flipProgress(m_index));
        if (m_index < 0 || m_index >= m_cards.size()) {
            setAccessibleName(QString());
            setAccessibleDescription(QString());
            return;
        }
        const FlashcardFace face = shownFace(m_index);
        setAccessibleName(face.text);
        QStringList lines{face.hint, face.score};
        if (!face.memo.isEmpty()) lines.append(face.memo);
        setAccessibleDescription(lines.join(u'\n'));
    }

    void drawCard(QPainter& painter, const QRectF& card, const DictionaryEntry& entry, double progress,
                  bool focused) const {
        // The transform is built for this card's own place in the widget, so two cards sliding
        // side by side each turn about their own centre.
        QTransform turn = flashcardFlipTransform(progress, card);
        // Edge-on half way through the turn: nothing to draw.
        if (std::abs(turn.m11()) < 1e-3) return;
        // The nearer edge grows in perspective; the turning card shrinks a little so that it stays on its page.
        const double tallest = std::max(turn.map(card.bottomLeft()).y() - turn.map(card.topLeft()).y(),
                                        turn.map(card.bottomRight()).y() - turn.map(card.topRight()).y());
        if (tallest > card.height()) {
            // On a card 600 wide and 400 high at progress 0.25, the near edge is divided by 1 -
            // 0.001 * 0.707 * 300, about 0.79, and so grows to about 508 pixels. Scaling by 400 /
            // 508 about the centre brings it back to 400.
            const double fit = card.height() / tallest;
            const QPointF c = card.center();
            turn = turn * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(fit, fit) *
                   QTransform::fromTranslate(c.x(), c.y());
        }
        const bool back = progress >= 0.5;
        painter.save();
        // Combined with the transform already on the painter, not put in its place; restore() at
        // the end undoes it together with the clip, pen and font for the next card.
        painter.setTransform(turn, true);

        QColor fill = back ? theme().primaryContainer : theme().card;
        // The back is tinted with 35 percent of the container colour over 65 percent of the card
        // colour, so the sides can be told apart while the text colours stay the same.
        if (back)
            fill = QColor::fromRgbF(fill.redF() * 0.35f + theme().card.redF() * 0.65f,
                                    fill.greenF() * 0.35f + theme().card.greenF() * 0.65f,
                                    fill.blueF() * 0.35f + theme().card.blueF() * 0.65f);
        painter.setPen(QPen(focused ? theme().primary : theme().cardBorder, focused ? 2 : 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), 12, 12);

        const FlashcardFace face = faceOf(entry, back);
        const QRectF inner = card.adjusted(24, 24, -24, -24);
        const QFont termFont = face.textIsTarget ? kit::chineseFont(pixelFont(30, true)) : pixelFont(30, true);
        const QFont hintFont = pixelFont(12);
        const QFont bodyFont = pixelFont(14);
        const QFont& memoFont = bodyFont;

        // The text is collected into blocks before any of it is drawn, because the total height is
        // needed to centre it. The gap is counted in a block's height, so measuring and drawing
        // must both include it.
        struct Block {
            QStringList lines;
            QFont font;
            QColor colour;
            double gapBefore;
        };
        QList<Block> blocks;
        blocks.append({kit::wrappedLines(face.text, termFont, inner.width(), 3), termFont, theme().onSurface, 0});
        if (!face.reading.isEmpty()) {
            const QFont readingFont = face.textIsTarget ? kit::chineseFont(pixelFont(16)) : pixelFont(16);
            blocks.append({{face.reading}, readingFont, theme().onSurfaceVariant, 4});
        }
        blocks.append({{face.hint}, hintFont, theme().onSurfaceVariant, 16});
        blocks.append({{face.score}, bodyFont, theme().primary, 12});
        const auto heightOf = [](const Block& b) {
            return b.gapBefore + double(b.lines.size()) * QFontMetricsF(b.font).lineSpacing();
        };
        double used = 0;
        for (const Block& b : blocks) used += heightOf(b);
        if (!face.memo.isEmpty()) {
            const double memoLine = QFontMetricsF(memoFont).lineSpacing();
            // The memo gets the space the other blocks leave, less its own gap of 16. With an
            // inner height of 300, 180 used and lines of 20, that is 104 / 20, so 5 whole lines;
            // the cap of 8 applies on tall cards.
            const int room = int((inner.height() - used - 16) / memoLine);
            QStringList memoLines = kit::wrappedLines(face.memo, memoFont, inner.width(), std::min(room, 8));
            if (!memoLines.isEmpty()) {
                blocks.append({memoLines, memoFont, theme().onSurface, 16});
                used += heightOf(blocks.last());
            }
        }

        // Centres the blocks between the margins. When they are taller than the space, the maximum
        // with 0 keeps them at the top, so the term stays visible and the end is cut off.
        double y = inner.top() + std::max(0.0, (inner.height() - used) / 2);
        // The clip is set under the turn, so it follows the card's outline and text that does not
        // fit cannot run into the neighbouring page.
        painter.setClipRect(card);
        for (const Block& b : blocks) {
            y += b.gapBefore;
            painter.setFont(b.font);
            painter.setPen(b.colour);
            const double line = QFontMetricsF(b.font).lineSpacing();
            for (const QString& text : b.lines) {
                painter.drawText(QRectF(inner.left(), y, inner.width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                                 text);
                y += line;
            }
        }
        painter.restore();
    }

    DictionaryEntryList m_cards;
    // The one place where the pager's settings and readings are turned into card text, so
    // painting, descriptions and speech agree. A word whose readings are not known yet gets a null
    // pointer.
    FlashcardFace faceOf(const DictionaryEntry& entry, bool back) const {
        const auto found = m_readings.constFind(entry.id());
        return flashcardFace(entry, back, m_sourceOnFront, m_memoOnBack, found == m_readings.cend() ? nullptr : &*found,
                             m_readingOnFront);
    }

    bool m_sourceOnFront = true;
    bool m_memoOnBack = true;
    bool m_readingOnFront = false;
    QHash<QString, WordReadings> m_readings;
    qsizetype m_index = 0;
    double m_position = 0;  // in pages; between two while sliding
    QVariantAnimation* m_slide;
    QHash<qsizetype, double> m_flips;  // cards turned away from their front, by deck position
    QList<QWidget*> m_speakers;
    // Running or past turns by deck position. They are held weakly because an animation can be
    // deleted while its entry is still here.
    QHash<qsizetype, QPointer<QVariantAnimation>> m_flipAnimations;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    // Already damped when the drag goes past an end, so the release compares the damped distance
    // with its limit.
    double m_dragPixels = 0;
};

namespace {

// A switch with its label before it; a click anywhere on the row flips it.
class SwitchRow final : public QWidget {
public:
    // The switch made here is handed back through `toggle`, because the page reads and connects it
    // directly.
    SwitchRow(const QString& label, const QString& objectName, ToggleSwitch*& toggle, QWidget* parent = nullptr)
        : QWidget(parent) {
        setMinimumHeight(48);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 8, 0);
        auto* text = new QLabel(label, this);
        row->addWidget(text, 1);
        m_toggle = new ToggleSwitch(this);
        m_toggle->setObjectName(objectName);
        m_toggle->setAccessibleName(label);
        text->setBuddy(m_toggle);
        row->addWidget(m_toggle);
        toggle = m_toggle;
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Takes clicks on the label and the empty part of the row. The switch handles clicks on
        // itself, so one click does not flip it twice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_toggle->click();
    }

private:
    ToggleSwitch* m_toggle;
};

}  // namespace

FlashcardPage::FlashcardPage(AppContainer& container, QWidget* parent) : QWidget(parent), m_container(container) {
    setObjectName(u"flashcardPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBar = new kit::TopBar(u"単語カード学習"_s, this);
    m_back = m_topBar->addBackButton(u"戻る"_s);
    connect(m_back, &QAbstractButton::clicked, this, &FlashcardPage::goBack);
    // Whether the question side shows the reading too; the answer side always does.
    m_readingOnFrontButton = m_topBar->addAction(u"record_voice_over", u"読みを表面にも表示"_s);
    m_readingOnFrontButton->setObjectName(u"readingOnFrontButton"_s);
    m_readingOnFrontButton->setCheckable(true);
    m_readingOnFrontButton->setIconColor(theme().onSurfaceVariant);
    connect(m_readingOnFrontButton, &QAbstractButton::toggled, this, [this](bool on) {
        m_settings.readingOnFront = on;
        m_readingOnFrontButton->setIconColor(on ? theme().primary : theme().onSurfaceVariant);
        // Only the contents are replaced, so the user stays on the same card with the same side
        // up.
        m_pager->setCards(m_deck.cards(), m_settings.sourceOnFront, m_settings.memoOnBack, on);
    });
    m_topBar->addWidget(new AccountMenuButton(m_container, true));
    layout->addWidget(m_topBar);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"loadingView"_s);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    auto* spinner = new kit::CircularProgress(48, m_loadingView);
    spinner->setObjectName(u"loadingIndicator"_s);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingView);

    m_errorView = buildErrorView();
    m_body->addWidget(m_errorView);
    m_emptyDeckView = buildEmptyDeckView();
    m_body->addWidget(m_emptyDeckView);
    m_studyView = buildStudyView();
    m_body->addWidget(m_studyView);
    m_settingsView = buildSettingsView();
    m_body->addWidget(m_settingsView);

    // Creates a shortcut for each key of an action and collects them in m_studyShortcuts. The
    // context limits them to focus inside this page, which is why startLearning and showSettings
    // place the focus themselves.
    const auto studyKey = [this](KeyAction key, auto action) {
        for (const QKeySequence& keys : keyboardShortcut(key).keys) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
            m_studyShortcuts.append(shortcut);
        }
    };
    studyKey(KeyAction::flipCard, [this] { toggleFlipped(); });
    studyKey(KeyAction::previousCard, [this] { prevCard(); });
    studyKey(KeyAction::nextCard, [this] { nextCard(); });
    studyKey(KeyAction::markNotRemembered, [this] { markResult(false); });
    studyKey(KeyAction::markRemembered, [this] { markResult(true); });
    studyKey(KeyAction::speakCard, [this] { speakShownFace(); });
    // The cards held are copies of the words; rating one after a restore would write the old word back.
    connect(&m_container.backupRestoredProvider, &StateCellSignals::changed, this, [this] { loadCards(); });

    // Must come after all views are built, since refresh and refreshStudy touch widgets from the
    // error, study and settings views.
    refresh();
    loadCards();
}

FlashcardPage::~FlashcardPage() = default;

// The message label is kept in m_errorLabel and filled by refresh, because the text is known only
// when a load has failed.
QWidget* FlashcardPage::buildErrorView() {
    QVBoxLayout* column = nullptr;
    QWidget* view = centredColumn(column, u"errorView"_s);
    column->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(kit::materialIcon(u"error_outline", theme().error, 48).pixmap(QSize(48, 48)));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(textLabel(u"読み込みに失敗しました"_s, kit::TextStyle::Title, u"errorTitle"_s));
    m_errorLabel = textLabel(QString(), kit::TextStyle::Small, u"errorText"_s);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_errorLabel);
    auto* retry = new kit::Button(u"再試行"_s, kit::ButtonVariant::Filled, u"refresh");
    retry->setObjectName(u"retryButton"_s);
    connect(retry, &QAbstractButton::clicked, this, [this] { loadCards(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* FlashcardPage::buildEmptyDeckView() {
    QVBoxLayout* column = nullptr;
    QWidget* view = centredColumn(column, u"emptyDeckView"_s);
    column->addStretch(1);
    column->addWidget(textLabel(u"条件に一致する単語がありません"_s, kit::TextStyle::Body, u"emptyDeckText"_s));
    auto* back = new kit::Button(u"設定に戻る"_s, kit::ButtonVariant::Outlined);
    back->setObjectName(u"backToSettingsButton"_s);
    connect(back, &QAbstractButton::clicked, this, &FlashcardPage::showSettings);
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* FlashcardPage::buildStudyView() {
    QVBoxLayout* column = nullptr;
    QWidget* view = centredColumn(column, u"studyView"_s);

    m_counter = textLabel(QString(), kit::TextStyle::Body, u"cardCounter"_s);
    setTextColour(*m_counter, theme().onSurfaceVariant);
    column->addWidget(m_counter);

    m_pager = new FlashcardPager;
    m_pager->onTap = [this] { toggleFlipped(); };
    m_pager->onSwipe = [this](qsizetype index) { showCard(index); };
    // Builds a function that looks the text up when it is called. The buttons are made once, while
    // the card behind them keeps changing.
    const auto shownText = [this](SpeechLanguage language) {
        return [this, language] { return spokenFace(language); };
    };
    m_pager->setSpeakerButtons(makeSpeakerButton(m_container, SpeechLanguage::japanese,
                                                 shownText(SpeechLanguage::japanese), u"speakSourceButton"_s),
                               makeSpeakerButton(m_container, SpeechLanguage::chinese,
                                                 shownText(SpeechLanguage::chinese), u"speakTargetButton"_s));
    column->addWidget(m_pager, 1);

    auto* moves = new QHBoxLayout;
    moves->setSpacing(8);
    m_favoriteButton = new kit::IconButton(u"star_border", u"お気に入り切替"_s);
    m_favoriteButton->setObjectName(u"favoriteButton"_s);
    connect(m_favoriteButton, &QAbstractButton::clicked, this, [this] { toggleFavorite(); });
    moves->addWidget(m_favoriteButton);
    moves->addStretch(1);
    m_prevButton = new kit::Button(u"前のカード"_s, kit::ButtonVariant::Tonal, u"chevron_left");
    m_prevButton->setObjectName(u"prevCardButton"_s);
    connect(m_prevButton, &QAbstractButton::clicked, this, &FlashcardPage::prevCard);
    moves->addWidget(m_prevButton);
    m_nextButton = new kit::Button(u"次のカード"_s, kit::ButtonVariant::Filled, u"chevron_right");
    m_nextButton->setObjectName(u"nextCardButton"_s);
    connect(m_nextButton, &QAbstractButton::clicked, this, &FlashcardPage::nextCard);
    moves->addWidget(m_nextButton);
    column->addLayout(moves);

    auto* ratings = new QHBoxLayout;
    ratings->setSpacing(12);
    m_unknownButton = new kit::Button(u"覚えていない"_s, kit::ButtonVariant::Outlined);
    m_unknownButton->setObjectName(u"unknownButton"_s);
    connect(m_unknownButton, &QAbstractButton::clicked, this, [this] { markResult(false); });
    ratings->addWidget(m_unknownButton, 1);
    m_knownButton = new kit::Button(u"覚えた"_s, kit::ButtonVariant::Filled);
    m_knownButton->setObjectName(u"knownButton"_s);
    connect(m_knownButton, &QAbstractButton::clicked, this, [this] { markResult(true); });
    ratings->addWidget(m_knownButton, 1);
    column->addLayout(ratings);
    kit::keepAboveSnackbar(column);
    return view;
}

QWidget* FlashcardPage::buildSettingsView() {
    QScrollArea* scroll = kit::verticalScrollArea(u"settingsView"_s);
    QVBoxLayout* column = nullptr;
    QWidget* content = centredColumn(column, u"settingsContent"_s);
    scroll->setWidget(content);

    column->addWidget(textLabel(u"学習設定"_s, kit::TextStyle::Title, u"settingsTitle"_s));

    auto* categoryCaption = new QLabel(u"カテゴリ"_s);
    kit::setTextStyle(*categoryCaption, kit::TextStyle::Small);
    column->addWidget(categoryCaption);
    m_categorySelect = new QComboBox;
    m_categorySelect->setObjectName(u"categorySelect"_s);
    m_categorySelect->setAccessibleName(u"カテゴリ"_s);
    m_categorySelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_categorySelect->setMinimumContentsLength(12);
    categoryCaption->setBuddy(m_categorySelect);
    // `activated` is sent only for a choice made by the user, so refilling the list in
    // refreshCategoryChoices does not change the setting.
    connect(m_categorySelect, &QComboBox::activated, this,
            [this](int index) { m_settings.category = m_categorySelect->itemText(index); });
    column->addWidget(m_categorySelect);

    auto* switches = new kit::Card;
    switches->setObjectName(u"settingSwitches"_s);
    switches->contentLayout()->setContentsMargins(0, 4, 0, 4);
    switches->contentLayout()->setSpacing(0);
    // `setting` points into m_settings, so a switch only records its value. The deck takes it up
    // at the next rebuildDeck, which startLearning calls.
    const auto addSwitch = [&](const QString& label, const QString& name, ToggleSwitch*& toggle, bool* setting) {
        if (switches->contentLayout()->count() > 0) switches->contentLayout()->addWidget(kit::makeDivider());
        switches->contentLayout()->addWidget(new SwitchRow(label, name, toggle));
        // Set before connecting, so showing the initial value does not count as a change. The
        // language selector below keeps the same order.
        toggle->setChecked(*setting);
        connect(toggle, &QAbstractButton::toggled, this, [setting](bool on) { *setting = on; });
    };
    addSwitch(u"お気に入りのみ"_s, u"favoritesOnlySwitch"_s, m_favoritesOnlySwitch, &m_settings.favoritesOnly);
    addSwitch(u"覚えていない単語のみ"_s, u"unlearnedOnlySwitch"_s, m_unlearnedOnlySwitch, &m_settings.unlearnedOnly);
    addSwitch(u"シャッフル"_s, u"shuffleSwitch"_s, m_shuffleSwitch, &m_settings.shuffle);
    addSwitch(u"メモを裏面に表示"_s, u"memoOnBackSwitch"_s, m_memoOnBackSwitch, &m_settings.memoOnBack);
    column->addWidget(switches);

    auto* frontCaption = new QLabel(u"カード表面の言語"_s);
    frontCaption->setObjectName(u"frontLanguageCaption"_s);
    column->addSpacing(4);
    column->addWidget(frontCaption);
    m_frontLanguage = new kit::SegmentedButton({u"ソース言語"_s, u"ターゲット言語"_s});
    m_frontLanguage->setObjectName(u"frontLanguageSelector"_s);
    m_frontLanguage->setAccessibleName(u"カード表面の言語"_s);
    m_frontLanguage->setCurrentIndex(m_settings.sourceOnFront ? 0 : 1);
    connect(m_frontLanguage, &kit::SegmentedButton::currentIndexChanged, this,
            [this](int index) { m_settings.sourceOnFront = index == 0; });
    column->addWidget(m_frontLanguage);

    column->addSpacing(12);
    auto* start = new kit::Button(u"カード学習を開始"_s, kit::ButtonVariant::Filled, u"play_arrow");
    start->setObjectName(u"startButton"_s);
    connect(start, &QAbstractButton::clicked, this, &FlashcardPage::startLearning);
    column->addWidget(start);
    column->addStretch(1);
    return scroll;
}

// Fetches all words and deals a new deck. m_started is left as it is, so a reload during study
// returns to the cards, from the first one, and not to the settings.
QCoro::Task<> FlashcardPage::loadCards() {
    QPointer self(this);
    m_loading = true;
    m_errorText.reset();
    refresh();
    DictionaryEntryList cards;
    std::optional<QString> failure;
    try {
        cards = co_await m_container.listFlashcardsUseCaseProvider.read().execute();
    } catch (const AppException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The page may have been destroyed during the wait. The coroutine's own variables are still
    // valid then, but members are not, so nothing of the page is touched before this check.
    if (!self) co_return;
    if (failure) {
        m_deck.setAllCards({});
        m_deck.rebuild(m_settings);
        m_errorText = failure;
    } else {
        // Runs on its own without being awaited, so the cards appear before their readings are
        // ready. It must come before the move on the next line, which empties `cards`.
        loadReadings(cards);
        m_deck.setAllCards(std::move(cards));
        // The fresh list replaces the old copies, so marks for words found deleted earlier no
        // longer apply.
        m_deletedIds.clear();
        rebuildDeck();
        m_errorText.reset();
    }
    m_loading = false;
    refresh();
}

QCoro::Task<> FlashcardPage::loadReadings(DictionaryEntryList words) {
    QPointer self(this);
    WordReadingsService& service = m_container.wordReadingsProvider.read();
    const quint64 revision = m_container.userRepositoryProvider.read().revision();
    // The whole list, as the search builds it, so that both share one build and one cache.
    DictionaryEntryList indexed = words;
    // The list is taken by value and a copy is handed over, because `words` is needed again after
    // the wait to look up each reading.
    const auto index = co_await service.indexFor(std::move(indexed), revision);
    // Without an index the pager keeps the readings it has.
    if (!self || !index) co_return;
    QHash<QString, WordReadings> readings;
    readings.reserve(words.size());
    for (const DictionaryEntry& word : std::as_const(words)) {
        // Words without readings are left out, and the pager then treats them as not known. Since
        // the map goes by word id, it stays right when the deck is shuffled or filtered again.
        if (const WordReadings* r = service.cachedReadings(word.id())) readings.insert(word.id(), *r);
    }
    m_pager->setReadings(std::move(readings));
}

// Deals the deck anew from the words already held, by the current settings. The pager gets the
// cards before the jump, so that its description is taken from the new first card.
void FlashcardPage::rebuildDeck() {
    m_deck.rebuild(m_settings);
    m_flipped = false;
    m_pager->setCards(m_deck.cards(), m_settings.sourceOnFront, m_settings.memoOnBack, m_settings.readingOnFront);
    m_pager->jumpTo(0);
    refreshCategoryChoices();
}

void FlashcardPage::refreshCategoryChoices() {
    const QStringList choices = m_deck.categoryChoices();
    // A category that no word carries any more cannot be shown as chosen.
    if (!choices.contains(m_settings.category)) m_settings.category = allCategoriesChoice();
    // Clearing and filling the box changes its current index on the way. Signals are held back so
    // that nothing reacts to a half-filled list.
    const QSignalBlocker blocker(m_categorySelect);
    m_categorySelect->clear();
    m_categorySelect->addItems(choices);
    m_categorySelect->setCurrentIndex(int(choices.indexOf(m_settings.category)));
}

// The deck is dealt here and not when a setting changes, so several switches can be set before any
// of them takes effect.
void FlashcardPage::startLearning() {
    rebuildDeck();
    m_started = true;
    refresh();
    // With no matching word the empty-deck view is up, and the hidden pager must not be given the
    // focus.
    if (studyViewShown()) m_pager->setFocus();
}

void FlashcardPage::showSettings() {
    m_started = false;
    refresh();
    if (QWidget* start = m_settingsView->findChild<QWidget*>(u"startButton"_s)) start->setFocus();
}

// Goes back one level at a time: from the cards or the empty deck to the settings, and only from
// there out of the page.
void FlashcardPage::goBack() {
    if (m_started) {
        showSettings();
        return;
    }
    Navigator::popIfTop(this);
}

// Must match the choice of view in refresh. The actions check it themselves because they can also
// be reached by key.
bool FlashcardPage::studyViewShown() const {
    return !m_loading && !m_errorText && m_started && !m_deck.isEmpty();
}

void FlashcardPage::nextCard() {
    // No move while a write is pending: the code after that wait updates the deck and slides to
    // its current card, and expects to find the card it was started for.
    if (!studyViewShown() || m_writing) return;
    m_deck.next();
    m_flipped = false;
    animateToIndex();
}

void FlashcardPage::prevCard() {
    if (!studyViewShown() || m_writing) return;
    m_deck.previous();
    m_flipped = false;
    animateToIndex();
}

void FlashcardPage::showCard(qsizetype index) {
    m_deck.moveTo(index);
    m_flipped = false;
    animateToIndex();
}

// Brings the pager in line with the deck after a move or a rating. The order matters: the cards
// come first, then the index, and setFlipped last because it acts on the pager's current index and
// turns the other cards back.
void FlashcardPage::animateToIndex() {
    m_pager->setCards(m_deck.cards(), m_settings.sourceOnFront, m_settings.memoOnBack, m_settings.readingOnFront);
    m_pager->animateTo(m_deck.currentIndex());
    m_pager->setFlipped(m_flipped);
    refreshStudy();
}

void FlashcardPage::speakShownFace() {
    if (!studyViewShown()) return;
    const std::optional<FlashcardFace> face = m_pager->currentFace();
    if (!face) return;
    const SpeechLanguage language = face->textIsTarget ? SpeechLanguage::chinese : SpeechLanguage::japanese;
    speakTerm(m_container, language, spokenFace(language));
}

// Combines the face and readings from the pager with the memo from the deck, which relies on both
// being at the same card. Without a card the text is empty.
QString FlashcardPage::spokenFace(SpeechLanguage language) const {
    const std::optional<FlashcardFace> face = m_pager->currentFace();
    if (!face) return {};
    const std::optional<DictionaryEntry> shown = m_deck.current();
    // The shown term, or its reading where the voice reads that better.
    const bool pinyinVoice = voiceReadsPinyin(speechVoiceFor(m_container, language));
    return spokenText(language, face->text, shown ? shown->memo() : QString(), m_pager->currentReadings(), pinyinVoice)
        .text;
}

void FlashcardPage::toggleFlipped() {
    if (!studyViewShown()) return;
    // m_flipped is the side asked for, while the pager's progress follows over time. A second tap
    // in mid-turn therefore reverses it from where it is.
    m_flipped = !m_flipped;
    m_pager->setFlipped(m_flipped);
}

// Stores the rating before the deck is changed, so a failed write leaves the card and its side as
// they were and the user can try again.
QCoro::Task<> FlashcardPage::markResult(bool known) {
    if (!studyViewShown() || m_writing) co_return;
    // A copy of the word, held across the wait, so that storeChange can be given the old version
    // to put back.
    const std::optional<DictionaryEntry> shown = m_deck.current();
    if (!shown || m_deletedIds.contains(shown->id())) co_return;
    const DictionaryEntry rated = ratedCopy(*shown, known);

    QPointer self(this);
    m_writing = true;
    refreshStudy();
    const CardWrite written = co_await storeChange(m_container.userRepositoryProvider.read(), *shown, rated);
    if (!self) co_return;
    m_writing = false;
    if (written == CardWrite::deleted) {
        m_deletedIds.insert(shown->id());
        refreshStudy();
        kit::showSnackbar(this, deletedText(), kit::SnackbarDuration::Medium);
        co_return;
    }
    if (written == CardWrite::failed) {
        refreshStudy();
        kit::showSnackbar(this, u"変更を保存できませんでした"_s, kit::SnackbarDuration::Medium);
        co_return;
    }
    // Where the deck stands after a rating is up to applyRating; the page only follows its current
    // index and shows that card's front.
    m_deck.applyRating(rated, known);
    m_flipped = false;
    animateToIndex();
}

// Follows the same steps as markResult, but keeps the card and its side in place unless the deck
// is limited to favourites.
QCoro::Task<> FlashcardPage::toggleFavorite() {
    if (!studyViewShown() || m_writing) co_return;
    const std::optional<DictionaryEntry> shown = m_deck.current();
    if (!shown || m_deletedIds.contains(shown->id())) co_return;
    DictionaryEntryChanges changes;
    changes.isFavorite = !shown->isFavorite();
    const DictionaryEntry toggled = shown->copyWith(changes);

    QPointer self(this);
    m_writing = true;
    refreshStudy();
    const CardWrite written = co_await storeChange(m_container.userRepositoryProvider.read(), *shown, toggled);
    if (!self) co_return;
    m_writing = false;
    if (written == CardWrite::deleted) {
        m_deletedIds.insert(shown->id());
        refreshStudy();
        kit::showSnackbar(this, deletedText(), kit::SnackbarDuration::Medium);
        co_return;
    }
    if (written == CardWrite::failed) {
        refreshStudy();
        kit::showSnackbar(this, u"変更を保存できませんでした"_s, kit::SnackbarDuration::Medium);
        co_return;
    }
    m_deck.replace(toggled);
    // A word just taken off the favourites no longer belongs in such a deck, so it is dealt again
    // from the first card. The full refresh is needed because the deck may now be empty, which
    // calls for another view.
    if (m_settings.favoritesOnly) {
        rebuildDeck();
        refresh();
        co_return;
    }
    m_pager->setCards(m_deck.cards(), m_settings.sourceOnFront, m_settings.memoOnBack, m_settings.readingOnFront);
    refreshStudy();
}

// Chooses the view by priority: loading hides an earlier error, and an error hides both settings
// and cards. Call it after changing m_loading, m_errorText or m_started, or when the deck may have
// become empty or filled.
void FlashcardPage::refresh() {
    QWidget* view = m_studyView;
    if (m_loading) {
        view = m_loadingView;
    } else if (m_errorText) {
        view = m_errorView;
        m_errorLabel->setText(*m_errorText);
    } else if (!m_started) {
        view = m_settingsView;
    } else if (m_deck.isEmpty()) {
        view = m_emptyDeckView;
    }
    m_body->setCurrentWidget(view);
    m_back->setLabel(m_started ? u"学習設定に戻る"_s : u"戻る"_s);
    // An enabled shortcut takes its key before the focused widget does. Off the study view they
    // are disabled, so the keys work normally in the settings.
    for (QShortcut* shortcut : std::as_const(m_studyShortcuts)) shortcut->setEnabled(view == m_studyView);
    refreshStudy();
}

// Updates the controls around the card from the deck, not from the pager, so the counter and the
// star change as soon as a slide begins. It also runs while another view is shown, so it must cope
// with having no current card.
void FlashcardPage::refreshStudy() {
    m_counter->setText(u"%1 / %2"_s.arg(m_deck.currentIndex() + 1).arg(m_deck.size()));
    const std::optional<DictionaryEntry> shown = m_deck.current();
    const bool favourite = shown && shown->isFavorite();
    m_favoriteButton->setIconName(favourite ? u"star" : u"star_border");
    m_favoriteButton->setIconColor(favourite ? theme().primary : theme().onSurfaceVariant);
    m_favoriteButton->setProperty("favorite", favourite);
    // A card of a word deleted since the deck was dealt offers nothing that would store it again.
    const bool deleted = shown && m_deletedIds.contains(shown->id());
    m_knownButton->setText(deleted ? deletedText() : u"覚えた"_s);
    m_unknownButton->setText(deleted ? deletedText() : u"覚えていない"_s);
    m_favoriteButton->setLabel(deleted ? deletedText() : u"お気に入り切替"_s);
    for (QWidget* action : {static_cast<QWidget*>(m_knownButton), static_cast<QWidget*>(m_unknownButton),
                            static_cast<QWidget*>(m_favoriteButton)}) {
        action->setEnabled(!deleted);
    }
}
