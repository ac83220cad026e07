/*
 * Decides between the light and the dark theme, stores the choice, and restyles widgets to match.
 * Sheets are written in light colours; the dark form is derived by replacing known colour tokens,
 * and an override sheet is laid over windows marked as overlay roots. What a widget had before
 * (its sheet, tab icons or label image) is remembered in dynamic properties on that widget, so a
 * switch back restores it and a change by its owner is noticed. The theme in force is a property
 * of the application object, which apply_application_theme and apply_runtime_theme set before they
 * touch widgets. Widgets shown later are caught by an event filter that apply_application_theme
 * installs.
 */
#include "ui/theme.h"

#include "ui/resource_paths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStyleHints>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

const char* const PROP_THEME = "theme";
// Holds the palette taken by capture_system_palette; once set, it is not taken again.
const char* const PROP_SYSTEM_PALETTE = "_quorvaneSystemPalette";
// The sheet as its owner wrote it and its translation. theme_sheet compares the current sheet with
// both to tell its own change from the owner's.
const char* const PROP_LIGHT_SHEET = "_quorvaneLightStyleSheet";
const char* const PROP_DARK_SHEET = "_quorvaneDarkStyleSheet";
const char* const PROP_OVERLAY_ROOT = "_quorvaneThemeOverlayRoot";
// On an overlay root: the sheet the service last set, and the sheet the
// widget's owner wrote for it (kept under the override).
const char* const PROP_APPLIED_SHEET = "_quorvaneAppliedStyleSheet";
const char* const PROP_OWN_SHEET = "_quorvaneOwnStyleSheet";
// Image caches.
const char* const PROP_TAB_ICONS = "_quorvaneTabIcons";
// Softened copies stand beside the originals under the same keys, so switching back and forth
// swaps finished icons instead of recolouring them each time.
const char* const PROP_TAB_ICONS_SOFT = "_quorvaneTabIconsSoft";
const char* const PROP_LABEL_PIXMAP = "_quorvaneLabelPixmap";
const char* const PROP_LABEL_PIXMAP_SOFT = "_quorvaneLabelPixmapSoft";

const QString LIGHT = QStringLiteral("light");
const QString DARK = QStringLiteral("dark");
const QString SYSTEM = QStringLiteral("system");

// QSettings cannot be copied; returning it by value works because the object is constructed
// directly in the caller's variable.
QSettings settings_store()
{
    return QSettings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
}

// The text of a stored or passed value; empty for anything that is not a
// single text (lists, numbers, maps).
QString value_text(const QVariant& value)
{
    // Trimming and lower-casing let " Dark " match "dark". An invalid variant, as a missing
    // property gives, falls to the default branch and yields an empty text.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return value.toString().trimmed().toLower();
    default:
        return QString();
    }
}

QCoreApplication* app_or_instance(QCoreApplication* app)
{
    return app ? app : QCoreApplication::instance();
}

// These keys are the "@name" placeholders of the override sheet and the arguments of
// build_palette. The button keys exist in the dark map alone, so looking one up in this map gives
// an empty string.
const QMap<QString, QString>& light_palette()
{
    static const QMap<QString, QString> values = {
        {QStringLiteral("main_background"), QStringLiteral("#EEF2F7")},
        {QStringLiteral("sidebar_background"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("content_background"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("card_background"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("input_background"), QStringLiteral("#FBFDFF")},
        {QStringLiteral("border"), QStringLiteral("#DBE4F0")},
        {QStringLiteral("text_primary"), QStringLiteral("#1F2937")},
        {QStringLiteral("text_secondary"), QStringLiteral("#64748B")},
        {QStringLiteral("text_disabled"), QStringLiteral("#9CA3AF")},
        {QStringLiteral("primary"), QStringLiteral("#1677FF")},
        {QStringLiteral("primary_hover"), QStringLiteral("#1D4ED8")},
        {QStringLiteral("selected_background"), QStringLiteral("#E8F0FE")},
        {QStringLiteral("scrollbar"), QStringLiteral("#CBD5E1")},
        {QStringLiteral("scrollbar_hover"), QStringLiteral("#94A3B8")},
    };
    return values;
}

// selected_background is written in style sheet notation with an alpha, which QColor does not
// parse from a string; it fits sheets, but not build_palette, which does not read it.
const QMap<QString, QString>& dark_palette()
{
    static const QMap<QString, QString> values = {
        {QStringLiteral("main_background"), QStringLiteral("#1E1E1E")},
        {QStringLiteral("sidebar_background"), QStringLiteral("#202124")},
        {QStringLiteral("content_background"), QStringLiteral("#252629")},
        {QStringLiteral("card_background"), QStringLiteral("#2B2D31")},
        {QStringLiteral("input_background"), QStringLiteral("#303238")},
        {QStringLiteral("border"), QStringLiteral("#3A3D45")},
        {QStringLiteral("text_primary"), QStringLiteral("#E8EAED")},
        {QStringLiteral("text_secondary"), QStringLiteral("#AEB4C0")},
        {QStringLiteral("text_disabled"), QStringLiteral("#666B75")},
        {QStringLiteral("primary"), QStringLiteral("#9CCBFF")},
        {QStringLiteral("primary_hover"), QStringLiteral("#B9DCFF")},
        {QStringLiteral("selected_background"), QStringLiteral("rgba(120, 178, 235, 0.12)")},
        {QStringLiteral("scrollbar"), QStringLiteral("#50535B")},
        {QStringLiteral("scrollbar_hover"), QStringLiteral("#686C76")},
        {QStringLiteral("button_background"), QStringLiteral("#303238")},
        {QStringLiteral("button_hover"), QStringLiteral("#393C42")},
        {QStringLiteral("button_border"), QStringLiteral("#474A52")},
        {QStringLiteral("primary_button"), QStringLiteral("#E2E5E9")},
        {QStringLiteral("primary_button_text"), QStringLiteral("#202124")},
    };
    return values;
}

// ---- Colour translation -------------------------------------------------

enum class ColorClass { None, Primary, PrimaryLightBackground, MainBackground, White, InputBackground, Border,
                        PrimaryText, SecondaryText, DisabledText };

// Upper-cases the members so that a lookup needs just an upper-cased token.
QSet<QString> upper_set(std::initializer_list<const char*> members)
{
    QSet<QString> set;
    for (const char* m : members)
        set.insert(QString::fromLatin1(m).toUpper());
    return set;
}

// The class of an upper-case colour token, in the order the translation
// tests them (a colour that stands in two classes takes the first).
ColorClass color_class(const QString& token)
{
    // The sets are built on the first call and shared by later ones. Members must be hexadecimal
    // tokens with the leading "#", as translate_hex looks them up whole.
    static const QSet<QString> primary = upper_set(
        {"#0F46CB", "#0F5BD8", "#0F67EF", "#1554E8", "#1565E8", "#1E40AF", "#2563EB", "#3B82F6", "#4B8CF7",
         "#60A5FA", "#93BBFD", "#93C5FD", "#1677FF", "#1D4ED8"});
    static const QSet<QString> primary_light_bg = upper_set(
        {"#DBEAFE", "#E8F2FF", "#EAF2FF", "#EAF4FF", "#EDF5FF", "#EFF6FF", "#F1F7FF", "#D0DEF3", "#D3E2F8",
         "#E8F0FE"});
    static const QSet<QString> main_bg = upper_set({"#EEF2F7"});
    static const QSet<QString> input_bg = upper_set({"#F1F5F9", "#F3F4F6", "#F5F8FD", "#F7F7F7", "#F7F8FA", "#F7FAFF",
                                                     "#F7FBFF", "#F8FAFC", "#F8FBFF", "#FBFDFF"});
    static const QSet<QString> border = upper_set(
        {"#93A6BC", "#B8C5D6", "#B8CAEA", "#BFD3EB", "#BFDBFE", "#C9D5E2", "#CBD8EC", "#D1D5DB", "#D4E0F0", "#D6E4F5",
         "#D8E1EB", "#D8E1ED", "#D8E2EE", "#DAE3EF", "#DBE3EE", "#DCE5F2", "#E0E7F2", "#E1E7F0", "#E2E8F0", "#E2E8F3",
         "#E5E7EB", "#E5EAF2", "#E5EDF6", "#EDF2F7", "#CBD5E1", "#D0DEF3", "#D3D3D3", "#D3E2F8", "#DBE4F0"});
    static const QSet<QString> primary_text = upper_set(
        {"#333", "#000000", "#0F172A", "#111827", "#1E293B", "#333333", "#334155", "#374151", "#1F2937"});
    static const QSet<QString> secondary_text = upper_set(
        {"#304663", "#315997", "#33517A", "#475569", "#51657D", "#526989", "#555555", "#6B7280", "#7184A3", "#7284A3",
         "#7387A5", "#64748B", "#94A3B8"});
    static const QSet<QString> disabled_text = upper_set({"#666666", "#9CA3AF", "#D3D3D3"});

    // The order decides for shared colours. "#D0DEF3" is in the light background set and the
    // border set and counts as PrimaryLightBackground; "#D3D3D3" is in the border set and the
    // disabled text set and counts as Border, which translate_hex still turns into text_disabled
    // when the property is "color".
    if (primary.contains(token))
        return ColorClass::Primary;
    if (primary_light_bg.contains(token))
        return ColorClass::PrimaryLightBackground;
    if (main_bg.contains(token))
        return ColorClass::MainBackground;
    if (token == QLatin1String("#FFFFFF"))
        return ColorClass::White;
    if (input_bg.contains(token))
        return ColorClass::InputBackground;
    if (border.contains(token))
        return ColorClass::Border;
    if (primary_text.contains(token))
        return ColorClass::PrimaryText;
    if (secondary_text.contains(token))
        return ColorClass::SecondaryText;
    if (disabled_text.contains(token))
        return ColorClass::DisabledText;
    return ColorClass::None;
}

// The dark replacement of a hexadecimal colour token within `property`, or
// an empty string when the colour is left as written.
QString translate_hex(const QString& token, const QString& property, const QMap<QString, QString>& dark)
{
    // The same colour gets a different replacement by its role. "#1677FF" becomes #303238 as a
    // background, #474A52 in a border and #9CCBFF as text. An unknown colour returns empty, which
    // translate_dark takes as leave it alone.
    const QString upper = token.toUpper();
    ColorClass cls = color_class(upper);
    // The short form is looked up as written first, since "#333" is itself a member of a set, and
    // expanded just when that finds nothing.
    if (cls == ColorClass::None && upper.size() == 4) {
        // "#FFF" is "#FFFFFF" written short.
        const QString expanded = QStringLiteral("#") + upper[1] + upper[1] + upper[2] + upper[2] + upper[3] + upper[3];
        cls = color_class(expanded);
    }
    const bool is_color = property == QLatin1String("color");
    const bool is_background = property == QLatin1String("background") || property == QLatin1String("background-color");
    // A substring test, so "border", "border-color" and "border-bottom" all count.
    const bool is_border = property.contains(QLatin1String("border"));
    switch (cls) {
    case ColorClass::Primary:
        return dark.value(is_background ? QStringLiteral("button_background")
                          : is_border   ? QStringLiteral("button_border")
                                        : QStringLiteral("primary"));
    case ColorClass::PrimaryLightBackground:
        return dark.value(is_color || is_border ? QStringLiteral("primary") : QStringLiteral("selected_background"));
    case ColorClass::MainBackground:
        return dark.value(QStringLiteral("main_background"));
    case ColorClass::White:
        // White text stays white, while white surfaces turn into the card colour #2B2D31.
        // Replacing both alike would put dark text on dark.
        return is_color ? QStringLiteral("#FFFFFF") : dark.value(QStringLiteral("card_background"));
    case ColorClass::InputBackground:
        return dark.value(QStringLiteral("input_background"));
    case ColorClass::Border:
        return dark.value(is_color ? QStringLiteral("text_disabled") : QStringLiteral("border"));
    case ColorClass::PrimaryText:
        return dark.value(QStringLiteral("text_primary"));
    case ColorClass::SecondaryText:
        return dark.value(QStringLiteral("text_secondary"));
    case ColorClass::DisabledText:
        return dark.value(QStringLiteral("text_disabled"));
    case ColorClass::None:
        break;
    }
    return QString();
}

// The dark replacement of a translucent colour, or empty.
QString translate_rgba(int r, int g, int b, double alpha, const QMap<QString, QString>& dark)
{
    // Red, green and blue must match exactly and alpha within a tiny tolerance, so "0.70" and
    // "0.7" are the same. rgba(255, 255, 255, 0.72) becomes the opaque #252629; a combination not
    // in the table is left as written.
    struct Translucent {
        int r, g, b;
        double alpha;
        const char* key;
    };
    static const Translucent table[] = {
        {255, 255, 255, 0.96, "card_background"}, {255, 255, 255, 0.72, "content_background"},
        {203, 213, 225, 0.7, "border"},           {232, 240, 252, 0.9, "selected_background"},
        {100, 116, 139, 0.65, "text_secondary"},  {51, 65, 85, 0.65, "text_secondary"},
        {191, 211, 235, 0.55, "border"},
    };
    for (const Translucent& t : table) {
        if (t.r == r && t.g == g && t.b == b && std::fabs(t.alpha - alpha) < 1e-9)
            return dark.value(QString::fromLatin1(t.key));
    }
    return QString();
}

// Digits are left out because the property names searched for have none; is_word_char adds them
// for the test of what stands before a name.
bool is_name_char(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           c == QLatin1Char('-');
}

bool is_word_char(QChar c)
{
    return is_name_char(c) || c.isDigit() || c == QLatin1Char('_');
}

bool is_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool is_separator(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}');
}

// The property a colour at `pos` belongs to: within the 120 characters
// before it, the first whole name (letters and hyphens, not the tail of a
// longer word) followed by blanks and a colon from which the text up to the
// colour holds no ";", "{" or "}". So "background-color" is never read as
// "color", and a colour inside a gradient belongs to "background".
QString property_before(const QString& sheet, qsizetype pos)
{
    // The window bounds the work per colour. It is then narrowed to just after the nearest
    // separator, so a name from an earlier declaration or from the selector cannot be taken.
    qsizetype start = std::max<qsizetype>(0, pos - 120);
    for (qsizetype i = pos; i > start; --i) {
        if (is_separator(sheet[i - 1])) {
            start = i;
            break;
        }
    }
    qsizetype p = start;
    while (p < pos) {
        // A name may start only where no word character precedes it. This also rejects the tail of
        // a word that the 120 character window has cut in two.
        if (!is_name_char(sheet[p]) || (p > 0 && is_word_char(sheet[p - 1]))) {
            ++p;
            continue;
        }
        qsizetype q = p;
        while (q < pos && is_name_char(sheet[q]))
            ++q;
        qsizetype r = q;
        while (r < pos && is_blank(sheet[r]))
            ++r;
        // The first name with a colon wins. In "background: qlineargradient(x1:0, stop:0 #FFFFFF"
        // the scan returns "background" and never reaches "stop".
        if (r < pos && sheet[r] == QLatin1Char(':'))
            return sheet.mid(p, q - p).toLower();
        // A name without a colon is skipped whole, so its tail is not tried as a name.
        p = q;
    }
    return QString();
}

// Copies the sheet piece by piece, replacing the tokens that have a dark counterpart. "color:
// #1F2937" comes out as "color: #E8EAED"; text around the tokens stays exactly as it was.
QString translate_dark(const QString& sheet)
{
    // A hexadecimal colour is a whole token: "#" and 3 to 8 hex digits not
    // followed by more of a name, so "#333333" is never read as "#333" and
    // an object name such as "#accentBar" is no colour. A translucent colour
    // is matched as a whole, its alpha compared as a number.
    static const QRegularExpression token(
        QStringLiteral("#[0-9A-Fa-f]{3,8}(?![0-9A-Za-z_-])"
                       "|rgba\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d*\\.?\\d+)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const QMap<QString, QString>& dark = dark_palette();
    // In a sheet with rules, colours stand only inside declaration blocks;
    // a "#name" outside braces is a selector.
    const bool has_blocks = sheet.contains(QLatin1Char('{'));
    // Brace depth at the position scanned so far. Both carry over from one token to the next, so
    // the sheet is walked once, however many colours it holds.
    int depth = 0;
    qsizetype scanned = 0;

    QString out;
    out.reserve(sheet.size() + sheet.size() / 8);
    qsizetype copied = 0;
    auto it = token.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype begin = m.capturedStart();
        for (; scanned < begin; ++scanned) {
            if (sheet[scanned] == QLatin1Char('{'))
                ++depth;
            else if (sheet[scanned] == QLatin1Char('}'))
                depth = std::max(0, depth - 1);
        }
        // Without any brace the sheet is a bare list of declarations, as set directly on a widget,
        // and its colours are all candidates.
        if (has_blocks && depth == 0)
            continue;
        QString replacement;
        if (sheet[begin] == QLatin1Char('#')) {
            replacement = translate_hex(m.captured(0), property_before(sheet, begin), dark);
        } else {
            replacement = translate_rgba(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                         m.captured(4).toDouble(), dark);
        }
        // Nothing is copied here: the skipped token lies after the copied mark and goes out with
        // the next piece or with the tail.
        if (replacement.isEmpty())
            continue;
        out += QStringView(sheet).mid(copied, begin - copied);
        out += replacement;
        copied = m.capturedEnd();
    }
    // A token's end is past zero, so zero here means that nothing was replaced, and the sheet is
    // returned without building a copy.
    if (copied == 0)
        return sheet;
    out += QStringView(sheet).mid(copied);
    return out;
}

// ---- Widgets ------------------------------------------------------------

bool is_overlay_root(const QWidget* widget)
{
    return widget->property(PROP_OVERLAY_ROOT).toBool();
}

// What an overlay root carries in the dark theme: the application sheet
// translated, so that no rule of it leaves a light surface behind, and the
// override sheet over it. The application sheet itself stays as it is; its
// translation is made once per sheet text.
QString dark_window_sheet()
{
    // The cache is valid for one application sheet text. The flag is needed because an empty
    // application sheet equals the initial empty text, and the override would then never be built.
    static QString app_sheet;
    static QString sheet;
    static bool made = false;
    const QString current = qApp ? qApp->styleSheet() : QString();
    if (!made || current != app_sheet) {
        app_sheet = current;
        // Order matters: of rules with equal specificity the later one wins in a style sheet, so
        // the override has to follow the translated application sheet.
        sheet = themed_stylesheet(current, DARK);
        if (!sheet.isEmpty())
            sheet += QLatin1Char('\n');
        sheet += dark_override_stylesheet();
        made = true;
    }
    return sheet;
}

// An overlay root carries the override sheet in dark and nothing of its own
// in light, except that a sheet its owner wrote for it stays: under the
// override (translated) in dark, alone in light.
void set_overlay_sheet(QWidget* widget, const QString& theme)
{
    // The mark makes theme_sheet pass this widget by. Otherwise it would remember the combined
    // sheet as the owner's light one and translate it again.
    widget->setProperty(PROP_OVERLAY_ROOT, true);
    const QString current = widget->styleSheet();
    const QVariant applied = widget->property(PROP_APPLIED_SHEET);
    QString own = widget->property(PROP_OWN_SHEET).toString();
    // A sheet that differs from the last one applied was set by the owner, and on the first call
    // whatever is there counts as the owner's. Example: after a dark run the sheet equals the
    // applied text, so the remembered own sheet is kept and light restores it.
    if (!applied.isValid() || current != applied.toString()) {
        own = current;
        widget->setProperty(PROP_OWN_SHEET, own);
    }
    QString wanted;
    if (theme == DARK) {
        wanted = dark_window_sheet();
        if (!own.isEmpty())
            wanted += QLatin1Char('\n') + themed_stylesheet(own, DARK);
    } else {
        wanted = own;
    }
    // Setting a sheet makes Qt restyle the widget and its children, so an equal one is not set
    // again.
    if (wanted != current)
        widget->setStyleSheet(wanted);
    // Recorded even when nothing was set, since the next call compares against it. Without it the
    // override would be taken for the owner's sheet and pile up with each switch.
    widget->setProperty(PROP_APPLIED_SHEET, wanted);
}

// Swaps a widget between its own sheet and the translation. With own sheet L and translation D, a
// dark run sets D; a later light run recognises D and restores L. If the owner sets N meanwhile, N
// matches neither and becomes the new light sheet.
void theme_sheet(QWidget* widget, bool dark)
{
    if (is_overlay_root(widget))
        return;
    const QString current = widget->styleSheet();
    const QVariant light_v = widget->property(PROP_LIGHT_SHEET);
    QVariant dark_v = widget->property(PROP_DARK_SHEET);
    if (current.isEmpty()) {
        // The service never sets an empty sheet over a remembered one, so
        // the owner cleared it: nothing to remember any more.
        if (light_v.isValid()) {
            widget->setProperty(PROP_LIGHT_SHEET, QVariant());
            widget->setProperty(PROP_DARK_SHEET, QVariant());
        }
        return;
    }
    if (!light_v.isValid() || (current != light_v.toString() && current != dark_v.toString())) {
        widget->setProperty(PROP_LIGHT_SHEET, current);
        dark_v = themed_stylesheet(current, DARK);
        widget->setProperty(PROP_DARK_SHEET, dark_v);
    }
    QString light = widget->property(PROP_LIGHT_SHEET).toString();
    // Covers a widget that carries a remembered light sheet without its translation.
    if (!dark_v.isValid()) {
        dark_v = themed_stylesheet(light, DARK);
        widget->setProperty(PROP_DARK_SHEET, dark_v);
    }
    const QString wanted = dark ? dark_v.toString() : light;
    if (wanted != current)
        widget->setStyleSheet(wanted);
}

// Works on tab positions, since a tab has no properties of its own; the index is stored as text
// because a QVariantMap has string keys. Icons are compared by cacheKey, which copies of one QIcon
// share.
void theme_tab_icons(QTabWidget* tabs, bool dark)
{
    QVariantMap originals = tabs->property(PROP_TAB_ICONS).toMap();
    QVariantMap softened = tabs->property(PROP_TAB_ICONS_SOFT).toMap();
    bool changed = false;
    for (int i = 0; i < tabs->count(); ++i) {
        const QIcon icon = tabs->tabIcon(i);
        if (icon.isNull())
            continue;
        const QString key = QString::number(i);
        const QIcon original = originals.value(key).value<QIcon>();
        const QIcon soft = softened.value(key).value<QIcon>();
        // An icon that is neither the remembered one nor its softened copy
        // was set by the tab's owner: remember that one instead.
        if (!originals.contains(key) || (icon.cacheKey() != original.cacheKey() && icon.cacheKey() != soft.cacheKey())) {
            originals.insert(key, QVariant::fromValue(icon));
            // The softened icon is made whichever theme is asked for, so a later switch to dark
            // finds it ready.
            softened.insert(key, QVariant::fromValue(soften_blue_icon(icon, 32)));
            changed = true;
        }
    }
    if (changed) {
        tabs->setProperty(PROP_TAB_ICONS, originals);
        tabs->setProperty(PROP_TAB_ICONS_SOFT, softened);
    }
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        const int index = it.key().toInt();
        // Entries of tabs that have since been removed stay in the map and are passed over.
        if (index >= tabs->count())
            continue;
        // A tab shown without its icon (a narrow window shows the text
        // alone) stays so: only an icon shown is swapped.
        if (tabs->tabIcon(index).isNull())
            continue;
        const QIcon wanted = dark ? softened.value(it.key()).value<QIcon>() : it.value().value<QIcon>();
        if (tabs->tabIcon(index).cacheKey() != wanted.cacheKey())
            tabs->setTabIcon(index, wanted);
    }
}

// The same remember and swap as for tab icons, with a null original meaning that nothing is
// remembered. A label without a pixmap, such as one showing text, is left alone.
void theme_label_pixmap(QLabel* label, bool dark)
{
    const QPixmap current = label->pixmap();
    QPixmap original = label->property(PROP_LABEL_PIXMAP).value<QPixmap>();
    QPixmap soft = label->property(PROP_LABEL_PIXMAP_SOFT).value<QPixmap>();
    const bool remembered = !original.isNull();
    if (!current.isNull() && (!remembered || (current.cacheKey() != original.cacheKey() &&
                                              current.cacheKey() != soft.cacheKey()))) {
        // Measured in device independent pixels, so a 128 by 128 pixmap with a ratio of 2 counts
        // as 64 by 64 and is still an icon; one 65 wide is a picture.
        const QSizeF size = current.deviceIndependentSize();
        if (size.width() > 64 || size.height() > 64) {
            // A picture, not an icon: never softened.
            if (remembered) {
                // Dropping the earlier icon keeps its copies from being held for a label that now
                // shows something else.
                label->setProperty(PROP_LABEL_PIXMAP, QVariant());
                label->setProperty(PROP_LABEL_PIXMAP_SOFT, QVariant());
            }
            return;
        }
        original = current;
        soft = soften_blue_pixmap(current);
        label->setProperty(PROP_LABEL_PIXMAP, QVariant::fromValue(original));
        label->setProperty(PROP_LABEL_PIXMAP_SOFT, QVariant::fromValue(soft));
    }
    // A label whose image was cleared must not get the remembered one back.
    if (original.isNull() || current.isNull())
        return;
    const QPixmap& wanted = dark ? soft : original;
    if (current.cacheKey() != wanted.cacheKey())
        label->setPixmap(wanted);
}

// The sheet is handled for any widget; tab widgets and labels additionally have images to swap.
void theme_one(QWidget* widget, bool dark)
{
    theme_sheet(widget, dark);
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        theme_tab_icons(tabs, dark);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        theme_label_pixmap(label, dark);
}

// Themes every widget when it is shown: dialogs and pop-ups shown later
// than the last switch, pages of a stack, tabs shown for the first time.
// Show events of one subtree arrive together; they are gathered and the
// outermost widgets themed once, after the events have run.
class ThemeShowFilter : public QObject {
public:
    using QObject::QObject;

    // Only records the widget and returns false, so the event reaches its target as usual.
    // isWidgetType makes the static cast valid.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            // The widget may be deleted before the timer fires; the QPointer is then null and
            // flush drops it.
            pending_.append(QPointer<QWidget>(static_cast<QWidget*>(watched)));
            if (!scheduled_) {
                scheduled_ = true;
                // A zero timer runs once control is back in the event loop. With this object as
                // its context, the call is dropped if the filter is destroyed first.
                QTimer::singleShot(0, this, [this] { flush(); });
            }
        }
        return false;
    }

private:
    // Windows that get the override sheet of their own when shown. A menu with a parent widget is
    // not among them, as it takes over the parent's style sheet.
    static bool is_overlay_window(const QWidget* widget)
    {
        return qobject_cast<const QDialog*>(widget) ||
               (qobject_cast<const QMenu*>(widget) && widget->parentWidget() == nullptr);
    }

    void flush()
    {
        // The flag is cleared and the list emptied before any theming, so a Show event raised by
        // the work below starts a new batch instead of changing this one.
        scheduled_ = false;
        QList<QPointer<QWidget>> batch;
        batch.swap(pending_);
        // The set removes widgets that were shown more than once before the timer fired.
        QSet<QWidget*> shown;
        for (const QPointer<QWidget>& w : batch) {
            if (w)
                shown.insert(w.data());
        }
        const QString theme = current_theme();
        for (QWidget* widget : std::as_const(shown)) {
            bool covered = false;
            // A widget with an ancestor in the batch is skipped, because apply_widget_theme on
            // that ancestor reaches it. A page shown with ten buttons is therefore handled once,
            // from the page.
            for (QWidget* p = widget->parentWidget(); p && !covered; p = p->parentWidget())
                covered = shown.contains(p);
            if (covered)
                continue;
            // Must come before apply_widget_theme, which relies on the overlay mark to leave the
            // window's own sheet alone.
            if (is_overlay_window(widget))
                set_overlay_sheet(widget, theme);
            apply_widget_theme(widget, theme);
        }
    }

    QList<QPointer<QWidget>> pending_;
    bool scheduled_ = false;
};

}  // namespace

// ---- Modes and themes ---------------------------------------------------

QString normalize_theme(const QVariant& value)
{
    // Two outcomes: whatever is not "dark" is light, including "system" and an invalid value.
    return value_text(value) == DARK ? DARK : LIGHT;
}

// Unlike normalize_theme, an unknown or missing value falls back to "system", not to light.
QString normalize_theme_mode(const QVariant& value)
{
    const QString text = value_text(value);
    return text == DARK || text == LIGHT || text == SYSTEM ? text : SYSTEM;
}

// Has to run before the program sets a palette of its own: the first capture is kept, and a later
// one would record the program's colours, so detection would follow the chosen theme instead of
// the desktop.
void capture_system_palette(QCoreApplication* app)
{
    app = app_or_instance(app);
    if (!app || app->property(PROP_SYSTEM_PALETTE).isValid() || !qobject_cast<QGuiApplication*>(app))
        return;
    app->setProperty(PROP_SYSTEM_PALETTE, QVariant::fromValue(QGuiApplication::palette()));
}

// Weighted brightness in thousandths, as the weights add up to 1000; the limit corresponds to a
// grey of 128. #1E1E1E gives 30000 and is dark, #EEF2F7 gives 241374 and is light. toRgb is needed
// for colours stored in another model.
bool is_dark_color(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 299 * rgb.red() + 587 * rgb.green() + 114 * rgb.blue() < 128000;
}

// A known scheme decides at once. For an unknown one the brightness of the captured window colour
// decides, and without a GUI application the answer is light.
QString theme_from_color_scheme(ColorScheme scheme, QCoreApplication* app)
{
    if (scheme == ColorScheme::Dark)
        return DARK;
    if (scheme == ColorScheme::Light)
        return LIGHT;
    app = app_or_instance(app);
    if (!app || !qobject_cast<QGuiApplication*>(app))
        return LIGHT;
    // Captures late if nobody did so before; the palette in force at this moment then stands for
    // the system's.
    if (!app->property(PROP_SYSTEM_PALETTE).isValid())
        capture_system_palette(app);
    const QVariant stored = app->property(PROP_SYSTEM_PALETTE);
    // Checks the stored type exactly, because the property could hold something else under this
    // name; the current palette is the fallback.
    const QPalette palette = stored.canConvert<QPalette>() && stored.typeId() == qMetaTypeId<QPalette>()
                                 ? stored.value<QPalette>()
                                 : QGuiApplication::palette();
    return is_dark_color(palette.color(QPalette::Active, QPalette::Window)) ? DARK : LIGHT;
}

// Qt reports a colour scheme from 6.5 on. Built with an earlier Qt this returns Unknown, and
// theme_from_color_scheme falls back to the palette.
ColorScheme system_color_scheme(QCoreApplication* app)
{
    app = app_or_instance(app);
    if (!app || !qobject_cast<QGuiApplication*>(app))
        return ColorScheme::Unknown;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return ColorScheme::Dark;
    case Qt::ColorScheme::Light:
        return ColorScheme::Light;
    default:
        return ColorScheme::Unknown;
    }
#else
    return ColorScheme::Unknown;
#endif
}

// Gives "light" or "dark", never "system".
QString system_theme(QCoreApplication* app)
{
    app = app_or_instance(app);
    if (!app)
        return LIGHT;
    return theme_from_color_scheme(system_color_scheme(app), app);
}

// Turns a mode into a theme that can be applied. "light" and "dark" are returned as they are and
// ignore the scheme; for "system" a scheme passed in is used in place of a query to the platform.
// An unknown mode is treated as "system".
QString resolve_theme(const QString& mode, QCoreApplication* app, std::optional<ColorScheme> scheme)
{
    const QString normalized = normalize_theme_mode(mode);
    if (normalized != SYSTEM)
        return normalized;
    if (scheme)
        return theme_from_color_scheme(*scheme, app);
    return system_theme(app);
}

// "themeMode" has precedence. "theme" is read only in its absence and knows just light and dark,
// so any other text there reads as light. With neither key the system is followed.
QString get_saved_theme_mode()
{
    QSettings settings = settings_store();
    if (settings.contains(QStringLiteral("themeMode")))
        return normalize_theme_mode(settings.value(QStringLiteral("themeMode")));
    if (settings.contains(QStringLiteral("theme")))
        return normalize_theme(settings.value(QStringLiteral("theme")));
    return SYSTEM;
}

// Writes "themeMode" alone, so from the first save on a stored "theme" value is no longer
// consulted. sync passes the change to permanent storage at once.
void save_theme_mode(const QString& mode)
{
    QSettings settings = settings_store();
    settings.setValue(QStringLiteral("themeMode"), normalize_theme_mode(mode));
    settings.sync();
}

// A saved "system" is resolved at the time of the call, so the result can change while the stored
// value does not.
QString get_saved_theme()
{
    return resolve_theme(get_saved_theme_mode());
}

// Stores a fixed theme and thereby ends following the system: even "system" passed here is
// normalised to "light" first.
void save_theme(const QString& theme)
{
    save_theme_mode(normalize_theme(theme));
}

// Reads what the apply functions stored on the application object. Before the first of them has
// run the property is invalid, which normalises to light.
QString current_theme()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? normalize_theme(app->property(PROP_THEME)) : LIGHT;
}

// An empty theme means the one in force. Callers that want empty to mean light must normalise
// first, as build_palette does.
QMap<QString, QString> theme_values(const QString& theme)
{
    const QString t = theme.isEmpty() ? current_theme() : normalize_theme(theme);
    return t == DARK ? dark_palette() : light_palette();
}

// Sheets are taken to be written for light, so light returns the input untouched. It does not turn
// a dark sheet back; the widget functions keep the original for that.
QString themed_stylesheet(const QString& sheet, const QString& theme)
{
    const QString t = theme.isEmpty() ? current_theme() : normalize_theme(theme);
    if (sheet.isEmpty() || t != DARK)
        return sheet;
    return translate_dark(sheet);
}

// Fills a rule template in which "@name" stands for a dark palette value and "@img_..." for an
// image of the resource directory. The result depends on the directory alone and not on the theme
// in force.
QString dark_override_stylesheet(const QString& resource_dir)
{
    const QMap<QString, QString>& d = dark_palette();
    // Forward slashes are needed because a backslash starts an escape in a style sheet string.
    const QString dir = QDir::fromNativeSeparators(resource_dir.isEmpty() ? find_resource_dir() : resource_dir);
    const auto image = [&dir](const char* name) {
        // The quotes allow blanks in the path. Both arguments go into one arg call, so a "%2"
        // within the directory name is not filled in by mistake.
        return QStringLiteral("url(\"%1/%2\")").arg(dir, QLatin1String(name));
    };
    // Most rules here address widgets by object name, so renaming such a widget silently takes its
    // dark look away. Colours given directly, such as #5A5E67, have no palette key.
    QString s = QStringLiteral(R"(
QMainWindow, QDialog { background: @main_background; }
QWidget#appRoot { background: @main_background; }
QWidget#appContentShell, QWidget#workspaceStack, QWidget#fileProcessingPage, QWidget#contentArea,
QWidget#documentMergePage, QWidget#templateDashboardPage { background: @content_background; }
QWidget#appTitleBar { background: @content_background; border-bottom: 1px solid @border; }
QFrame#navigationPanel { background: @sidebar_background; border-right: 1px solid @border; }
QFrame#card, QFrame#sectionPanel, QFrame#coverSettingsFrame, QFrame#templateDashboardCard,
QFrame#templatePickerPanel, QFrame#templateInfoBox, QFrame#templateSettingsPanel, QFrame#templatePreview,
QFrame#mergeCard, QFrame#mergeInnerPanel, QGroupBox { background: @card_background; border-color: @border; }
QScrollArea, QScrollArea > QWidget > QWidget, QTabWidget::pane { background: @card_background; border-color: @border; }
QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox, QTextEdit, QListWidget, QTableWidget {
    background: @input_background; color: @text_primary; border-color: @border;
    selection-background-color: @selected_background; selection-color: @text_primary;
}
QComboBox QAbstractItemView {
    background: @input_background; color: @text_primary; border: 1px solid @border;
    selection-background-color: @selected_background; selection-color: @text_primary;
}
QHeaderView::section { background: @card_background; color: @text_secondary; border-color: @border; }
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {
    background: @input_background; border-color: @border;
}
QSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::up-button:hover,
QDoubleSpinBox::down-button:hover { background: @button_hover; }
QLabel, QCheckBox, QRadioButton, QGroupBox { color: @text_primary; }
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: @text_disabled; }
QComboBox:disabled, QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QPushButton:disabled {
    color: @text_disabled; background: @content_background; border-color: @border;
}
QPushButton#navigationButton { background: transparent; color: @text_secondary; border: none; }
QPushButton#navigationButton:hover, QPushButton#navigationButton:checked {
    background: @selected_background; color: @primary; border: none;
}
QPushButton#templateSubButton:hover, QPushButton#templateSubButton[selected="true"],
QTabBar::tab:selected, QTableWidget::item:selected, QListWidget::item:selected {
    background: @selected_background; color: @primary;
}
QTabBar::tab { color: @text_secondary; }
QTabWidget#formatTabs QTabBar::tab:selected, QTabWidget#secondaryTabs QTabBar::tab:selected,
QTabWidget#mergeTabs QTabBar::tab:selected {
    background: @selected_background; color: @primary; border-bottom-color: @primary;
}
QPushButton#themeToggleButton { background: transparent; color: @text_primary; border: 1px solid @button_border; }
QPushButton#themeToggleButton:hover { background: @button_background; border-color: #5A5E67; }
QMenu#themeMenu { background: @card_background; color: @text_primary; border: 1px solid @border; }
QMenu#themeMenu::item:selected { background: @selected_background; color: @primary; }
QCheckBox::indicator { background: @input_background; border-color: #6E879F; }
QCheckBox::indicator:checked, QCheckBox::indicator:checked:hover { border-color: @primary; }
QPushButton { background: @button_background; color: @text_primary; border: 1px solid @button_border; }
QPushButton:hover { background: @button_hover; border-color: #5A5E67; }
QPushButton:pressed { background: #24262A; }
QPushButton#btnExecute, QPushButton#templateSelectButton, QPushButton#templateApplyPrimary,
QPushButton#templateApplyAction, QPushButton#mergeStartButton {
    background: @primary_button; border-color: @primary_button; color: @primary_button_text;
}
QPushButton#btnExecute:hover, QPushButton#templateSelectButton:hover, QPushButton#templateApplyPrimary:hover,
QPushButton#templateApplyAction:hover, QPushButton#mergeStartButton:hover {
    background: #F3F4F6; border-color: #F3F4F6; color: #17181A;
}
QPushButton#btnExecute:disabled, QPushButton#templateSelectButton:disabled,
QPushButton#templateApplyPrimary:disabled, QPushButton#templateApplyAction:disabled,
QPushButton#mergeStartButton:disabled { background: #34373D; color: @text_disabled; border-color: @border; }
QLabel#templateActionTitlePrimary { color: @primary_button_text; }
QLabel#templateActionNotePrimary { color: #4B5058; }
QLabel#sectionIcon, QLabel#mergeHeaderIcon, QLabel#templateDashboardBadge, QLabel#templateFileBadge {
    background: @button_background; color: @primary; border-color: @button_border;
}
QLabel#dropHint, QFrame#mergeDropArea, QLabel#mergeNote, QLabel#templateTableHeader {
    background: @input_background; color: @text_secondary; border-color: @border;
}
QWidget#statusBar, QFrame#mergeStatusBar { background: @content_background; border-color: @border; }
QFrame#mergeModeConfigPanel, QFrame#mergePageModePanel { background: @card_background; border-color: @border; }
QProgressBar { background: #373A41; color: @text_secondary; }
QLabel#templateInfoTitle, QLabel#templateBlockTitle { color: @text_primary; }
QPushButton#btnAddFiles, QPushButton#btnAddFolder, QPushButton#btnClearFiles, QPushButton#btnOutputDir,
QPushButton#btnPreview, QPushButton#mergeOutlineButton, QPushButton#mergePreviewButton,
QPushButton#mergeResetButton, QPushButton#templateOutlineButton, QPushButton#templateApplySecondary {
    background: @button_background; color: @text_primary; border-color: @button_border;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: @scrollbar; }
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: @scrollbar_hover; }
QToolTip { background: @input_background; color: @text_primary; border: 1px solid @border; }
)");
    // Standard surfaces the rules above leave with the light sheet's dark
    // text on the dark palette: every widget's text, menus (the context
    // menus of inputs), the item views, tool buttons and side bar of the
    // file dialogs, plain and rich text views, message boxes; and the images
    // of check boxes and arrows, which the light sheet draws dark.
    s += QStringLiteral(R"(
QWidget { color: @text_primary; }
QMenu { background: @card_background; color: @text_primary; border: 1px solid @border; }
QMenu::item { color: @text_primary; }
QMenu::item:selected { background: @selected_background; color: @primary; }
QMenu::item:disabled { color: @text_disabled; }
QMenu::separator { height: 1px; background: @border; margin: 4px 8px; }
QAbstractItemView, QListView, QTreeView, QTableView, QColumnView, QPlainTextEdit, QTextBrowser {
    background: @input_background; color: @text_primary; alternate-background-color: @card_background;
    border-color: @border; selection-background-color: @selected_background; selection-color: @text_primary;
}
QAbstractItemView::item:disabled { color: @text_disabled; }
QHeaderView { background: @card_background; color: @text_secondary; }
QTableCornerButton::section { background: @card_background; border-color: @border; }
QToolButton { background: @button_background; color: @text_primary; border: 1px solid @button_border;
              border-radius: 6px; padding: 3px; }
QToolButton:hover { background: @button_hover; }
QToolButton:checked, QToolButton:pressed { background: @selected_background; border-color: @primary; }
QMessageBox { background: @card_background; border: 1px solid @border; }
QMessageBox QLabel { color: @text_primary; }
QGroupBox::title { color: @text_primary; }
QSplitter::handle { background: @border; }
QScrollArea#leftPanelScroll, QScrollArea#leftPanelScroll > QWidget > QWidget { background: transparent; }
QScrollArea#workspaceScroll, QScrollArea#workspaceScroll > QWidget#qt_scrollarea_viewport { background: @content_background; }
QCheckBox::indicator:checked, QCheckBox::indicator:checked:hover { image: @img_check; }
QCheckBox::indicator:disabled { background: @content_background; border-color: @border; }
QCheckBox::indicator:checked:disabled { image: @img_check_disabled; }
QComboBox::down-arrow { image: @img_down; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: @img_up; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: @img_down; }
)");
    // Has to precede "@img_check", which is a prefix of it; the other way round would leave
    // "_disabled" behind the inserted url.
    s.replace(QStringLiteral("@img_check_disabled"), image("checkmark-disabled.svg"));
    s.replace(QStringLiteral("@img_check"), image("checkmark-dark.svg"));
    s.replace(QStringLiteral("@img_down"), image("arrow-down-dark.svg"));
    s.replace(QStringLiteral("@img_up"), image("arrow-up-dark.svg"));
    // Longest keys first, so that "@primary_button_text" is not read as
    // "@primary" followed by text.
    QStringList keys = d.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // No palette value contains an "@", so an inserted value is not changed by a later
    // replacement.
    for (const QString& key : keys)
        s.replace(QLatin1Char('@') + key, d.value(key));
    return s;
}

// ---- Images -------------------------------------------------------------

QPixmap tint_pixmap(const QPixmap& pixmap, const QColor& color)
{
    // Recolours a shape: the pixmap supplies the transparency, the given colour everything else.
    if (pixmap.isNull())
        return QPixmap();
    QImage image(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted below; an image should not be
        // read while a painter is active on it.
        QPainter painter(&image);
        QPixmap source = pixmap;
        // Drawing is done pixel for pixel. With its ratio of 2 kept, a 32 by 32 source would be
        // drawn into 16 by 16 of the image. The ratio is put back on the result.
        source.setDevicePixelRatio(1.0);
        painter.drawPixmap(0, 0, source);
        // SourceIn paints the colour weighted by the alpha already in the image, so transparent
        // areas stay empty and soft edges stay soft.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

// The result holds one pixmap rendered for the given size, not the sizes and states of the
// original icon.
QIcon tint_icon(const QIcon& icon, const QColor& color, int size)
{
    if (icon.isNull())
        return QIcon();
    return QIcon(tint_pixmap(icon.pixmap(size, size), color));
}

QPixmap soften_blue_pixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return QPixmap();
    // ARGB32 is not premultiplied, so the channels hold the real colour at any alpha, and each
    // pixel matches the QRgb read from the line.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int alpha = qAlpha(px);
            if (alpha == 0)
                continue;
            // Only the brightness of a pixel survives, not its hue, so black and red strokes turn
            // into shades of the same pale blue as blue ones.
            const int luminance = (299 * qRed(px) + 587 * qGreen(px) + 114 * qBlue(px)) / 1000;
            // Maps brightness 0 to 255 onto 125 to 247, so dark strokes become light enough for a
            // dark surface. #1677FF has brightness 105 and strength 175, which gives red 131,
            // green 167 and blue 201. The lower bounds on red and green apply to the darkest
            // pixels.
            const int strength = std::min(255, 125 + luminance * 48 / 100);
            line[x] = qRgba(std::max(105, strength - 44), std::max(160, strength - 8), std::min(255, strength + 26),
                            alpha);
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

// Like tint_icon, this gives an icon made from a single rendering at the given size.
QIcon soften_blue_icon(const QIcon& icon, int size)
{
    if (icon.isNull())
        return QIcon();
    return QIcon(soften_blue_pixmap(icon.pixmap(size, size)));
}

QPalette build_palette(const QString& theme)
{
    // Normalising first makes an empty theme mean light; theme_values alone would take it as the
    // theme in force.
    const QMap<QString, QString> v = theme_values(normalize_theme(theme));
    const auto c = [&v](const char* key) { return QColor(v.value(QString::fromLatin1(key))); };
    QPalette palette;
    // Setting a role without a group sets it for the active, inactive and disabled groups. The
    // disabled colours at the end must therefore come last, or these calls would overwrite them.
    palette.setColor(QPalette::Window, c("main_background"));
    palette.setColor(QPalette::WindowText, c("text_primary"));
    palette.setColor(QPalette::Base, c("input_background"));
    palette.setColor(QPalette::AlternateBase, c("card_background"));
    palette.setColor(QPalette::ToolTipBase, c("input_background"));
    palette.setColor(QPalette::ToolTipText, c("text_primary"));
    palette.setColor(QPalette::Text, c("text_primary"));
    palette.setColor(QPalette::Button, c("card_background"));
    palette.setColor(QPalette::ButtonText, c("text_primary"));
    palette.setColor(QPalette::Highlight, c("primary"));
    palette.setColor(QPalette::HighlightedText, QColor(QStringLiteral("#FFFFFF")));
    palette.setColor(QPalette::Disabled, QPalette::Text, c("text_disabled"));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c("text_disabled"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c("text_disabled"));
    return palette;
}

// ---- Applying -----------------------------------------------------------

void apply_widget_theme(QWidget* root, const QString& theme, bool visible_only)
{
    // Themes the root and its descendants without changing the stored theme or the palette; a null
    // root is ignored.
    if (!root)
        return;
    const bool dark = normalize_theme(theme) == DARK;
    // A hidden root is skipped, but its descendants are still tested one by one. What is left out
    // here is themed by the show filter when it appears, provided the filter is installed.
    if (!visible_only || root->isVisible())
        theme_one(root, dark);
    // findChildren searches recursively and returns a list of its own, so child windows such as
    // dialogs parented to the root are reached as well.
    const QList<QWidget*> descendants = root->findChildren<QWidget*>();
    for (QWidget* widget : descendants) {
        if (visible_only && !widget->isVisible())
            continue;
        theme_one(widget, dark);
    }
}

// Switches the theme without touching the application sheet: the stored theme and palette change,
// and the root gets the dark look through its own sheet. With a null root only the stored theme
// and the palette change.
void apply_runtime_theme(QCoreApplication* app, QWidget* root, const QString& theme, bool visible_only)
{
    app = app_or_instance(app);
    const QString t = normalize_theme(theme);
    if (app) {
        app->setProperty(PROP_THEME, t);
        // A palette exists only for a GUI application; a plain QCoreApplication still gets the
        // property.
        if (qobject_cast<QGuiApplication*>(app))
            QGuiApplication::setPalette(build_palette(t));
    }
    if (!root)
        return;
    const bool updates = root->updatesEnabled();
    root->setUpdatesEnabled(false);
    // Restores the former update state when the function is left, also through an exception, and
    // asks for one repaint in place of one per restyled widget. A root whose updates were already
    // off stays that way.
    struct Resume {
        QWidget* root;
        bool updates;
        ~Resume()
        {
            root->setUpdatesEnabled(updates);
            root->update();
        }
    } resume{root, updates};
    // Comes first so that the root carries the overlay mark when apply_widget_theme reaches it.
    set_overlay_sheet(root, t);
    apply_widget_theme(root, t, visible_only);
}

// Sets the theme for the whole program: property, palette, application sheet, show filter, then
// the existing windows. The sheet is installed as passed, without translation; in dark, overlay
// roots cover it with their own.
void apply_application_theme(QApplication* app, const QString& theme, const QString& sheet)
{
    if (!app)
        app = qApp;
    if (!app)
        return;
    const QString t = normalize_theme(theme);
    // Stored before any widget is touched, because the show filter reads it through current_theme
    // when its timer fires.
    app->setProperty(PROP_THEME, t);
    QApplication::setPalette(build_palette(t));
    app->setStyleSheet(sheet);
    // One filter per application object. The filter is a child of the application and dies with
    // it, which clears the QPointer, so a new application gets a new filter and a repeated call
    // does not install a second one.
    static QPointer<ThemeShowFilter> filter;
    if (!filter || filter->parent() != app) {
        filter = new ThemeShowFilter(app);
        app->installEventFilter(filter);
    }
    // Overlay sheets are not set here: dialogs and parentless menus get theirs from the filter
    // when shown, other roots from apply_runtime_theme.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        apply_widget_theme(window, t);
}

}  // namespace quorvane
