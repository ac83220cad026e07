// The theme service and the application style sheet: colour translation,
// modes and their storage, luminance, images, applying a theme to widgets
// and dialogs, and the window's theme control.

#include "app/main_window.h"
#include "ui/resource_paths.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Opens a fresh handle on the settings with each call. QSettings cannot be copied, so the return
// works because the temporary is built straight in the caller. Objects for the same organisation
// and application share their values within a process, so a test can read through a new store()
// what the theme service has just written.
QSettings store()
{
    return QSettings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
}

// Leaves the application as the other widget tests expect it: light, no
// sheet, nothing stored.
void reset_application()
{
    // Sets the property, the palette and the sheet directly instead of calling the theme service,
    // so the starting state does not depend on the functions under test.
    qApp->setProperty("theme", QStringLiteral("light"));
    QApplication::setPalette(build_palette(QStringLiteral("light")));
    qApp->setStyleSheet(QString());
    QSettings s = store();
    // clear() drops all keys of this store, not just the theme ones, and sync() writes that out
    // before the next test opens its own handle.
    s.clear();
    s.sync();
}

// Resets on both sides of a test: before, so that a theme left by an earlier test cannot decide
// the result, and after, so that later tests start in light. Tests that touch the application's
// palette, sheet or stored mode use this fixture; those that just call functions with arguments
// use plain TEST.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { reset_application(); }
    void TearDown() override { reset_application(); }
};

TEST(ThemeTranslation, ColoursByClassAndProperty)
{
    // 110 blanks stand between the colon and the colour. A translation that looked back a short
    // fixed distance for the property name would find none and miss that this is a background.
    const QString long_gap(110, QLatin1Char(' '));
    // Pairs of a light sheet and the dark text expected for it. Matching ignores case, while the
    // output has one fixed spelling, so "#ffffff" as a text colour comes back as "#FFFFFF". Rows
    // where both sides are equal state what has to pass through unchanged.
    const struct {
        QString light;
        QString dark;
    } cases[] = {
        // A primary colour depends on the property.
        {"color: #1677ff;", "color: #9CCBFF;"},
        {"background-color: #1677ff;", "background-color: #303238;"},
        {"border: 1px solid #1677ff;", "border: 1px solid #474A52;"},
        {"border-bottom: 3px solid #2563EB;", "border-bottom: 3px solid #474A52;"},
        // White text stays white; a white surface becomes a card.
        {"color: #ffffff;", "color: #FFFFFF;"},
        {"background: #ffffff;", "background: #2B2D31;"},
        {"background: #fff;", "background: #2B2D31;"},
        // A whole token is one colour: "#333" is a member and a prefix of
        // "#333333", each is replaced once.
        {"color: #333; background: #333333;", "color: #E8EAED; background: #E8EAED;"},
        {"color:#333333", "color:#E8EAED"},
        // The property is a whole name: "background-color" is no "color".
        {"background-color: #ffffff", "background-color: #2B2D31"},
        {"background-color:" + long_gap + "#ffffff", "background-color:" + long_gap + "#2B2D31"},
        {"color: #e8f0fe; background-color: #e8f0fe;", "color: #9CCBFF; background-color: rgba(120, 178, 235, 0.12);"},
        // A colour inside a gradient belongs to "background".
        {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2563eb, stop:1 #1d4ed8);",
         "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #303238, stop:1 #303238);"},
        // A colour in two classes takes the first test.
        {"color: #d3d3d3;", "color: #666B75;"},
        {"border-color: #D3D3D3;", "border-color: #3A3D45;"},
        {"color: #dbe4f0;", "color: #666B75;"},
        {"background: #eef2f7; color: #64748b;", "background: #1E1E1E; color: #AEB4C0;"},
        // Translucent colours as a whole, the alpha compared as a number.
        {"background: rgba(255, 255, 255, 0.72);", "background: #252629;"},
        {"background: RGBA(232,240,252,.9);", "background: rgba(120, 178, 235, 0.12);"},
        {"background: rgba(232, 240, 252, 0.90);", "background: rgba(120, 178, 235, 0.12);"},
        {"background: rgba(232,240,252,0.95);", "background: rgba(232,240,252,0.95);"},
        {"background: rgba(255,255,255,0.960);", "background: #2B2D31;"},
        // Left alone: named colours, unknown colours, object names.
        {"color: white; background: #123456;", "color: white; background: #123456;"},
        {"QFrame#accentBar { border: 1px solid #dbe4f0; }", "QFrame#accentBar { border: 1px solid #3A3D45; }"},
        {"QLabel#fade { color: #333 }", "QLabel#fade { color: #E8EAED }"},
        {"", ""},
    };
    // Three rules per row: dark gives the expected text, light returns the input character for
    // character, and dark applied to its own output changes nothing. The last one holds only while
    // no dark result is itself a light colour that would be translated further under the same
    // property.
    for (const auto& c : cases) {
        EXPECT_EQ(themed_stylesheet(c.light, QStringLiteral("dark")), c.dark) << c.light.toStdString();
        EXPECT_EQ(themed_stylesheet(c.light, QStringLiteral("light")), c.light);
        // A translated sheet translated again does not drift.
        EXPECT_EQ(themed_stylesheet(c.dark, QStringLiteral("dark")), c.dark) << c.dark.toStdString();
    }
}

TEST(ThemeTranslation, WholeApplicationSheetIsStable)
{
    // "/res" just ends up in the image addresses of the sheet. The same rules as in the table
    // above are checked here on the full sheet, where a new rule or colour may combine with others
    // in a way no single row covers.
    const QString light = get_stylesheet(QStringLiteral("/res"), QStringLiteral("light"));
    EXPECT_EQ(themed_stylesheet(light, QStringLiteral("light")), light);
    const QString dark = themed_stylesheet(light, QStringLiteral("dark"));
    // Guards the next check: if nothing had been translated, the stability test would pass without
    // proving anything.
    EXPECT_NE(dark, light);
    EXPECT_EQ(themed_stylesheet(dark, QStringLiteral("dark")), dark);
}

TEST(ThemeModes, Normalisation)
{
    // One input, two answers. The mode may be "dark", "light" or "system", and unusable input
    // becomes "system"; the theme may be only "dark" or "light", and the same input becomes
    // "light". So "blue" gives system and light. Text is trimmed and compared without case, and a
    // byte array counts as text. A list is refused even with one entry, although QVariant would
    // convert a one-entry string list to plain text.
    const struct {
        QVariant value;
        const char* mode;
        const char* theme;
    } cases[] = {
        {QStringLiteral("Dark"), "dark", "dark"},
        {QStringLiteral("LIGHT"), "light", "light"},
        {QStringLiteral("system"), "system", "light"},
        {QStringLiteral(" dark "), "dark", "dark"},
        {QStringLiteral("blue"), "system", "light"},
        {QStringLiteral(""), "system", "light"},
        {QVariant(), "system", "light"},
        {QVariant(QStringList{QStringLiteral("dark")}), "system", "light"},
        {QVariant(QStringList{QStringLiteral("dark"), QStringLiteral("light")}), "system", "light"},
        {QVariant(1), "system", "light"},
        {QVariant(true), "system", "light"},
        {QVariant(QByteArray("dark")), "dark", "dark"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_theme_mode(c.value), QLatin1String(c.mode)) << c.value.toString().toStdString();
        EXPECT_EQ(normalize_theme(c.value), QLatin1String(c.theme)) << c.value.toString().toStdString();
    }
}

TEST_F(ThemeTest, SavedModeFromTheStore)
{
    // The "themeMode" key wins whenever it is present, even with an unusable value: "blue" beside
    // an old "theme" of "dark" gives system, not dark. The old key counts only when the new one is
    // absent, and an unknown word there gives light. With neither key the mode is system.
    const struct {
        QVariant mode;
        QVariant legacy;
        const char* expected;
    } cases[] = {
        {QStringLiteral("Dark"), QVariant(), "dark"},
        {QStringLiteral("blue"), QStringLiteral("dark"), "system"},
        {QVariant(), QStringLiteral("dark"), "dark"},
        {QVariant(), QStringLiteral("weird"), "light"},
        {QVariant(), QVariant(), "system"},
        {QVariant(QStringList{QStringLiteral("dark"), QStringLiteral("x")}), QVariant(), "system"},
        {QVariant(2), QVariant(), "system"},
    };
    for (const auto& c : cases) {
        {
            // The inner block ends the writing handle before the mode is read. Clearing first
            // matters because the rows set different keys: if "blue" stayed from the second row,
            // the third row, which sets just the old key, would give system instead of dark.
            QSettings s = store();
            s.clear();
            // An invalid QVariant means the key is left out altogether, which is a different case
            // from a key holding a value that cannot be used.
            if (c.mode.isValid())
                s.setValue(QStringLiteral("themeMode"), c.mode);
            if (c.legacy.isValid())
                s.setValue(QStringLiteral("theme"), c.legacy);
            s.sync();
        }
        EXPECT_EQ(get_saved_theme_mode(), QLatin1String(c.expected)) << c.expected;
    }
    // Saving normalises before it writes, so "DARK" is stored as "dark".
    save_theme_mode(QStringLiteral("DARK"));
    EXPECT_EQ(store().value(QStringLiteral("themeMode")).toString(), QStringLiteral("dark"));
    // save_theme writes to the same "themeMode" key but knows two values, so an unknown word is
    // stored as "light", where an unknown mode would have become "system".
    save_theme(QStringLiteral("nonsense"));
    EXPECT_EQ(store().value(QStringLiteral("themeMode")).toString(), QStringLiteral("light"));
    EXPECT_EQ(get_saved_theme(), QStringLiteral("light"));
}

TEST_F(ThemeTest, LuminanceDecidesAtTheBoundary)
{
    // 299 R + 587 G + 114 B against 128000 in integers; in floating point
    // 0.299 * 128 + 0.587 * 128 + 0.114 * 128 falls just short of 128.
    const struct {
        // A sum equal to the limit counts as light. For (8, 200, 72) it is 2392 + 117400 + 8208 =
        // 128000, so light; one step less blue takes off 114 and gives 127886, so dark. Grey 127
        // gives 127000 and grey 128 exactly 128000.
        QColor window;
        const char* theme;
    } cases[] = {
        {QColor(127, 127, 127), "dark"},
        {QColor(128, 128, 128), "light"},
        {QColor(8, 200, 72), "light"},  // exactly 128000
        {QColor(8, 200, 71), "dark"},   // 127886
        {QColor(0, 0, 0), "dark"},
        {QColor(255, 255, 255), "light"},
    };
    // Kept and put back below because the loop overwrites it with test palettes, and
    // reset_application does not touch this property. A palette left here would decide the system
    // theme for later tests.
    const QVariant saved = qApp->property("_quorvaneSystemPalette");
    for (const auto& c : cases) {
        EXPECT_EQ(is_dark_color(c.window), QLatin1String(c.theme) == QLatin1String("dark"));
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        qApp->setProperty("_quorvaneSystemPalette", QVariant::fromValue(palette));
        // With an unknown scheme the window colour of the stored palette decides. The
        // application's own palette stays light throughout the loop, so a "dark" result can come
        // only from the property.
        EXPECT_EQ(theme_from_color_scheme(ColorScheme::Unknown, qApp), QLatin1String(c.theme));
        EXPECT_EQ(resolve_theme(QStringLiteral("system"), qApp, ColorScheme::Unknown), QLatin1String(c.theme));
    }
    qApp->setProperty("_quorvaneSystemPalette", saved);
    EXPECT_EQ(theme_from_color_scheme(ColorScheme::Dark, qApp), QStringLiteral("dark"));
    EXPECT_EQ(theme_from_color_scheme(ColorScheme::Light, qApp), QStringLiteral("light"));
    // A fixed mode beats the platform's scheme; the scheme counts only when the mode is "system".
    EXPECT_EQ(resolve_theme(QStringLiteral("light"), qApp, ColorScheme::Dark), QStringLiteral("light"));
    EXPECT_EQ(resolve_theme(QStringLiteral("system"), qApp, ColorScheme::Dark), QStringLiteral("dark"));
    // Captured once: a second capture keeps the first palette.
    capture_system_palette(qApp);
    const QVariant first = qApp->property("_quorvaneSystemPalette");
    // The palette is changed between the two captures, so a capture that read it again would store
    // a different value and fail the comparison. This matters because the application's palette is
    // itself replaced by the theme, and after that no longer tells what the system uses.
    QApplication::setPalette(build_palette(QStringLiteral("dark")));
    capture_system_palette(qApp);
    EXPECT_EQ(qApp->property("_quorvaneSystemPalette"), first);
}

TEST(ThemePalettes, ValuesAndQtPalette)
{
    EXPECT_EQ(theme_values(QStringLiteral("dark")).value(QStringLiteral("primary")), QStringLiteral("#9CCBFF"));
    EXPECT_EQ(theme_values(QStringLiteral("light")).value(QStringLiteral("primary")), QStringLiteral("#1677FF"));
    // Ties the two tables together by size: an entry added to both keeps the difference at 5, an
    // entry added to just one of them breaks it.
    EXPECT_EQ(theme_values(QStringLiteral("dark")).size(), theme_values(QStringLiteral("light")).size() + 5);
    const QPalette dark = build_palette(QStringLiteral("dark"));
    EXPECT_EQ(dark.color(QPalette::Window), QColor(QStringLiteral("#1E1E1E")));
    EXPECT_EQ(dark.color(QPalette::Text), QColor(QStringLiteral("#E8EAED")));
    EXPECT_EQ(dark.color(QPalette::ToolTipBase), QColor(QStringLiteral("#303238")));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Text), QColor(QStringLiteral("#666B75")));
}

QPixmap square(int size, const QColor& color)
{
    // A new pixmap has undefined content, so it is first filled with transparency, which also
    // gives it an alpha channel. With size 8 the columns 0 to 3 are painted and 4 to 7 stay clear,
    // which is why the tests read x = 1 for colour and x = 6 for alpha.
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.fillRect(0, 0, size / 2, size, color);  // right half transparent
    return p;
}

TEST(ThemeImages, TintAndSoften)
{
    EXPECT_TRUE(tint_pixmap(QPixmap(), Qt::red).isNull());
    EXPECT_TRUE(soften_blue_pixmap(QPixmap()).isNull());
    QPixmap source = square(8, QColor(37, 99, 235));
    // At ratio 2 the 8 real pixels cover 4 logical ones. If a result lost the ratio, the picture
    // would be shown at twice its size. The pixel reads below use real pixels and are not affected
    // by it.
    source.setDevicePixelRatio(2.0);
    const QImage tinted = tint_pixmap(source, QColor(255, 0, 0)).toImage();
    EXPECT_EQ(tinted.devicePixelRatio(), 2.0);
    // Tinting replaces the colour and keeps the alpha, so the shape of an icon survives: blue
    // turns fully red at x = 1, and the clear half stays clear.
    EXPECT_EQ(QColor(tinted.pixel(1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(tinted.pixel(6, 1)), 0);
    // (37, 99, 235): L = 95, S = 125 + 45 = 170 -> (126, 162, 196).
    const QImage soft = soften_blue_pixmap(source).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(soft.devicePixelRatio(), 2.0);
    EXPECT_EQ(QColor::fromRgba(soft.pixel(1, 1)), QColor(126, 162, 196));
    EXPECT_EQ(qAlpha(soft.pixel(6, 1)), 0);
    // A black pixel: S = 125 -> (105, 160, 151).
    const QImage black = soften_blue_pixmap(square(4, Qt::black)).toImage();
    EXPECT_EQ(QColor::fromRgba(black.pixel(0, 0)), QColor(105, 160, 151));
}

TEST_F(ThemeTest, WidgetSheetsRoundTripAndFollowTheirOwner)
{
    QWidget root;
    auto* child = new QLabel(&root);
    // Two colours here have a dark counterpart, while the background with alpha 0.95 has none and
    // must come through untouched, so one sheet covers both cases.
    const QString owner = QStringLiteral("QLabel { color: #333; background: rgba(232,240,252,0.95); border: 1px solid #dbe4f0; }");
    child->setStyleSheet(owner);
    apply_widget_theme(&root, QStringLiteral("dark"));
    EXPECT_EQ(child->styleSheet(),
              QStringLiteral("QLabel { color: #E8EAED; background: rgba(232,240,252,0.95); border: 1px solid #3A3D45; }"));
    // A second pass in the same theme must start from the owner's sheet again. If it took the
    // translated text for the owner's, the light pass below would hand back dark colours.
    apply_widget_theme(&root, QStringLiteral("dark"));
    EXPECT_EQ(child->styleSheet(), themed_stylesheet(owner, QStringLiteral("dark")));
    apply_widget_theme(&root, QStringLiteral("light"));
    EXPECT_EQ(child->styleSheet(), owner);

    // The owner writes a new light sheet while dark is shown: it is
    // remembered and translated, and light gives it back exactly.
    apply_widget_theme(&root, QStringLiteral("dark"));
    const QString replaced = QStringLiteral("color: #1677ff;");
    // Written directly on the widget, past the theme service. The next pass has to tell this text
    // from the sheet it set itself; otherwise it would put back the translation of the earlier
    // sheet and lose the owner's change.
    child->setStyleSheet(replaced);
    apply_widget_theme(&root, QStringLiteral("dark"));
    EXPECT_EQ(child->styleSheet(), QStringLiteral("color: #9CCBFF;"));
    apply_widget_theme(&root, QStringLiteral("light"));
    EXPECT_EQ(child->styleSheet(), replaced);

    // An owner that clears its sheet keeps it cleared.
    child->setStyleSheet(QString());
    // Both passes are needed: dark could translate the sheet remembered from before, and light
    // could restore it. Neither may bring it back once the owner has emptied it.
    apply_widget_theme(&root, QStringLiteral("dark"));
    apply_widget_theme(&root, QStringLiteral("light"));
    EXPECT_TRUE(child->styleSheet().isEmpty());
}

TEST_F(ThemeTest, SmallPicturesAndTabIconsSoftenedInDark)
{
    QWidget root;
    auto* small = new QLabel(&root);
    // 24 pixels is small enough to be softened, the 100 pixel picture below is not. Both have the
    // same colours, so size is the one difference between them.
    const QPixmap icon = square(24, QColor(37, 99, 235));
    small->setPixmap(icon);
    auto* big = new QLabel(&root);
    const QPixmap picture = square(100, QColor(37, 99, 235));
    big->setPixmap(picture);
    auto* tabs = new QTabWidget(&root);
    tabs->addTab(new QWidget, QIcon(icon), QStringLiteral("a"));
    tabs->addTab(new QWidget, QStringLiteral("b"));
    // The cache key identifies the icon's data and is shared by copies. Comparing keys after the
    // return to light proves that the original icon is back, not a lookalike computed from the
    // softened one.
    const qint64 tab_icon = tabs->tabIcon(0).cacheKey();

    apply_widget_theme(&root, QStringLiteral("dark"));
    EXPECT_NE(small->pixmap().cacheKey(), icon.cacheKey());
    EXPECT_EQ(QColor(small->pixmap().toImage().pixel(1, 1)), QColor(126, 162, 196));
    EXPECT_EQ(big->pixmap().cacheKey(), picture.cacheKey());
    EXPECT_NE(tabs->tabIcon(0).cacheKey(), tab_icon);
    EXPECT_TRUE(tabs->tabIcon(1).isNull());

    apply_widget_theme(&root, QStringLiteral("light"));
    EXPECT_EQ(small->pixmap().cacheKey(), icon.cacheKey());
    EXPECT_EQ(tabs->tabIcon(0).cacheKey(), tab_icon);

    // A narrow window shows the tabs' text alone: a theme pass after that
    // puts no icon back (the tabs would need scroll arrows again).
    tabs->setTabIcon(0, QIcon());
    // Dark could soften and set a remembered icon, light could restore the original, so both
    // passes are tried on the emptied tab.
    for (const char* theme : {"dark", "light"}) {
        apply_widget_theme(&root, QString::fromLatin1(theme));
        EXPECT_TRUE(tabs->tabIcon(0).isNull()) << theme;
    }
}

TEST_F(ThemeTest, DialogKeepsItsOwnSheetUnderTheShowFilter)
{
    // The application sheet is left empty, so whatever the dialogs carry below comes from their
    // own sheets and from the handling when they are shown.
    apply_application_theme(qApp, QStringLiteral("dark"), QString());
    const QString own = QStringLiteral("QDialog { border: 2px solid #dbe4f0; }");
    QDialog dialog;
    dialog.setStyleSheet(own);
    QDialog plain;
    dialog.show();
    plain.show();
    // Runs the event loop for a moment so that work triggered by showing the dialogs is finished
    // before their sheets are read. The later waits serve the same purpose.
    QTest::qWait(20);
    EXPECT_TRUE(dialog.styleSheet().contains(dark_override_stylesheet()));
    EXPECT_TRUE(dialog.styleSheet().contains(QStringLiteral("QDialog { border: 2px solid #3A3D45; }")));
    EXPECT_TRUE(plain.styleSheet().contains(dark_override_stylesheet()));

    dialog.hide();
    plain.hide();
    // Changes just the property while both dialogs are hidden. Nothing else visits them, so their
    // return to light has to happen when they are shown again.
    qApp->setProperty("theme", QStringLiteral("light"));
    dialog.show();
    plain.show();
    QTest::qWait(20);
    EXPECT_EQ(dialog.styleSheet(), own);
    EXPECT_TRUE(plain.styleSheet().isEmpty());

    // A sheet the owner writes later replaces the kept one.
    dialog.hide();
    const QString later = QStringLiteral("QDialog { background: #eef2f7; }");
    dialog.setStyleSheet(later);
    qApp->setProperty("theme", QStringLiteral("dark"));
    dialog.show();
    QTest::qWait(20);
    EXPECT_TRUE(dialog.styleSheet().contains(QStringLiteral("QDialog { background: #1E1E1E; }")));
    // The border came from the first sheet. Finding it here would mean that the old kept sheet had
    // been joined to the new one or used in its place.
    EXPECT_FALSE(dialog.styleSheet().contains(QStringLiteral("2px solid")));
}

TEST_F(ThemeTest, PagesShownAfterASwitchAreThemedWhenShown)
{
    apply_application_theme(qApp, QStringLiteral("light"), QString());
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* page = new QWidget(&root);
    auto* inner = new QLabel(QStringLiteral("x"), page);
    const QString owner = QStringLiteral("color: #64748b;");
    inner->setStyleSheet(owner);
    layout->addWidget(page);
    page->hide();
    root.show();
    QTest::qWait(20);
    // Only visible widgets are touched by a runtime switch.
    apply_runtime_theme(qApp, &root, QStringLiteral("dark"));
    // The hidden page still has its light colours although the theme is already dark; showing it
    // is what brings it up to date.
    EXPECT_EQ(inner->styleSheet(), owner);
    page->show();
    QTest::qWait(20);
    EXPECT_EQ(inner->styleSheet(), QStringLiteral("color: #AEB4C0;"));
    page->hide();
    // The page is hidden again, so its label keeps the dark sheet through this switch and gets the
    // owner's text back when shown.
    apply_runtime_theme(qApp, &root, QStringLiteral("light"));
    page->show();
    QTest::qWait(20);
    EXPECT_EQ(inner->styleSheet(), owner);
    EXPECT_TRUE(root.styleSheet().isEmpty());
}

TEST(ApplicationSheet, ImagesQuotedWithForwardSlashes)
{
    const QString light = get_stylesheet(QStringLiteral("C:\\Program Files (x86)\\Quorvane\\resources"));
    // The quotation marks are needed because of the path: in a bare url(...) the bracket closing
    // "(x86)" would end the address early.
    EXPECT_TRUE(light.contains(QStringLiteral("url(\"C:/Program Files (x86)/Quorvane/resources/checkmark.png\")")));
    EXPECT_TRUE(light.contains(QStringLiteral("url(\"C:/Program Files (x86)/Quorvane/resources/checkmark_hover.png\")")));
    EXPECT_TRUE(light.contains(QStringLiteral("url(\"C:/Program Files (x86)/Quorvane/resources/arrow-up.svg\")")));
    EXPECT_FALSE(light.contains(QLatin1Char('\\')));

    const QString dark = get_stylesheet(QStringLiteral("/opt/q r/res"), QStringLiteral("DARK"));
    const QString override_sheet = dark_override_stylesheet(QStringLiteral("/opt/q r/res"));
    // An assertion, since the cut below relies on it: the dark sheet is the translated light sheet
    // followed by the override.
    ASSERT_TRUE(dark.endsWith(override_sheet));
    // Takes the override off the end so that the checks below look at the translation alone and
    // cannot be met or upset by text from the override.
    const QString translated = dark.left(dark.size() - override_sheet.size());
    EXPECT_TRUE(translated.contains(QStringLiteral("url(\"/opt/q r/res/checkmark-dark.svg\")")));
    EXPECT_FALSE(translated.contains(QStringLiteral("checkmark_hover.png")));
    EXPECT_TRUE(translated.contains(QStringLiteral("arrow-down-dark.svg")));
    // No colour of the primary, border or input classes is left.
    for (const char* light_colour : {"#2563eb", "#1d4ed8", "#dbe4f0", "#d8e1eb", "#dbe3ee", "#fbfdff", "#f8fbff"})
        EXPECT_FALSE(translated.contains(QLatin1String(light_colour), Qt::CaseInsensitive)) << light_colour;
}

TEST_F(ThemeTest, SheetWithBlanksAndBracketsInItsPathIsAccepted)
{
    // Qt replaces the X's with random characters, so the folder is unique and its name still holds
    // blanks and brackets.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/res (a) b-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    qApp->setStyleSheet(get_stylesheet(dir.path()));
    QPushButton button;
    button.setObjectName(QStringLiteral("themeToggleButton"));
    // Applies the style sheet to a widget that is never shown. Without it the size rules would not
    // have reached the button when its width is read.
    button.ensurePolished();
    // The sheet was parsed: its minimum width reached the button.
    EXPECT_GE(button.minimumWidth(), 118);
    // The number-with-unit boxes keep the widths their control gives them.
    QDoubleSpinBox spin;
    // setFixedWidth sets both the minimum and the maximum. A general width rule in the sheet that
    // matched these object names would replace those values when the widgets are polished, and the
    // boxes would lose their fixed size.
    spin.setObjectName(QStringLiteral("unitValueSpin"));
    spin.setFixedWidth(112);
    QComboBox combo;
    combo.setObjectName(QStringLiteral("unitValueCombo"));
    combo.setFixedWidth(24);
    spin.ensurePolished();
    combo.ensurePolished();
    EXPECT_EQ(spin.maximumWidth(), 112);
    EXPECT_EQ(combo.maximumWidth(), 24);
    QLineEdit edit;
    edit.ensurePolished();
    // The counterpart to the two boxes above: an ordinary line edit does take its minimum width
    // from the sheet.
    EXPECT_GE(edit.minimumWidth(), 182);
}

// ---- The window's theme control -----------------------------------------

QColor opaque_colour(const QIcon& icon)
{
    // Returns the first fully opaque pixel, row by row. Partly transparent pixels at smoothed
    // edges are passed over because their colour can be off by rounding.
    const QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return QColor(image.pixel(x, y));
    // With no opaque pixel the result is an invalid colour, which equals none of the valid ones,
    // so an empty icon fails the comparison instead of passing.
    return QColor();
}

// A disabled box looks disabled in both themes, and a checked one still shows
// its check.
TEST_F(ThemeTest, DisabledCheckBoxesLookDisabledAndKeepTheirCheck)
{
    for (const QString theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(theme.toStdString());
        // The application gets the light sheet in both rounds. For dark, the theme is then applied
        // over the root widget, so the boxes are drawn with both layers in force.
        qApp->setStyleSheet(get_stylesheet(find_resource_dir(), QStringLiteral("light")));
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        QCheckBox* boxes[3];
        // A reference to the pointer, so that the assignment fills the array itself and not a copy
        // of its element.
        for (QCheckBox*& b : boxes) {
            b = new QCheckBox(QStringLiteral("选项"), &root);
            layout->addWidget(b);
        }
        boxes[0]->setChecked(true);  // enabled, checked
        boxes[1]->setChecked(true);  // disabled, checked
        boxes[1]->setEnabled(false);
        boxes[2]->setEnabled(false);  // disabled, unchecked
        if (theme == QStringLiteral("dark"))
            apply_runtime_theme(qApp, &root, theme, false);
        root.resize(200, 120);
        root.show();
        QApplication::processEvents();
        // Cuts out the left 22 columns, where the box is drawn. With the label included, its paler
        // disabled text alone would make the enabled and disabled pictures differ, and the box
        // itself could look the same unnoticed.
        auto indicator = [](QCheckBox* b) { return b->grab().toImage().copy(0, 0, 22, b->height()); };
        EXPECT_NE(indicator(boxes[1]), indicator(boxes[2])) << "the check of a disabled box is drawn";
        EXPECT_NE(indicator(boxes[1]), indicator(boxes[0])) << "a disabled box looks disabled";
        root.hide();
    }
}

TEST_F(ThemeTest, SavedDarkStartsDark)
{
    // Has to come before the window is built: the window takes its mode from the store as it is
    // created.
    save_theme_mode(QStringLiteral("dark"));
    MainWindow window;
    EXPECT_EQ(window.theme_mode, QStringLiteral("dark"));
    EXPECT_EQ(window.current_theme, QStringLiteral("dark"));
    // The function in the namespace reports the application's theme and is a separate thing from
    // the window's member of the same name; both have to agree.
    EXPECT_EQ(quorvane::current_theme(), QStringLiteral("dark"));
    EXPECT_EQ(window.theme_toggle_button->text(), QStringLiteral("深色模式"));
    EXPECT_EQ(window.theme_toggle_button->toolTip(), QStringLiteral("当前使用深色模式，点击选择主题"));
    EXPECT_TRUE(window.centralWidget()->styleSheet().contains(dark_override_stylesheet()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#1E1E1E")));
    EXPECT_EQ(opaque_colour(window.theme_toggle_button->icon()), QColor(QStringLiteral("#9CCBFF")));
    EXPECT_TRUE(window.theme_actions.value(QStringLiteral("dark"))->isChecked());
    EXPECT_FALSE(window.theme_actions.value(QStringLiteral("system"))->isChecked());
}

TEST_F(ThemeTest, MenuChoiceIsStoredAtOnceAndSurvivesRestart)
{
    {
        MainWindow window;
        EXPECT_EQ(window.theme_mode, QStringLiteral("system"));
        // Stops the test on a wrong count, because the lines below index the entries directly.
        ASSERT_EQ(window.theme_menu->actions().size(), 3);
        EXPECT_EQ(window.theme_menu->actions().at(0)->text(), QStringLiteral("跟随系统"));
        EXPECT_EQ(window.theme_menu->actions().at(1)->text(), QStringLiteral("浅色模式"));
        EXPECT_EQ(window.theme_menu->actions().at(2)->text(), QStringLiteral("深色模式"));
        window.theme_actions.value(QStringLiteral("dark"))->trigger();
        // Stored before the window goes away.
        EXPECT_EQ(store().value(QStringLiteral("themeMode")).toString(), QStringLiteral("dark"));
        EXPECT_EQ(window.current_theme, QStringLiteral("dark"));
        EXPECT_TRUE(window.centralWidget()->styleSheet().contains(dark_override_stylesheet()));
        window.theme_actions.value(QStringLiteral("light"))->trigger();
        EXPECT_EQ(store().value(QStringLiteral("themeMode")).toString(), QStringLiteral("light"));
        EXPECT_TRUE(window.centralWidget()->styleSheet().isEmpty());
        EXPECT_EQ(opaque_colour(window.theme_toggle_button->icon()), QColor(Qt::white));
        // Ends on dark so that the restart proves something: with an empty store the mode would be
        // system, which reset_application leaves at light.
        window.theme_actions.value(QStringLiteral("dark"))->trigger();
    }
    MainWindow restarted;
    EXPECT_EQ(restarted.theme_mode, QStringLiteral("dark"));
    EXPECT_EQ(restarted.current_theme, QStringLiteral("dark"));
    EXPECT_TRUE(restarted.theme_actions.value(QStringLiteral("dark"))->isChecked());
}

// A screen reader walks the window from the application down and meets no
// popup window there: the theme button holds its menu as a child, and the
// menu its three entries by name, checked as the button says.
TEST_F(ThemeTest, ThemeMenuEntriesAreReachableFromTheButtonByRoleAndName)
{
    MainWindow window;
    window._set_theme_mode(QStringLiteral("dark"));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window.theme_toggle_button);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("深色模式"));
    EXPECT_TRUE(button->state().hasPopup);
    QAccessibleInterface* menu = nullptr;
    // Looks for the child that wraps the window's own menu object, so another child with the same
    // role or name would not be taken for it.
    for (int i = 0; i < button->childCount(); ++i) {
        if (QAccessibleInterface* child = button->child(i); child && child->object() == window.theme_menu)
            menu = child;
    }
    ASSERT_TRUE(menu) << "the menu is not a child of the theme button";
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    // The menu comes after all other children, so the positions of those children are the same as
    // without it.
    EXPECT_EQ(button->indexOfChild(menu), button->childCount() - 1);
    QStringList names;
    QStringList checked;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* entry = menu->child(i);
        EXPECT_EQ(entry->role(), QAccessible::MenuItem);
        names << entry->text(QAccessible::Name);
        if (entry->state().checked)
            checked << entry->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("跟随系统"), QStringLiteral("浅色模式"), QStringLiteral("深色模式")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("深色模式")});
    window._set_theme_mode(QStringLiteral("light"));
}

TEST_F(ThemeTest, SystemModeFollowsThePlatformScheme)
{
    MainWindow window;
    window._set_theme_mode(QStringLiteral("system"));
    // The test needs a light start, since otherwise the change to dark below would prove nothing.
    ASSERT_EQ(window.current_theme, QStringLiteral("light"));  // the offscreen platform is light
    // Calls the window's handler directly with a scheme, so the test does not depend on a platform
    // that can really change it.
    window._on_system_color_scheme_changed(ColorScheme::Dark);
    EXPECT_EQ(window.current_theme, QStringLiteral("dark"));
    // The button names the chosen mode, which is still system; the theme that results from it
    // appears in the tooltip and on the widgets.
    EXPECT_EQ(window.theme_toggle_button->text(), QStringLiteral("跟随系统"));
    EXPECT_EQ(window.theme_toggle_button->toolTip(), QStringLiteral("当前跟随系统：深色模式，点击选择主题"));
    EXPECT_TRUE(window.centralWidget()->styleSheet().contains(dark_override_stylesheet()));
    window._on_system_color_scheme_changed(ColorScheme::Light);
    EXPECT_EQ(window.current_theme, QStringLiteral("light"));
    EXPECT_EQ(window.theme_toggle_button->toolTip(), QStringLiteral("当前跟随系统：浅色模式，点击选择主题"));

    // A chosen mode ignores the platform; choosing the theme already shown
    // stores the mode and updates the button only.
    window._set_theme_mode(QStringLiteral("light"));
    EXPECT_EQ(store().value(QStringLiteral("themeMode")).toString(), QStringLiteral("light"));
    EXPECT_EQ(window.theme_toggle_button->text(), QStringLiteral("浅色模式"));
    EXPECT_TRUE(window.theme_actions.value(QStringLiteral("light"))->isChecked());
    // The platform reports dark again, as it did above, but the mode is now light, so neither the
    // theme nor the tooltip may follow.
    window._on_system_color_scheme_changed(ColorScheme::Dark);
    EXPECT_EQ(window.current_theme, QStringLiteral("light"));
    EXPECT_EQ(window.theme_toggle_button->toolTip(), QStringLiteral("当前使用浅色模式，点击选择主题"));
}

}  // namespace
