#pragma once
// The theme service: the light and the dark appearance.
//
// Every style sheet in the program is written for the light theme. The dark
// appearance is made at run time: each widget's own sheet is translated
// colour by colour (themed_stylesheet), and a fixed override sheet built from
// the dark palette is laid over the window and over every dialog. The chosen
// mode ("system", "light", "dark") is kept in the settings store; the
// effective theme ("light" or "dark") lives in the application's "theme"
// property, where every widget that builds a sheet at run time reads it.

#include <QColor>
#include <QIcon>
#include <QMap>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QVariant>

#include <optional>

class QApplication;
class QCoreApplication;
class QWidget;

namespace quorvane {

// The platform's colour scheme as far as it is known. Qt reports it from 6.5
// on; before that it is always Unknown and the captured palette decides.
enum class ColorScheme { Unknown, Light, Dark };

// "dark" when the value's text is "dark" in any case, else "light". Only a
// text counts: a stored list or number is not a theme.
QString normalize_theme(const QVariant& value);
// "dark", "light" or "system" when the value's text is one of them in any
// case, else "system".
QString normalize_theme_mode(const QVariant& value);

// Keeps a copy of the application's current palette in the application
// property "_quorvaneSystemPalette", once: later calls change nothing. Must
// run before anything replaces the application palette.
void capture_system_palette(QCoreApplication* app = nullptr);

// The effective theme for a platform scheme; for Unknown, from the window
// colour of the captured palette (dark below luminance 128).
QString theme_from_color_scheme(ColorScheme scheme, QCoreApplication* app = nullptr);
// The platform's current scheme (Unknown without an application or before
// Qt 6.5), and the effective theme it gives.
ColorScheme system_color_scheme(QCoreApplication* app = nullptr);
QString system_theme(QCoreApplication* app = nullptr);
// A mode other than "system" is its own theme; "system" follows `scheme`
// when given, else the platform's current scheme.
QString resolve_theme(const QString& mode, QCoreApplication* app = nullptr,
                      std::optional<ColorScheme> scheme = std::nullopt);

// Whether a window colour counts as dark: 299 R + 587 G + 114 B below 128000.
bool is_dark_color(const QColor& color);

// The settings store: QSettings("Quorvane", "Quorvane"), key "themeMode"
// (the older key "theme" held an effective theme and is only read).
QString get_saved_theme_mode();
void save_theme_mode(const QString& mode);
QString get_saved_theme();
void save_theme(const QString& theme);

// The application's "theme" property, normalised; "light" without an
// application object.
QString current_theme();

// The palette of `theme` (the current theme when empty): role key -> colour
// text, e.g. theme_values("dark").value("primary") == "#9CCBFF".
QMap<QString, QString> theme_values(const QString& theme = QString());

// `sheet` for `theme` (the current theme when empty): unchanged for light;
// for dark every colour of the known light classes replaced in one pass.
// Translating a translated sheet again changes nothing.
QString themed_stylesheet(const QString& sheet, const QString& theme = QString());

// The fixed sheet laid over the window root and every dialog in the dark
// theme. Its images come from `resource_dir` (the program's resources folder
// when empty).
QString dark_override_stylesheet(const QString& resource_dir = QString());

QPixmap tint_pixmap(const QPixmap& pixmap, const QColor& color);
QIcon tint_icon(const QIcon& icon, const QColor& color, int size = 32);
QPixmap soften_blue_pixmap(const QPixmap& pixmap);
QIcon soften_blue_icon(const QIcon& icon, int size = 32);

QPalette build_palette(const QString& theme);

// Brings `root` and its descendants to `theme`: widget-local sheets are
// remembered as light sheets and swapped for their translation (or back),
// tab icons and small label pictures softened for dark.
void apply_widget_theme(QWidget* root, const QString& theme, bool visible_only = false);
// A theme switch at run time: property, palette, the override sheet on
// `root`, then the tree. The application sheet is left as it is.
void apply_runtime_theme(QCoreApplication* app, QWidget* root, const QString& theme, bool visible_only = true);
// Start-up: property, palette, the application sheet, the filter that themes
// every widget when it is shown, and every top-level widget.
void apply_application_theme(QApplication* app, const QString& theme, const QString& sheet);

}  // namespace quorvane
