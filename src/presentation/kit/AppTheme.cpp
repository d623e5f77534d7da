/*
 * Turns one set of colours into the look of a Qt Widgets application. The colours fill the named
 * placeholders of a style sheet template and the roles of an application palette. An
 * application-wide event filter then hands the finished sheet to each parentless window as it is
 * polished, except Qt's own dialogs and their popups, and child widgets inherit it. Applying the
 * theme has to come before windows are polished, because the filter acts only on the polish event.
 * The helpers at the end mark widgets with dynamic properties that the sheet's selectors test, so
 * a change to a widget already polished needs a repolish.
 */
#include "presentation/kit/AppTheme.h"

#include "presentation/kit/MaterialIcon.h"

#include "presentation/kit/AppStyle.h"
#include "presentation/kit/FocusRing.h"
#include "presentation/kit/InputRules.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace kit {
namespace {

// Reads 0xAARRGGBB. QColor's own constructor from a QRgb ignores the alpha byte, while fromRgba
// keeps it.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// Works on a copy and replaces the alpha rather than scaling it, so the colour's earlier opacity
// is lost. `opacity` runs from 0 to 1.
QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Material state layers drawn as opaque colours, so the style sheet needs no stacking.
QColor mix(const QColor& base, const QColor& layer, double amount) {
    // Moves each channel from `a` towards `b`: amount 0 gives the base and 1 gives the layer. For
    // example, red 74 under red 253 at 0.08 is 74 + 179 * 0.08 = 88.32, rounded to 88.
    const auto blend = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
    // Built from three channels, so the result is opaque whatever alpha the inputs had.
    return QColor(blend(base.red(), layer.red()), blend(base.green(), layer.green()), blend(base.blue(), layer.blue()));
}

// Writes a colour in a form the style sheet parser reads: #rrggbb when opaque, otherwise rgba()
// with the alpha as an integer up to 255. The hover token, onSurface at 0.08, becomes rgba(42, 51,
// 57, 20).
QString css(const QColor& colour) {
    if (colour.alpha() == 255) return colour.name(QColor::HexRgb);
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

// The sheet before its colours are filled in. A token is a name tight between braces, such as
// {primary}; the braces that open a rule block are followed by a space or a line break, so
// replacement cannot touch them. A new token also needs an entry in appStyleSheet, or its braces
// stay in the sheet as plain text. A class inside a namespace is written with two dashes, so
// kit--TopBar matches kit::TopBar.
QString styleSheetTemplate() {
    // Several sizes depend on each other. An outlined button is 38 px plus a 1 px border above and
    // below, which equals the 40 px of the borderless variants. A focused field's border grows
    // from 1 to 2 px while its padding shrinks by 1 px (9 + 1 = 8 + 2), so the text does not shift
    // when focus arrives. Between selectors of equal weight the later rule wins, so the order of
    // the rules matters too.
    return uR"(
QToolTip { background: {inverseSurface}; color: {inverseOnSurface}; border: none; border-radius: 4px;
    padding: 4px 8px; font-size: 12px; }

kit--TopBar { background: {topBar}; border: none; }
kit--TopBar QLabel#topBarTitle { font-size: 20px; color: {topBarText}; }

kit--IconButton { background: transparent; border: none; border-radius: 20px; }
kit--IconButton:hover { background: {hover}; }
kit--IconButton:pressed { background: {pressed}; }

QFrame[variant="card"] { background: {card}; border: 1px solid {cardBorder}; border-radius: 12px; }
QFrame[variant="divider"] { background: {outlineVariant}; border: none; }

QPushButton { background: transparent; color: {primary}; border: 1px solid {outline}; border-radius: 20px;
    min-height: 38px; max-height: 38px; padding: 0 24px; font-size: 14px; }
QPushButton:hover { background: {primaryHover}; }
QPushButton:pressed { background: {primaryPressed}; }
QPushButton:disabled { color: {disabledText}; border-color: {disabledFill}; }
QPushButton[variant="filled"] { background: {primary}; color: {onPrimary}; border: none;
    min-height: 40px; max-height: 40px; }
QPushButton[variant="filled"]:hover { background: {primaryFillHover}; }
QPushButton[variant="filled"]:pressed { background: {primaryFillPressed}; }
QPushButton[variant="tonal"] { background: {secondaryContainer}; color: {onSecondaryContainer}; border: none;
    min-height: 40px; max-height: 40px; }
QPushButton[variant="tonal"]:hover { background: {secondaryContainerHover}; }
QPushButton[variant="tonal"]:pressed { background: {secondaryContainerPressed}; }
QPushButton[variant="text"] { border: none; padding: 0 12px; min-height: 40px; max-height: 40px; }
QPushButton[leadingIcon="true"] { padding: 0 24px 0 16px; }
QPushButton[variant="text"][leadingIcon="true"] { padding: 0 16px 0 12px; }
QPushButton[variant="danger"] { background: {error}; color: {onError}; border: none;
    min-height: 40px; max-height: 40px; }
QPushButton[variant="danger"]:hover { background: {errorFillHover}; }
QPushButton[variant="danger"]:pressed { background: {errorFillPressed}; }
QPushButton[variant="dangerTonal"] { background: {errorContainer}; color: {onErrorContainer}; border: none;
    min-height: 40px; max-height: 40px; }
QPushButton[variant="fab"] { background: {primaryContainer}; color: {onPrimaryContainer}; border: none;
    border-radius: 16px; min-height: 56px; max-height: 56px; padding: 0 20px; }
QPushButton[variant="fab"]:hover { background: {primaryContainerHover}; }
QPushButton[variant="fab"]:pressed { background: {primaryContainerPressed}; }
QPushButton[variant="filled"]:disabled, QPushButton[variant="tonal"]:disabled,
QPushButton[variant="danger"]:disabled, QPushButton[variant="dangerTonal"]:disabled,
QPushButton[variant="fab"]:disabled { background: {disabledFill}; color: {disabledText}; }
QPushButton[variant="text"]:disabled { background: transparent; }
QPushButton[variant="dangerText"] { color: {error}; border: none; padding: 0 12px; min-height: 40px; max-height: 40px; }
QPushButton[variant="dangerText"]:hover { background: {errorHover}; }
QPushButton[variant="dangerText"]:pressed { background: {errorPressed}; }
QPushButton[variant="dangerText"]:disabled { background: transparent; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox {
    background: transparent; border: 1px solid {outline}; border-radius: 8px; padding: 9px 12px;
    selection-background-color: {primaryContainer}; selection-color: {onPrimaryContainer}; }
QTextEdit, QPlainTextEdit { padding: 5px 8px; }
QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover, QSpinBox:hover { border-color: {onSurface}; }
QLineEdit:focus, QSpinBox:focus { border: 2px solid {primary}; padding: 8px 11px; }
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid {primary}; padding: 4px 7px; }
QLineEdit[error="true"], QTextEdit[error="true"], QPlainTextEdit[error="true"] { border-color: {error}; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled {
    color: {disabledText}; border-color: {disabledFill}; }
QTextBrowser, QTextBrowser:hover, QTextBrowser:focus { border: none; padding: 0; background: transparent; }
QComboBox QAbstractItemView { background: {surfaceContainer}; border: none; padding: 4px 0;
    selection-background-color: {hover}; selection-color: {onSurface}; outline: none; }

QLabel[textStyle="small"] { font-size: 12px; color: {onSurfaceVariant}; }
QLabel[textStyle="title"] { font-size: 20px; }
QLabel[textStyle="dialogTitle"] { font-size: 22px; }
QLabel[textStyle="headline"] { font-size: 28px; font-weight: bold; }
QLabel[textStyle="term"] { font-weight: bold; }
QLabel[textStyle="error"] { font-size: 12px; color: {error}; }
QLabel[textStyle="section"] { color: {primary}; }

kit--Dialog { background: transparent; }

QListView, QListWidget, QTreeView { background: transparent; border: none; outline: none; }
QListView::item, QListWidget::item { min-height: 48px; padding: 0 16px; border-bottom: 1px solid {outlineVariant}; }
QListView::item:hover, QListWidget::item:hover { background: {hover}; }
QListView::item:selected, QListWidget::item:selected { background: {secondaryContainer};
    color: {onSecondaryContainer}; }
QPushButton[variant="listRow"], QFrame[variant="listRow"] { background: transparent; border: none;
    border-bottom: 1px solid {outlineVariant}; border-radius: 0; min-height: 56px; max-height: 16777215px;
    padding: 8px 16px; text-align: left; color: {onSurface}; }
QPushButton[variant="listRow"]:hover { background: {hover}; }

QMenu { background: {surfaceContainer}; border: none; border-radius: 4px; padding: 8px 0; }
QMenu::item { padding: 10px 24px 10px 12px; min-height: 28px; }
QMenu::item:selected { background: {hover}; }
QMenu::separator { height: 1px; background: {outlineVariant}; margin: 8px 0; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: {outlineVariant}; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover { background: {outline}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QCheckBox, QRadioButton { spacing: 12px; min-height: 32px; }
)"_s;
}

// Qt's own dialogs (the file chooser, message boxes) are drawn by Qt's rules alone: the app's rules would turn
// their views transparent over a dark window. Without a parent they are roots of their own, so the sheet is
// given to every other root window as it is first polished, and the app's widgets inherit it from there.
bool isQtsOwnDialog(const QWidget& window) {
    // Any QDialog that does not descend from kit::Dialog counts as Qt's own and gets no sheet. The
    // test compares class names through the meta-object, so it needs no include of the dialog
    // class, but renaming that class or its namespace means changing this string.
    return qobject_cast<const QDialog*>(&window) && !window.inherits("kit::Dialog");
}

// A completion list is a root popup too; it belongs to the field it completes, which keeps the focus meanwhile.
bool isPopupOfQtsOwnDialog(const QWidget& window) {
    // Only popups are considered; any other root window goes on to be styled.
    if (window.windowType() != Qt::Popup) return false;
    // Null while no widget of the application has the focus, in which case the popup is styled
    // like the app's own.
    const QWidget* field = QApplication::focusWidget();
    // A popup that holds the focus itself says nothing about which window opened it, so it does
    // not count as belonging to a dialog.
    return field && field->window() != &window && isQtsOwnDialog(*field->window());
}

// Application-wide event filter that adds the app's sheet to root windows. It sits on windows
// rather than on QApplication, since a sheet set there would reach Qt's own dialogs as well.
class WindowStyler final : public QObject {
public:
    // The application is the parent, so the filter lives as long as the application and is deleted
    // with it.
    WindowStyler(QApplication& app, QString sheet) : QObject(&app), m_sheet(std::move(sheet)) {
        // Installed on the application object, the filter sees the events of every widget before
        // the widgets do, so its first test has to stay cheap.
        app.installEventFilter(this);
    }

protected:
    // Returns false on every path: the filter only observes, and the widget must still receive its
    // own Polish event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The isWidgetType test is what makes the static_cast below valid, as events for objects
        // that are not widgets pass through here too.
        if (event->type() != QEvent::Polish || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A widget with a parent is skipped because it inherits the sheet from its ancestors;
        // giving it the sheet again would only repeat the rules.
        if (widget->parentWidget() || !widget->isWindow() || isQtsOwnDialog(*widget) || isPopupOfQtsOwnDialog(*widget))
            return false;
        // A window can be polished more than once. Without this mark each further pass would put
        // another copy of the sheet in front of its rules.
        if (widget->property(styledProperty).toBool()) return false;
        // Marked before the sheet is set, so that a Polish event arising from setStyleSheet would
        // find the window already done.
        widget->setProperty(styledProperty, true);
        // The window's own rules, set before it was polished, come after the app's and so win over them.
        widget->setStyleSheet(m_sheet + widget->styleSheet());
        return false;
    }

private:
    // Dynamic property stored on the window itself, so the mark disappears with the window and no
    // list of styled windows has to be kept.
    static constexpr const char* styledProperty = "kitStyledWindow";
    // The finished sheet with its colours filled in, fixed when the filter is created.
    QString m_sheet;
};

}  // namespace

// Assigns each field of AppTheme. A field added to the struct needs a value here, or it stays an
// invalid QColor. Most values are literals, but a few near the end are derived from fields set
// earlier, so they must stay below them.
AppTheme buildAppTheme() {
    AppTheme t;
    t.primary = argb(0xFF4A6574);
    t.onPrimary = argb(0xFFFDFCF8);
    t.primaryContainer = argb(0xFFC5D6DE);
    t.onPrimaryContainer = argb(0xFF1E2A32);
    t.secondary = argb(0xFF6E9B8E);
    t.onSecondary = argb(0xFFFDFCF8);
    t.secondaryContainer = argb(0xFFC5DDD4);
    t.onSecondaryContainer = argb(0xFF1A2824);
    t.tertiary = argb(0xFFD8CCA8);
    t.onTertiary = argb(0xFF2C281E);
    t.tertiaryContainer = argb(0xFFEDE6D4);
    t.onTertiaryContainer = argb(0xFF3D3828);
    // Roles the theme does not replace, as the fidelity scheme of seed FF5B7C8D generates them.
    t.error = argb(0xFFBA1A1A);
    t.onError = argb(0xFFFFFFFF);
    t.errorContainer = argb(0xFFFFDAD6);
    t.onErrorContainer = argb(0xFF93000A);
    t.surface = argb(0xFFF7F5F0);
    t.onSurface = argb(0xFF2A3339);
    t.onSurfaceVariant = argb(0xFF5C656B);
    t.surfaceContainerLowest = argb(0xFFFDFCF8);
    t.surfaceContainerLow = argb(0xFFF3F0EA);
    t.surfaceContainer = argb(0xFFEDEAE3);
    t.surfaceContainerHigh = argb(0xFFE6E2DA);
    t.surfaceContainerHighest = argb(0xFFDEDAD2);
    t.outline = argb(0xFF9CA8AE);
    t.outlineVariant = argb(0xFFD0D5D8);
    t.inverseSurface = argb(0xFF2F3132);
    t.inverseOnSurface = argb(0xFFF1F0F2);
    t.inversePrimary = argb(0xFFA9CBDE);
    t.surfaceTint = argb(0xFF4A6574);
    t.scrim = argb(0xFF000000);

    t.topBarBackground = argb(0xFFF7F5F0);
    // Copies onSurface, so it has to follow that assignment.
    t.topBarForeground = t.onSurface;
    t.card = argb(0xFFFDFCF8);
    // Stays translucent, so the border takes on some of whatever lies beneath it; css() therefore
    // writes it as rgba().
    t.cardBorder = withAlpha(t.outlineVariant, 0.6);
    // Has to equal `primary`: the sheet paints the resting filled button with {primary} but mixes
    // its hover and pressed shades from this field.
    t.filledButtonBackground = argb(0xFF4A6574);
    t.filledButtonForeground = argb(0xFFFDFCF8);
    return t;
}

// Produces the sheet by replacing each token of the template with its colour as text. It depends
// on nothing but `t` and changes no state.
QString appStyleSheet(const AppTheme& t) {
    // Hover is an 8 % layer of the content colour and pressed a 12 % one. Controls without a fill
    // of their own get the layer as a translucent colour, so whatever lies behind shows through;
    // filled ones get an opaque mix of fill and content colour. The onPrimary token takes the
    // filled button's foreground.
    const QHash<QString, QColor> tokens{
        {u"primary"_s, t.primary},
        {u"onPrimary"_s, t.filledButtonForeground},
        {u"primaryContainer"_s, t.primaryContainer},
        {u"onPrimaryContainer"_s, t.onPrimaryContainer},
        {u"secondaryContainer"_s, t.secondaryContainer},
        {u"onSecondaryContainer"_s, t.onSecondaryContainer},
        {u"error"_s, t.error},
        {u"onError"_s, t.onError},
        {u"errorContainer"_s, t.errorContainer},
        {u"onErrorContainer"_s, t.onErrorContainer},
        {u"surface"_s, t.surface},
        {u"onSurface"_s, t.onSurface},
        {u"onSurfaceVariant"_s, t.onSurfaceVariant},
        {u"surfaceContainer"_s, t.surfaceContainer},
        {u"surfaceContainerHigh"_s, t.surfaceContainerHigh},
        {u"outline"_s, t.outline},
        {u"outlineVariant"_s, t.outlineVariant},
        {u"inverseSurface"_s, t.inverseSurface},
        {u"inverseOnSurface"_s, t.inverseOnSurface},
        {u"inversePrimary"_s, t.inversePrimary},
        {u"topBar"_s, t.topBarBackground},
        {u"topBarText"_s, t.topBarForeground},
        {u"card"_s, t.card},
        {u"cardBorder"_s, t.cardBorder},
        {u"hover"_s, withAlpha(t.onSurface, 0.08)},
        {u"pressed"_s, withAlpha(t.onSurface, 0.12)},
        {u"primaryHover"_s, withAlpha(t.primary, 0.08)},
        {u"primaryPressed"_s, withAlpha(t.primary, 0.12)},
        {u"primaryFillHover"_s, mix(t.filledButtonBackground, t.filledButtonForeground, 0.08)},
        {u"primaryFillPressed"_s, mix(t.filledButtonBackground, t.filledButtonForeground, 0.12)},
        {u"secondaryContainerHover"_s, mix(t.secondaryContainer, t.onSecondaryContainer, 0.08)},
        {u"secondaryContainerPressed"_s, mix(t.secondaryContainer, t.onSecondaryContainer, 0.12)},
        {u"primaryContainerHover"_s, mix(t.primaryContainer, t.onPrimaryContainer, 0.08)},
        {u"primaryContainerPressed"_s, mix(t.primaryContainer, t.onPrimaryContainer, 0.12)},
        {u"errorHover"_s, withAlpha(t.error, 0.08)},
        {u"errorPressed"_s, withAlpha(t.error, 0.12)},
        {u"errorFillHover"_s, mix(t.error, t.onError, 0.08)},
        {u"errorFillPressed"_s, mix(t.error, t.onError, 0.12)},
        {u"disabledFill"_s, withAlpha(t.onSurface, 0.12)},
        {u"disabledText"_s, withAlpha(t.onSurface, 0.38)},
    };
    QString sheet = styleSheetTemplate();
    // QHash iterates in no fixed order, which does no harm here: the key is matched with both
    // braces, so {primary} never hits part of {primaryHover}, and the inserted colours contain no
    // braces that could form a new token.
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) sheet.replace(u'{' + it.key() + u'}', css(it.value()));
    return sheet;
}

// Sets the style, palette and font on the application, then installs the window filter, the focus
// ring and the input rules. QApplication takes ownership of the style object.
void applyAppTheme(QApplication& app, const AppTheme& t) {
    // Built on Fusion, which honours the palette on every platform, so the app looks the same everywhere.
    app.setStyle(new AppStyle);

    // The palette colours what the sheet does not reach, including Qt's own dialogs. setColor
    // without a group writes the active, inactive and disabled groups alike.
    QPalette palette;
    palette.setColor(QPalette::Window, t.surface);
    palette.setColor(QPalette::WindowText, t.onSurface);
    palette.setColor(QPalette::Base, t.surfaceContainerLowest);
    palette.setColor(QPalette::AlternateBase, t.surfaceContainerLow);
    palette.setColor(QPalette::Text, t.onSurface);
    palette.setColor(QPalette::Button, t.surfaceContainerLow);
    palette.setColor(QPalette::ButtonText, t.onSurface);
    palette.setColor(QPalette::BrightText, t.onError);
    palette.setColor(QPalette::Highlight, t.primary);
    palette.setColor(QPalette::HighlightedText, t.onPrimary);
    palette.setColor(QPalette::ToolTipBase, t.inverseSurface);
    palette.setColor(QPalette::ToolTipText, t.inverseOnSurface);
    palette.setColor(QPalette::PlaceholderText, t.onSurfaceVariant);
    palette.setColor(QPalette::Link, t.primary);
    palette.setColor(QPalette::LinkVisited, t.primary);
    palette.setColor(QPalette::Light, t.surfaceContainerLowest);
    palette.setColor(QPalette::Midlight, t.surfaceContainerHigh);
    palette.setColor(QPalette::Mid, t.outlineVariant);
    palette.setColor(QPalette::Dark, t.outline);
    palette.setColor(QPalette::Shadow, withAlpha(t.scrim, 0.3));
    // Opaque counterpart of the sheet's translucent disabled text, mixed against the window
    // surface: red goes from 247 towards 42 by 0.38, which gives 169.
    const QColor disabledText = mix(t.surface, t.onSurface, 0.38);
    // Must follow the calls above, which also wrote these roles into the disabled group and would
    // otherwise overwrite this colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    app.setPalette(palette);

    // Pixel sizes, so that type keeps its proportion to the layout's pixel grid on every platform's DPI.
    QFont font = app.font();
    // Replaces only the family list, so the other attributes of the application font carry over.
    font.setFamilies(interfaceFontFamilies());
    font.setPixelSize(14);
    app.setFont(font);

    // Keeps a repeated call from installing a second filter. The QPointer turns null when the
    // application deletes the filter, so a later QApplication in the same process gets a new one.
    static QPointer<QObject> styler;
    if (!styler) styler = new WindowStyler(app, appStyleSheet(t));
    installFocusRing(app);
    installInputRules(app);
}

// Qt tries the families in order and passes over those not installed. The last entry is Qt's
// default family, so the list still ends in a fallback where none of the three named faces exists.
QStringList interfaceFontFamilies() {
    QStringList families{u"Noto Sans CJK JP"_s, u"Hiragino Sans"_s, u"Yu Gothic UI"_s};
    families.append(QFont().defaultFamily());
    return families;
}

// Puts the Simplified Chinese faces before the whole interface list. Order decides the shapes: a
// character found in an earlier face is not looked up in the Japanese ones.
QStringList chineseFontFamilies() {
    QStringList families{u"Noto Sans CJK SC"_s, u"PingFang SC"_s, u"Microsoft YaHei"_s};
    families.append(interfaceFontFamilies());
    return families;
}

// Takes the font by value, so the caller's font is unchanged.
QFont chineseFont(QFont base) {
    base.setFamilies(chineseFontFamilies());
    return base;
}

// Starts from the font the widget has at this moment, so a later setFont on it can undo the faces.
void useChineseFace(QWidget& widget) {
    widget.setFont(chineseFont(widget.font()));
}

void setTextStyle(QLabel& label, TextStyle style) {
    // Indexed by the enum's value, so the order must match TextStyle exactly: DialogTitle is 3 and
    // picks "dialogTitle". A new style needs its name at the same position. No rule of the sheet
    // tests "body", so such a label keeps the default look.
    static const char* const names[] = {"body",     "small", "title", "dialogTitle",
                                        "headline", "term",  "error", "section"};
    label.setProperty("textStyle", QString::fromLatin1(names[static_cast<int>(style)]));
    // Qt does not evaluate property selectors again by itself when a dynamic property changes.
    repolish(label);
}

// The visible line is the background that the sheet's divider rule paints, so the frame draws no
// shape of its own. The property is set before the widget is first polished, which is why no
// repolish is needed. Without a parent, the caller owns the result until a layout or parent takes
// it.
QFrame* makeDivider(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setProperty("variant", u"divider"_s);
    line->setFrameShape(QFrame::NoFrame);
    // The thickness is fixed at one pixel and the other direction expands with the layout.
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    return line;
}

// The focus test comes first, so the keyboard check is asked only about a widget that has the
// focus.
bool hasVisibleFocus(const QWidget& widget) {
    return widget.hasFocus() && focusCameFromKeyboard(widget);
}

// Unpolish followed by polish makes the style work out the matching rules afresh, and update()
// schedules the repaint. Only the given widget is passed to the style, so another widget whose
// property changed needs its own call.
void repolish(QWidget& widget) {
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

// Built on the first call and shared by reference from then on. It is separate from the theme
// handed to applyAppTheme; the two agree when that call uses its default argument.
const AppTheme& theme() {
    static const AppTheme t = buildAppTheme();
    return t;
}

// Changes the text role in all three colour groups of the widget's present palette, so the label
// shows this colour when disabled too. The other roles are kept.
void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

// The colour is baked into the pixmap, so a label whose colour must change needs a new pixmap. The
// fixed square size keeps layouts from stretching it.
QLabel* iconLabel(QStringView name, const QColor& colour, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(materialIcon(name, colour, px).pixmap(QSize(px, px)));
    label->setFixedSize(px, px);
    return label;
}

}  // namespace kit
