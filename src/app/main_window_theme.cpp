// The theme control of the main window: the mode menu at the right end of
// the title bar, switching the mode, and following the platform's colour
// scheme while the mode is "system".

#include "app/main_window.h"

#include "features/body_style_batch/dialog.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleHints>

namespace quorvane {

namespace {

// The window keeps two values: the chosen mode, which may be "system", and the effective theme,
// which decides the colours. _init_theme_state must set both before _build_theme_button, since the
// button's text, icon and tooltip are derived from them. A menu choice arrives in _set_theme_mode
// and a platform change in _on_system_color_scheme_changed; both resolve the mode to a theme,
// restyle the window if that theme differs, then refresh the button. An accessibility interface
// installed by the button's builder exposes the popup menu as a child of the button.
const QString MODE_SYSTEM = QStringLiteral("system");
const QString MODE_LIGHT = QStringLiteral("light");
const QString MODE_DARK = QStringLiteral("dark");

// The array order is the order of the menu entries, and the first entry is also the fallback of
// mode_label, so "system" has to stay first.
const std::pair<QString, const char*> MODE_LABELS[] = {
    {MODE_SYSTEM, "跟随系统"},
    {MODE_LIGHT, "浅色模式"},
    {MODE_DARK, "深色模式"},
};

QString mode_label(const QString& mode)
{
    for (const auto& [m, label] : MODE_LABELS) {
        if (m == mode)
            return QString::fromUtf8(label);
    }
    return QString::fromUtf8(MODE_LABELS[0].second);
}

// A sun for the light theme, a crescent moon for the dark one, drawn on a
// transparent 22 x 22 square.
QIcon theme_icon(const QString& theme)
{
    // Any value other than "dark" gives the white sun.
    const bool dark = theme == MODE_DARK;
    const QColor color(dark ? QStringLiteral("#9CCBFF") : QStringLiteral("#FFFFFF"));
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in physical pixels while the painter works in logical ones: at a ratio
    // of 2 it holds 44 x 44 pixels, yet the coordinates below still run from 0 to 22.
    QPixmap pixmap(QSize(22, 22) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(color);
    if (dark) {
        QPainterPath disc;
        disc.addEllipse(QRectF(4, 3, 14, 14));
        QPainterPath cut;
        // The second circle overlaps the disc from the upper right, so subtracting it leaves a
        // crescent whose thick side faces lower left.
        cut.addEllipse(QRectF(9, 1, 13, 13));
        painter.drawPath(disc.subtracted(cut));
    } else {
        painter.drawEllipse(QRectF(7, 7, 8, 8));
        // The rays are centred on (11, 11) like the disc and stop short of it: the top one ends at
        // y = 5, the disc starts at y = 7.
        const QLine rays[] = {{11, 2, 11, 5},  {11, 17, 11, 20}, {2, 11, 5, 11},  {17, 11, 20, 11},
                              {4, 4, 6, 6},    {15, 15, 17, 17}, {17, 4, 15, 6},  {6, 15, 4, 17}};
        for (const QLine& ray : rays)
            painter.drawLine(ray);
    }
    painter.end();
    return QIcon(pixmap);
}

// The theme menu is a popup window, and the accessibility tree lists no
// popups under the application: a screen reader walking the window would
// never meet its entries. The theme button names its menu as its child, so
// that "跟随系统", "浅色模式" and "深色模式" are found under the button once
// it is pressed.
class ThemeButtonAccessible : public QAccessibleWidget {
public:
    explicit ThemeButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        // An accessible name set explicitly on the widget wins; otherwise the visible label, which
        // follows the mode, is read out.
        if (t == QAccessible::Name && own.isEmpty())
            return button()->text();
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expanded = button()->menu() && button()->menu()->isVisible();
        return s;
    }

    // The menu is counted after the base class's own children, so its index equals the base count.
    // child() and indexOfChild() rely on the same numbering, and the three must change together.
    int childCount() const override { return QAccessibleWidget::childCount() + (button()->menu() ? 1 : 0); }

    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own && button()->menu())
            return QAccessible::queryAccessibleInterface(button()->menu());
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child && button()->menu() && child->object() == button()->menu())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        // The menu runs a loop of its own; opened later, it does not block
        // the caller on the accessibility bus.
        if (action == pressAction() || action == showMenuAction())
            QMetaObject::invokeMethod(button(), &QPushButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
};

// Qt offers this factory objects of every kind, so it answers for just one class and object name
// and returns null to leave the rest to other factories. The name must match the one set in
// _build_theme_button.
QAccessibleInterface* theme_button_accessible(const QString& class_name, QObject* object)
{
    if (class_name != QLatin1String("QPushButton") || !object
        || object->objectName() != QLatin1String("themeToggleButton"))
        return nullptr;
    return new ThemeButtonAccessible(static_cast<QPushButton*>(object));
}

}  // namespace

void MainWindow::_init_theme_state()
{
    capture_system_palette(QCoreApplication::instance());
    theme_mode = get_saved_theme_mode();
    current_theme = resolve_theme(theme_mode, QCoreApplication::instance());
}

QPushButton* MainWindow::_build_theme_button()
{
    // The static initialiser runs once per process, so building a second window does not install
    // the factory again.
    static const bool factory_installed = [] {
        QAccessible::installFactory(theme_button_accessible);
        return true;
    }();
    Q_UNUSED(factory_installed);
    theme_toggle_button = new QPushButton(this);
    theme_toggle_button->setObjectName(QStringLiteral("themeToggleButton"));
    theme_toggle_button->setCursor(Qt::PointingHandCursor);
    theme_toggle_button->setFixedHeight(34);
    theme_toggle_button->setIconSize(QSize(17, 17));

    // Parenting the menu to the button and the action group to the menu ties their lifetimes to
    // the button; setMenu itself takes no ownership.
    theme_menu = new QMenu(theme_toggle_button);
    theme_menu->setObjectName(QStringLiteral("themeMenu"));
    theme_action_group = new QActionGroup(theme_menu);
    theme_action_group->setExclusive(true);
    for (const auto& [mode, label] : MODE_LABELS) {
        QAction* action = theme_menu->addAction(QString::fromUtf8(label));
        action->setCheckable(true);
        action->setData(mode);
        theme_action_group->addAction(action);
        theme_actions.insert(mode, action);
        // triggered, unlike toggled, is not emitted by setChecked, so the check marks set in
        // _update_theme_button do not call back into _set_theme_mode.
        connect(action, &QAction::triggered, this, [this, m = mode] { _set_theme_mode(m); });
    }
    theme_toggle_button->setMenu(theme_menu);
    _update_theme_button();
    return theme_toggle_button;
}

void MainWindow::_follow_system_color_scheme()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Before Qt 6.5 this connection is compiled out, and the function does nothing.
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this](Qt::ColorScheme scheme) {
        _on_system_color_scheme_changed(scheme == Qt::ColorScheme::Dark    ? ColorScheme::Dark
                                        : scheme == Qt::ColorScheme::Light ? ColorScheme::Light
                                                                           : ColorScheme::Unknown);
    });
#endif
}

void MainWindow::_update_theme_button()
{
    // Lets the theme handlers run before the button has been built.
    if (!theme_toggle_button)
        return;
    // The text shows the mode but the icon shows the effective theme: "system" on a dark desktop
    // reads "跟随系统" beside a moon.
    theme_toggle_button->setText(mode_label(theme_mode));
    theme_toggle_button->setIcon(theme_icon(current_theme));
    for (auto it = theme_actions.cbegin(); it != theme_actions.cend(); ++it)
        it.value()->setChecked(it.key() == theme_mode);
    const QString shade = current_theme == MODE_DARK ? QStringLiteral("深色") : QStringLiteral("浅色");
    const QString lead = theme_mode == MODE_SYSTEM ? QStringLiteral("当前跟随系统：") : QStringLiteral("当前使用");
    // Mode "system" with a dark theme gives "当前跟随系统：深色模式，点击选择主题"; mode "light" gives
    // "当前使用浅色模式，点击选择主题".
    theme_toggle_button->setToolTip(lead + shade + QStringLiteral("模式，点击选择主题"));
}

void MainWindow::_apply_style()
{
    QCoreApplication* app = QCoreApplication::instance();
    QWidget* root = centralWidget();
    if (!app || !root)
        return;
    apply_runtime_theme(app, root, current_theme, isVisible());
}

// The style is applied before the preview and row icons are redrawn. The cast yields null when
// there is no body-text editor, and its refresh is then skipped.
void MainWindow::_on_effective_theme_changed()
{
    _apply_style();
    // The body-text editor draws its preview in the theme's colours.
    if (auto* editor = qobject_cast<BodyStyleBatchEditor*>(body_style_editor))
        editor->_refresh_preview();
    // The merge table's row icons are drawn in the theme's text colour.
    _update_merge_row_icons();
}

void MainWindow::_set_theme_mode(const QString& mode)
{
    theme_mode = normalize_theme_mode(mode);
    save_theme_mode(theme_mode);
    const QString theme = resolve_theme(theme_mode, QCoreApplication::instance());
    // Going from "system" resolved to dark to an explicit "dark" saves the new mode but skips the
    // restyling; the button still needs its update below, as its label and check mark change.
    if (theme != current_theme) {
        current_theme = theme;
        _on_effective_theme_changed();
    }
    _update_theme_button();
}

void MainWindow::_on_system_color_scheme_changed(ColorScheme scheme)
{
    // An explicit light or dark choice outranks the platform, so its changes are ignored until the
    // mode is "system" again.
    if (theme_mode != MODE_SYSTEM)
        return;
    // The scheme delivered by the signal is handed on to the resolution, which the other callers
    // run without one.
    const QString theme = resolve_theme(theme_mode, QCoreApplication::instance(), scheme);
    if (theme != current_theme) {
        current_theme = theme;
        _on_effective_theme_changed();
    }
    _update_theme_button();
}

}  // namespace quorvane
