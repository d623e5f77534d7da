/*
 * Shows the day's spaced review as a stack of four views: loading, error, a start screen with
 * statistics, and a session that asks one card at a time. The session model holds the queue and
 * the card state; clicks, taps and shortcuts call into it, and its changed signal runs refresh(),
 * which picks the view and copies the model's state into the widgets. m_inSession belongs to the
 * page alone and decides between start screen and session while the model has cards. begin() loads
 * or reloads the model and may run again after an error or a restored backup. The card widget
 * paints itself and keeps its own turn progress, apart from the model's flipped flag.
 */
#include "presentation/ReviewPage.h"

#include "app/AppContainer.h"
#include "app/Navigator.h"
#include "domain/Clock.h"
#include "infrastructure/local/ReviewSettingsNotifier.h"
#include "infrastructure/local/ReviewStatesNotifier.h"
#include "infrastructure/local/SharedPrefsUserDictionaryRepository.h"
#include "presentation/FlashcardPage.h"
#include "presentation/kit/Animations.h"
#include "presentation/kit/AppTheme.h"
#include "presentation/kit/BarChart.h"
#include "presentation/kit/Button.h"
#include "presentation/kit/CircularProgress.h"
#include "presentation/kit/IconButton.h"
#include "presentation/kit/MaterialIcon.h"
#include "presentation/kit/PageLayout.h"
#include "presentation/kit/Snackbar.h"
#include "presentation/kit/TextLines.h"
#include "presentation/kit/TopBar.h"
#include "presentation/shared/KeyboardShortcuts.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using kit::theme;

constexpr int columnWidth = 760;
// Length in milliseconds of one turn of the card, whatever progress it starts from.
constexpr int flipMs = 300;

// Makes a label without a parent, so the layout it is added to has to take it over. Plain text
// format keeps characters such as < in a failure message from being read as markup.
QLabel* textLabel(const QString& text, kit::TextStyle style, const QString& objectName,
                  Qt::Alignment align = Qt::AlignCenter) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align);
    kit::setTextStyle(*label, style);
    return label;
}

// Starts from the application font so that family and other traits carry over, and replaces its
// size with one in pixels, which keeps the card's text in the same units as its painted geometry.
QFont pixelFont(int pixels, bool bold = false) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Index i names ReviewRating(i + 1): index 0 is rating 1, index 3 is rating 4. The buttons, their
// tooltips and their accessible names all rely on this order.
const std::array<QString, 4>& ratingNames() {
    static const std::array<QString, 4> names{u"もう一度"_s, u"難しい"_s, u"正解"_s, u"簡単"_s};
    return names;
}

}  // namespace

// The card of a review: the asked term on the front; the answer, the asked term and the memo on the back. It turns
// about its vertical axis as the flash cards do.
class ReviewCardView final : public QWidget {
public:
    // The turn is driven by one animation whose values land in m_progress; each step requests a
    // repaint, and paintEvent() derives the whole picture from that number.
    explicit ReviewCardView(QWidget* parent = nullptr) : QWidget(parent), m_flip(new QVariantAnimation(this)) {
        setObjectName(u"reviewCard"_s);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_flip->setDuration(flipMs);
        m_flip->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_flip, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toDouble();
            update();
        });
    }

    // Called on a left click inside the card; may be empty, which mouseReleaseEvent() checks
    // because calling an empty std::function throws.
    std::function<void()> onTap;

    // Puts a word on the card front side up, with no animation. The word is copied, so the card
    // can repaint without the model.
    void showWord(const DictionaryEntry& word, ReviewDirection direction) {
        m_word = word;
        m_direction = direction;
        // A turn still running would go on writing m_progress and undo the reset below.
        m_flip->stop();
        m_progress = 0;
        refreshDescription(false);
        update();
    }

    // Turns the card towards the wanted side, starting from where it stands: a turn interrupted at
    // 0.4 continues from 0.4 to 1.0 rather than jumping back to 0. Repeated calls with the side
    // already reached do nothing.
    void setFlipped(bool flipped) {
        const double target = flipped ? 1.0 : 0.0;
        if (m_progress == target) return;
        m_flip->stop();
        m_flip->setStartValue(m_progress);
        m_flip->setEndValue(target);
        kit::startAnimation(*m_flip);
        // The accessible text changes when the turn begins, not when the painted side changes
        // halfway.
        refreshDescription(flipped);
    }

protected:
    // The position check drops a click that was pressed on the card but released outside it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
    // The border drawn in paintEvent() depends on focus, so gaining or losing it needs a repaint.
    void focusInEvent(QFocusEvent* e) override {
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        update();
        QWidget::focusOutEvent(e);
    }

    // Paints one side of the card under the current turn: first the transform, then the box, then
    // the text as a vertically centred column of blocks.
    void paintEvent(QPaintEvent*) override {
        if (!m_word) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF card = QRectF(rect()).adjusted(8, 4, -8, -4);
        QTransform turn = flashcardFlipTransform(m_progress, card);
        // Near the middle of the turn the horizontal scale approaches 0 and the card is seen
        // edge-on, so there is nothing worth drawing.
        if (std::abs(turn.m11()) < 1e-3) return;
        // The turn can make one vertical edge longer than the card is high. The longer of the two
        // edges decides whether the picture has to shrink.
        const double tallest = std::max(turn.map(card.bottomLeft()).y() - turn.map(card.topLeft()).y(),
                                        turn.map(card.bottomRight()).y() - turn.map(card.topRight()).y());
        if (tallest > card.height()) {
            // Scales about the card's centre after the turn has been applied. With a card 200 high
            // and an edge of 250, fit is 0.8 and that edge comes out at 200 again, so it stays
            // inside the widget.
            const double fit = card.height() / tallest;
            const QPointF c = card.center();
            turn = turn * QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(fit, fit) *
                   QTransform::fromTranslate(c.x(), c.y());
        }
        // Text and fill change sides at the midpoint of the turn, so both directions of the
        // animation use the same switch.
        const bool back = m_progress >= 0.5;
        painter.setTransform(turn, true);
        QColor fill = theme().card;
        if (back) {
            const QColor tint = theme().primaryContainer;
            // The back is 35% primaryContainer and 65% card colour, per channel: a tint of 0.2
            // over a card value of 1.0 gives 0.72.
            fill = QColor::fromRgbF(tint.redF() * 0.35f + fill.redF() * 0.65f,
                                    tint.greenF() * 0.35f + fill.greenF() * 0.65f,
                                    tint.blueF() * 0.35f + fill.blueF() * 0.65f);
        }
        const bool focused = hasFocus();
        painter.setPen(QPen(focused ? theme().primary : theme().cardBorder, focused ? 2 : 1));
        painter.setBrush(fill);
        // Inset by 1 because a pen is centred on its path: the 2 pixel focus border reaches 1
        // pixel outwards and so ends at the card's edge.
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), 12, 12);

        // sourceFirst asks lang1 and expects lang2; the other direction swaps them. In both, lang2
        // is the term set in the Chinese font, hence !askSource for the asked term and askSource
        // for the answer.
        const bool askSource = m_direction == ReviewDirection::sourceFirst;
        const QString asked = askSource ? m_word->lang1() : m_word->lang2();
        const QString answer = askSource ? m_word->lang2() : m_word->lang1();
        const auto termFont = [](bool chinese, int px) {
            return chinese ? kit::chineseFont(pixelFont(px, true)) : pixelFont(px, true);
        };
        const QRectF inner = card.adjusted(24, 20, -24, -20);
        // One run of lines in a single font and colour; gap is the space above it. Collecting the
        // blocks first lets their total height be known before drawing starts.
        struct Block {
            QStringList lines;
            QFont font;
            QColor colour;
            double gap;
        };
        QList<Block> blocks;
        if (!back) {
            const QFont f = termFont(!askSource, 30);
            blocks.append({kit::wrappedLines(asked, f, inner.width(), 3), f, theme().onSurface, 0});
            blocks.append({{u"タップまたはスペースで答えを表示"_s}, pixelFont(12), theme().onSurfaceVariant, 16});
        } else {
            const QFont small = termFont(!askSource, 16);
            blocks.append({kit::wrappedLines(asked, small, inner.width(), 2), small, theme().onSurfaceVariant, 0});
            const QFont f = termFont(askSource, 30);
            blocks.append({kit::wrappedLines(answer, f, inner.width(), 3), f, theme().onSurface, 12});
            // An empty memo adds no block, so its gap does not push the answer off centre.
            if (!m_word->memo().isEmpty()) {
                const QFont memoFont = pixelFont(14);
                blocks.append(
                    {kit::wrappedLines(m_word->memo(), memoFont, inner.width(), 6), memoFont, theme().onSurface, 16});
            }
        }
        // Sums gaps and line heights with the same metrics the drawing loop uses; the two must
        // agree or the column is no longer centred. With 300 available and 200 used, text starts
        // 50 below the top of the inner area. If the text is taller than the area, the offset is 0
        // and it runs on downwards.
        double used = 0;
        for (const Block& b : blocks) used += b.gap + double(b.lines.size()) * QFontMetricsF(b.font).lineSpacing();
        double y = inner.top() + std::max(0.0, (inner.height() - used) / 2);
        // Set after the transform, so the clip turns with the card and cuts text that is too tall
        // for it.
        painter.setClipRect(card);
        for (const Block& b : blocks) {
            y += b.gap;
            painter.setFont(b.font);
            painter.setPen(b.colour);
            const double line = QFontMetricsF(b.font).lineSpacing();
            for (const QString& text : b.lines) {
                painter.drawText(QRectF(inner.left(), y, inner.width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                                 text);
                y += line;
            }
        }
    }

private:
    // Gives assistive tools the asked term as name, and the answer as description only once the
    // card is flipped, so the answer is not given away early. The flipped property exposes the
    // same state on the widget.
    void refreshDescription(bool back) {
        if (!m_word) return;
        const bool askSource = m_direction == ReviewDirection::sourceFirst;
        setAccessibleName(askSource ? m_word->lang1() : m_word->lang2());
        setAccessibleDescription(back ? (askSource ? m_word->lang2() : m_word->lang1()) : QString());
        setProperty("flipped", back);
    }

    // Empty until the first showWord(); until then nothing is painted.
    std::optional<DictionaryEntry> m_word;
    ReviewDirection m_direction = ReviewDirection::sourceFirst;
    // 0 is the front, 1 the back; values between are a turn under way.
    double m_progress = 0;
    QVariantAnimation* m_flip;
};

// Builds all four views, wires buttons, keys and model signals, and then starts loading. The clock
// gives microseconds and the model works in milliseconds, hence the division: 1,500,000 becomes
// 1500.
ReviewPage::ReviewPage(AppContainer& container, QWidget* parent)
    : QWidget(parent),
      m_container(container),
      m_model(container.userRepositoryProvider.read(), container.reviewStatesProvider.read(),
              container.reviewSettingsProvider.read(),
              [&container] { return container.platform().clock->nowMicrosecondsSinceEpoch() / 1000; }) {
    setObjectName(u"reviewPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBar = new kit::TopBar(u"今日の復習"_s, this);
    kit::IconButton* back = m_topBar->addBackButton(u"戻る"_s);
    connect(back, &QAbstractButton::clicked, this, &ReviewPage::goBack);
    m_undoButton = m_topBar->addAction(u"undo", u"元に戻す"_s);
    m_undoButton->setObjectName(u"undoRatingButton"_s);
    connect(m_undoButton, &QAbstractButton::clicked, this, [this] { m_model.undo(); });
    layout->addWidget(m_topBar);

    // refresh() chooses the visible view; the other three stay alive behind it, so their widgets
    // can be updated at any time.
    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    m_loadingView = new QWidget;
    m_loadingView->setObjectName(u"reviewLoadingView"_s);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addWidget(new kit::CircularProgress(48, m_loadingView), 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(u"reviewErrorView"_s);
    auto* errorColumn = kit::centredColumn(*m_errorView, QMargins(16, 16, 16, 16), columnWidth);
    errorColumn->addStretch(1);
    errorColumn->addWidget(
        textLabel(u"復習の記録を読み込めませんでした"_s, kit::TextStyle::Title, u"reviewErrorTitle"_s));
    m_errorText = textLabel(QString(), kit::TextStyle::Small, u"reviewErrorText"_s);
    errorColumn->addWidget(m_errorText);
    auto* retry = new kit::Button(u"再試行"_s, kit::ButtonVariant::Filled, u"refresh");
    retry->setObjectName(u"reviewRetryButton"_s);
    // Reloads from the beginning through the same path as opening the page.
    connect(retry, &QAbstractButton::clicked, this, [this] { begin(); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_body->addWidget(m_errorView);

    m_startView = buildStartView();
    m_body->addWidget(m_startView);
    m_sessionView = buildSessionView();
    m_body->addWidget(m_sessionView);

    // Makes one shortcut per key sequence of an action. The context limits them to times when the
    // focus is on this page or a child of it, which is why refreshSession() keeps the focus on the
    // card.
    const auto bind = [this](KeyAction keyAction, auto action) {
        for (const QKeySequence& keys : keyboardShortcut(keyAction).keys) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
        }
    };
    // The key reveals the answer but does not turn the card back. The m_inSession test matters
    // because the model keeps its card while the start screen is shown.
    bind(KeyAction::showReviewAnswer, [this] {
        if (m_inSession && !m_model.flipped()) m_model.flip();
    });
    const std::pair<KeyAction, ReviewRating> ratings[] = {{KeyAction::rateAgain, ReviewRating(1)},
                                                          {KeyAction::rateHard, ReviewRating(2)},
                                                          {KeyAction::rateGood, ReviewRating(3)},
                                                          {KeyAction::rateEasy, ReviewRating(4)}};
    // Ratings from the keyboard count only in a running session and after the flip, so a key
    // pressed early cannot rate a card whose answer has not been seen.
    for (const auto& [keyAction, rating] : ratings) {
        bind(keyAction, [this, rating] {
            if (m_inSession && m_model.flipped()) m_model.rate(rating);
        });
    }
    // Works on the start screen too. There the undone card becomes the model's current one again,
    // but the page stays on the start screen until the user continues.
    bind(KeyAction::undoRating, [this] {
        if (m_model.canUndo()) m_model.undo();
    });

    connect(&m_model, &ReviewSessionModel::changed, this, &ReviewPage::refresh);
    connect(&m_model, &ReviewSessionModel::problem, this,
            [this](const QString& message) { kit::showSnackbar(this, message); });
    // Restored data can replace the words and schedules, so the queue is built anew and the
    // running session ends.
    connect(&m_container.backupRestoredProvider, &StateCellSignals::changed, this, [this] { begin(); });

    refresh();
    // Comes last because the coroutine runs at once up to its first suspension: the model reports
    // its loading state during this call, and refresh() then needs every widget and connection
    // made above.
    begin();
}

ReviewPage::~ReviewPage() = default;

// Loads the model and enters the session if it has a card to show. Callers drop the returned task;
// the coroutine runs on by itself.
QCoro::Task<> ReviewPage::begin() {
    QPointer self(this);
    // Cleared first so that the model's signals during loading cannot bring up a session view with
    // old content.
    m_inSession = false;
    co_await m_model.start();
    // The page may be closed while the model loads, and members must not be touched after that.
    if (!self) co_return;
    // Opened with cards to review, the session starts at once.
    m_inSession = m_model.phase() == ReviewSessionModel::Phase::reviewing;
    // The model's last signal arrived while m_inSession was still false, so the view has to be
    // chosen once more.
    refresh();
}

// Leaves in two steps: from a session to the start screen, and from there off the page. The first
// step does not touch the model, so the current card, its flipped state and the undo steps are
// still there on return.
void ReviewPage::goBack() {
    if (m_inSession) {
        m_inSession = false;
        refresh();
        return;
    }
    Navigator::popIfTop(this);
}

// Lays out the start screen with empty labels and charts; refreshStart() fills them each time the
// screen is shown. The scroll area takes ownership of the page widget.
QWidget* ReviewPage::buildStartView() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"reviewStartView"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = kit::centredColumn(*page, QMargins(16, 16, 16, 16), columnWidth);
    column->setSpacing(12);

    m_todayTitle = textLabel(QString(), kit::TextStyle::Title, u"reviewTodayTitle"_s);
    column->addWidget(m_todayTitle);
    m_todayCounts = textLabel(QString(), kit::TextStyle::Body, u"reviewTodayCounts"_s);
    column->addWidget(m_todayCounts);
    m_startButton = new kit::Button(u"復習を始める"_s, kit::ButtonVariant::Filled, u"play_arrow");
    m_startButton->setObjectName(u"startReviewButton"_s);
    connect(m_startButton, &QAbstractButton::clicked, this, [this] {
        // Without a current card there is nothing a session could show.
        if (m_model.phase() != ReviewSessionModel::Phase::reviewing) return;
        m_inSession = true;
        refresh();
    });
    column->addWidget(m_startButton, 0, Qt::AlignHCenter);

    column->addSpacing(12);
    column->addWidget(
        textLabel(u"これから30日の復習予定"_s, kit::TextStyle::Section, u"forecastTitle"_s, Qt::AlignLeft));
    m_forecast = new kit::BarChart;
    m_forecast->setObjectName(u"reviewForecast"_s);
    m_forecast->setAccessibleName(u"これから30日の復習予定"_s);
    m_forecast->setMinimumHeight(140);
    column->addWidget(m_forecast);

    column->addSpacing(12);
    column->addWidget(textLabel(u"この1年の復習"_s, kit::TextStyle::Section, u"historyTitle"_s, Qt::AlignLeft));
    m_history = new kit::HeatMap;
    m_history->setObjectName(u"reviewHistory"_s);
    m_history->setAccessibleName(u"この1年の復習"_s);
    column->addWidget(m_history);
    m_historyTotal = textLabel(QString(), kit::TextStyle::Small, u"reviewHistoryTotal"_s, Qt::AlignLeft);
    column->addWidget(m_historyTotal);

    m_retention = textLabel(QString(), kit::TextStyle::Body, u"trueRetention"_s, Qt::AlignLeft);
    column->addWidget(m_retention);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// Builds the session view: progress line, card, and below it either the answer button or the
// rating buttons, which refreshSession() swaps.
QWidget* ReviewPage::buildSessionView() {
    auto* view = new QWidget;
    view->setObjectName(u"reviewSessionView"_s);
    auto* column = kit::centredColumn(*view, QMargins(16, 12, 16, 16), columnWidth);
    column->setSpacing(12);
    m_progress = textLabel(QString(), kit::TextStyle::Body, u"reviewProgress"_s);
    kit::setTextColour(*m_progress, theme().onSurfaceVariant);
    column->addWidget(m_progress);
    m_card = new ReviewCardView;
    // A tap on a flipped card is ignored, so the rating buttons do not vanish by accident.
    m_card->onTap = [this] {
        if (!m_model.flipped()) m_model.flip();
    };
    // The stretch gives the card all the height the other rows leave over.
    column->addWidget(m_card, 1);

    m_showAnswer = new kit::Button(u"答えを見る"_s, kit::ButtonVariant::Filled);
    m_showAnswer->setObjectName(u"showAnswerButton"_s);
    connect(m_showAnswer, &QAbstractButton::clicked, this, [this] { m_model.flip(); });
    column->addWidget(m_showAnswer, 0, Qt::AlignHCenter);

    m_ratings = new QWidget;
    m_ratings->setObjectName(u"ratingButtons"_s);
    auto* grid = new QGridLayout(m_ratings);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Object names in rating order; each interval label gets the button's name with Interval
    // added, such as rateGoodButtonInterval.
    static const char* const names[] = {"rateAgainButton", "rateHardButton", "rateGoodButton", "rateEasyButton"};
    for (int i = 0; i < 4; ++i) {
        const bool again = i == 0;
        // The first button is marked as the dangerous choice and the third is filled as the most
        // prominent; the second and fourth share the plain tonal look.
        auto* button = new kit::Button(ratingNames()[size_t(i)], again    ? kit::ButtonVariant::DangerTonal
                                                                 : i == 2 ? kit::ButtonVariant::Filled
                                                                          : kit::ButtonVariant::Tonal);
        button->setObjectName(QString::fromLatin1(names[i]));
        // Shows the rating's number beside its name, as in 難しい (2).
        button->setToolTip(ratingNames()[size_t(i)] + u" ("_s + QString::number(i + 1) + u")"_s);
        button->setMinimumWidth(40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this, [this, i] { m_model.rate(ReviewRating(i + 1)); });
        auto* interval = textLabel(QString(), kit::TextStyle::Small, QString::fromLatin1(names[i]) + u"Interval"_s);
        m_rateButtons[size_t(i)] = button;
        m_intervalLabels[size_t(i)] = interval;
    }
    column->addWidget(m_ratings);
    // Puts the buttons and labels into the grid for the first time, which also gives them their
    // parent.
    placeRatings(false);
    return view;
}

// Arranges the ratings in one or two rows, with each interval directly under its button. Widgets
// not yet in the grid pass through the removal unharmed, so the first call needs no special case.
void ReviewPage::placeRatings(bool twoRows) {
    auto* grid = static_cast<QGridLayout*>(m_ratings->layout());
    for (size_t i = 0; i < 4; ++i) {
        grid->removeWidget(m_rateButtons[i]);
        grid->removeWidget(m_intervalLabels[i]);
    }
    // Four in a row need about 100 pixels each; narrower windows stack them two by two.
    for (int i = 0; i < 4; ++i) {
        // Integer division pairs the buttons, and the factor 2 leaves a row for the intervals. For
        // i = 3 the narrow layout gives row 2, column 1 with the interval in row 3; the wide one
        // gives row 0, column 3 with the interval in row 1.
        const int row = twoRows ? (i / 2) * 2 : 0;
        const int column = twoRows ? i % 2 : i;
        grid->addWidget(m_rateButtons[size_t(i)], row, column);
        grid->addWidget(m_intervalLabels[size_t(i)], row + 1, column);
    }
    m_twoRows = twoRows;
}

void ReviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 479 pixels gives two rows, 480 gives one. The grid is rebuilt only when the width crosses
    // this limit, not on each resize step.
    const bool twoRows = width() < 480;
    if (twoRows != m_twoRows) placeRatings(twoRows);
}

// Brings the whole page in line with the model and m_inSession. It keeps no state of its own
// besides ending a finished session, so it can be called as often as needed.
void ReviewPage::refresh() {
    using Phase = ReviewSessionModel::Phase;
    const Phase phase = m_model.phase();
    // Outside a session the undo button appears once something has been rated, so the last rating
    // can still be taken back after the final card.
    m_undoButton->setVisible(m_inSession || m_model.reviewedCount() > 0);
    m_undoButton->setEnabled(m_model.canUndo());
    if (phase == Phase::loading) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    if (phase == Phase::failed) {
        m_errorText->setText(m_model.failure());
        m_body->setCurrentWidget(m_errorView);
        return;
    }
    // With no card left, the page falls back to the start screen, which then reports that today's
    // review is done.
    if (phase == Phase::finished) m_inSession = false;
    if (m_inSession) {
        refreshSession();
        m_body->setCurrentWidget(m_sessionView);
    } else {
        refreshStart();
        m_body->setCurrentWidget(m_startView);
    }
}

// Recomputes texts and charts from the stored states, so ratings just given already count.
void ReviewPage::refreshStart() {
    const bool any = m_model.phase() == ReviewSessionModel::Phase::reviewing;
    // The model has taken the current card out of its queues, so it is added back to the count it
    // belongs to: with 4 due cards waiting and a due one on display, this shows 5. A current card
    // exists whenever the phase is reviewing, which makes reading shown() valid here.
    const qsizetype due = m_model.dueLeft() + (any && !m_model.shown()->isNew ? 1 : 0);
    const qsizetype fresh = m_model.newLeft() + (any && m_model.shown()->isNew ? 1 : 0);
    if (any) {
        m_todayTitle->setText(m_model.reviewedCount() > 0 ? u"復習の途中です"_s : u"今日の復習があります"_s);
    } else {
        m_todayTitle->setText(u"今日の復習は終わりました"_s);
    }
    QString counts = u"復習 %1枚・新しい単語 %2枚"_s.arg(due).arg(fresh);
    if (m_model.laterToday() > 0) counts += u"（あと%1枚は時間をおいて出ます）"_s.arg(m_model.laterToday());
    if (m_model.reviewedCount() > 0) counts += u"\n今回 %1枚を評価しました"_s.arg(m_model.reviewedCount());
    m_todayCounts->setText(counts);
    m_startButton->setVisible(any);
    m_startButton->setText(m_model.reviewedCount() > 0 ? u"続ける"_s : u"復習を始める"_s);

    const ReviewStates& states = m_container.reviewStatesProvider.read().state();
    const qint64 now = m_container.platform().clock->nowMicrosecondsSinceEpoch() / 1000;
    // Days begin at the hour set in the review settings, so shortly after midnight the review day
    // can still be the previous date.
    const ReviewDay day = ReviewDay::local(m_container.reviewSettingsProvider.read().state().dayStartHour);
    const QDate today = day.dayOf(now);
    std::vector<int> forecast = reviewForecast(states, now, day, 30);
    QStringList labels;
    // One label per forecast day: the first reads 今日, the rest are dates such as 4/9.
    for (int i = 0; i < 30; ++i) labels << (i == 0 ? u"今日"_s : today.addDays(i).toString(u"M/d"_s));
    m_forecast->setValues(std::move(forecast), labels, 7);
    std::vector<int> history = reviewHistory(states, now, day, 365);
    qint64 total = 0;
    int activeDays = 0;
    // Has to run before history is moved into the chart. Day counts of 0, 5, 0 and 3 give a total
    // of 8 on 2 active days.
    for (int n : history) {
        total += n;
        activeDays += n > 0;
    }
    // The weekday, 1 for Monday to 7 for Sunday, tells the heat map where today falls in its week.
    m_history->setValues(std::move(history), today.dayOfWeek());
    m_historyTotal->setText(u"%1回の評価・%2日"_s.arg(total).arg(activeDays));
    const std::optional<double> retention = trueRetention(states, now, 30);
    // The value is a fraction: 0.912 is shown as 91.2%. No value gives a text saying there is no
    // record yet, instead of 0%.
    m_retention->setText(retention ? u"実際の正答率（直近30日、復習中のカード）: %1%"_s.arg(*retention * 100, 0, 'f', 1)
                                   : u"実際の正答率（直近30日、復習中のカード）: まだ記録がありません"_s);
}

// Copies the current card and its four possible intervals into the session view. shown() computes
// these anew on each call, so the result is taken once and reused.
void ReviewPage::refreshSession() {
    const std::optional<ReviewSessionModel::Shown> shown = m_model.shown();
    if (!shown) return;
    m_progress->setText(u"復習 %1・新規 %2"_s.arg(m_model.dueLeft() + (shown->isNew ? 0 : 1))
                            .arg(m_model.newLeft() + (shown->isNew ? 1 : 0)));
    // A flipped card that is already on display is left alone; otherwise each model signal, such
    // as the end of saving, would throw it back to its front. The direction is compared as well
    // because one word can be asked both ways. An unflipped card is always set again, which also
    // brings an undone card back front side up.
    if (m_card->property("wordId").toString() != shown->word.id() ||
        m_card->property("direction").toInt() != int(shown->direction) || !m_model.flipped()) {
        m_card->showWord(shown->word, shown->direction);
        m_card->setProperty("wordId", shown->word.id());
        m_card->setProperty("direction", int(shown->direction));
    }
    // Must follow showWord(), which resets the progress to 0; the turn then starts from the front.
    m_card->setFlipped(m_model.flipped());
    m_showAnswer->setVisible(!m_model.flipped());
    m_ratings->setVisible(m_model.flipped());
    for (size_t i = 0; i < 4; ++i) {
        m_intervalLabels[i]->setText(shown->intervals[i]);
        // The interval is a separate label, so it is added to the button's spoken name.
        m_rateButtons[i]->setAccessibleName(ratingNames()[i] + u" "_s + shown->intervals[i]);
        // While a rating or an undo is being stored the model refuses further ratings, and the
        // buttons show that.
        m_rateButtons[i]->setEnabled(!m_model.busy());
    }
    // Buttons that had the focus may just have been hidden or disabled. Moving it to the card
    // keeps it inside the page, where the shortcuts work.
    if (!m_card->hasFocus()) m_card->setFocus(Qt::OtherFocusReason);
}
