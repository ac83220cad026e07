// The window at the smallest screen it supports (1024×640) and at a large
// one (1920×1080), in both themes: a page and each of its tabs fits its width
// (no sideways scroll bar) and no control is cut off by the widgets around
// it. The window is built as the program starts it: the application sheet
// on the application, the saved theme mode read by the window. Set
// QUORVANE_LAYOUT_SHOTS to a folder to keep a picture of each view.

#include "app/main_window.h"
#include "app/merge_controls.h"
#include "ui/resource_paths.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/header_footer_settings.h"
#include "ui/merge_variable_line.h"
#include "ui/template_apply.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using quorvane::MainWindow;

namespace {

bool shown_on_screen(const QWidget* w, const QWidget* top)
{
    return w->isVisibleTo(top) && w->width() > 0 && w->height() > 0;
}

QString describe(const QWidget* w)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    if (text.isEmpty())
        text = w->accessibleName();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                               text.left(30));
}

// Whether the control's own rectangle lies inside every widget around it.
// A scroll area's viewport may hide it above or below (the user scrolls
// there), never to the side.
QString cut_off_by(const QWidget* control, const QWidget* top, bool sideways_only)
{
    QRect shown = control->rect();
    const QWidget* inner = control;
    for (const QWidget* outer = control->parentWidget(); outer; inner = outer, outer = outer->parentWidget()) {
        shown.translate(inner->mapToParent(QPoint(0, 0)));
        const QRect bounds = outer->rect();
        const auto* area = qobject_cast<const QAbstractScrollArea*>(outer->parentWidget());
        const bool viewport = area && area->viewport() == outer;
        if (shown.left() < bounds.left() || shown.right() > bounds.right())
            return describe(outer);
        if (viewport) {
            shown.setTop(std::max(shown.top(), bounds.top()));
            shown.setBottom(std::min(shown.bottom(), bounds.bottom()));
            if (shown.height() <= 0)
                return QString();  // scrolled out of sight
        } else if (!sideways_only && (shown.top() < bounds.top() || shown.bottom() > bounds.bottom())) {
            return describe(outer);
        }
        if (outer == top)
            break;
    }
    return QString();
}

// The text a control shows, when the control is narrower than that text.
bool text_clipped(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            return false;
        return label->width() < label->minimumSizeHint().width();
    }
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return w->width() < w->fontMetrics().horizontalAdvance(spin->text()) + 24;  // the value and its arrows
    if (auto* tool = qobject_cast<const QToolButton*>(w); tool && tool->arrowType() != Qt::NoArrow)
        return false;  // a tab bar's scroll arrow
    if (qobject_cast<const QAbstractButton*>(w))
        return w->width() < w->minimumSizeHint().width();
    return false;
}

bool is_control(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QLabel*>(w);
}

class WindowLayoutTest : public ::testing::TestWithParam<std::tuple<QSize, const char*>> {
protected:
    void SetUp() override
    {
        // As main() does: the light application sheet always, the dark
        // override laid over the window by the window itself when the saved
        // mode is dark.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        ASSERT_TRUE(app);
        saved_palette = QApplication::palette();
        quorvane::save_theme_mode(QString::fromLatin1(std::get<1>(GetParam())));
        quorvane::apply_application_theme(
            app, QStringLiteral("light"),
            quorvane::get_stylesheet(quorvane::find_resource_dir(), QStringLiteral("light")));
        app->setProperty("theme", quorvane::get_saved_theme());
        ASSERT_FALSE(app->styleSheet().isEmpty());
        window = std::make_unique<MainWindow>();
        window->resize(std::get<0>(GetParam()));
        window->show();
        settle();
        ASSERT_EQ(window->size(), std::get<0>(GetParam()));
    }

    void TearDown() override
    {
        if (window)
            window->_set_theme_mode(QStringLiteral("light"));
        window.reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(saved_palette);
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::sendPostedEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    // Checks the window as it stands now; `view` names it in failures and
    // in the picture's file name.
    void check(const QString& view, bool sideways_only = false)
    {
        settle();
        const QWidget* top = window.get();
        for (const QScrollArea* area : window->findChildren<QScrollArea*>()) {
            if (!shown_on_screen(area, top))
                continue;
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                << view.toStdString() << ": " << describe(area).toStdString() << " scrolls sideways ("
                << area->widget()->minimumSizeHint().width() << " wide in " << area->viewport()->width() << ")";
        }
        // Every tab of a tab bar is in view: no scroll arrows to reach one.
        for (const QTabBar* bar : window->findChildren<QTabBar*>()) {
            if (!shown_on_screen(bar, top))
                continue;
            for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
                EXPECT_FALSE(arrow->isVisible())
                    << view.toStdString() << ": " << describe(bar->parentWidget()).toStdString()
                    << " needs scroll arrows (" << bar->sizeHint().width() << " wide in " << bar->width() << ")";
        }
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            if (!is_control(w) || !shown_on_screen(w, top))
                continue;
            const QString outer = cut_off_by(w, top, sideways_only);
            EXPECT_TRUE(outer.isEmpty()) << view.toStdString() << ": " << describe(w).toStdString() << " at "
                                         << w->mapTo(top, QPoint(0, 0)).x() << "," << w->mapTo(top, QPoint(0, 0)).y()
                                         << " " << w->width() << "×" << w->height() << " is cut off by "
                                         << outer.toStdString();
            EXPECT_FALSE(text_clipped(w)) << view.toStdString() << ": " << describe(w).toStdString() << " is "
                                          << w->width() << " wide, its text needs "
                                          << w->minimumSizeHint().width();
        }
        const QString shots = qEnvironmentVariable("QUORVANE_LAYOUT_SHOTS");
        if (!shots.isEmpty()) {
            const QSize size = std::get<0>(GetParam());
            const QString name = QStringLiteral("%1x%2-%3-%4.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(QString::fromLatin1(std::get<1>(GetParam())), view);
            window->grab().save(QDir(shots).filePath(name));
        }
    }

    // Each tab of each tab widget of the current page in turn.
    void check_tabs(QWidget* page, const QString& view, bool sideways_only = false)
    {
        const QList<QTabWidget*> tab_widgets = page->findChildren<QTabWidget*>();
        for (QTabWidget* tabs : tab_widgets) {
            if (!tabs->isVisibleTo(window.get()))
                continue;
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                check(view + QStringLiteral("-") + tabs->objectName() + QString::number(i), sideways_only);
            }
            tabs->setCurrentIndex(0);
        }
    }

    std::unique_ptr<MainWindow> window;
    QPalette saved_palette;
};

TEST_P(WindowLayoutTest, FormatPageFitsWithoutSidewaysScrollingOrCutOffControls)
{
    MainWindow& w = *window;
    w._switch_workspace(0);
    // The contents tab first, as a user may open it.
    w.format_tabs->setCurrentIndex(4);
    check(QStringLiteral("format-contents-first"));
    w.format_tabs->setCurrentIndex(0);
    check(QStringLiteral("format"));
    check_tabs(w.workspace_stack->currentWidget(), QStringLiteral("format"));
    // The header line's label stands beside the line, also where the line
    // and its variable controls stack below one another.
    for (int i = 0; i < w.format_tabs->count(); ++i)
        if (w.format_tabs->widget(i)->isAncestorOf(w.header_footer_settings))
            w.format_tabs->setCurrentIndex(i);
    settle();
    const QLineEdit* line = w.header_footer_settings->header_content;
    const QLabel* label = nullptr;
    for (const QLabel* l : w.header_footer_settings->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("页眉内容:"))
            label = l;
    ASSERT_TRUE(label && line->isVisibleTo(window.get()));
    const int label_middle = label->mapTo(window.get(), label->rect().center()).y();
    const int line_top = line->mapTo(window.get(), QPoint(0, 0)).y();
    EXPECT_TRUE(label_middle >= line_top && label_middle <= line_top + line->height())
        << "label middle at " << label_middle << ", line at " << line_top << "+" << line->height();
    w.format_tabs->setCurrentIndex(0);
    // Where there is room the tabs keep their icons and full names; where
    // not they drop the icons, then shorten the names (the full one in the
    // tooltip), rather than show scroll arrows.
    const bool room = w.format_tabs->width() >= 700;
    for (int i = 0; i < w.format_tabs->count(); ++i) {
        EXPECT_FALSE(w.format_tabs->tabText(i).isEmpty());
        if (room) {
            EXPECT_FALSE(w.format_tabs->tabIcon(i).isNull()) << i;
            EXPECT_TRUE(w.format_tabs->tabText(i).size() == 4) << w.format_tabs->tabText(i).toStdString();
        } else if (w.format_tabs->tabText(i).size() < 4) {
            EXPECT_EQ(w.format_tabs->tabToolTip(i).left(2), w.format_tabs->tabText(i));
        }
    }
}

TEST_P(WindowLayoutTest, TemplateAndMergePagesFitWithoutSidewaysScrollingOrCutOffControls)
{
    MainWindow& w = *window;
    w._switch_workspace(1);
    check(QStringLiteral("template"));

    w._switch_workspace(2);
    // Three files fill the table with its row buttons.
    w.merge_files = {QStringLiteral("/tmp/第一章 绪论与研究背景.docx"), QStringLiteral("/tmp/第二章.docx"),
                     QStringLiteral("/tmp/附录.docx")};
    w._refresh_merge_table();
    check_tabs(w.document_merge_page, QStringLiteral("merge"));
    // Every merge mode's panel, and the header/footer panel at its tallest.
    for (int mode = 0; mode < w.merge_ui->mode->count(); ++mode) {
        w.merge_ui->mode->setCurrentIndex(mode);
        check(QStringLiteral("merge-mode%1").arg(mode));
    }
    w.merge_ui->mode->setCurrentIndex(0);
    auto* tabs = w.document_merge_page->findChild<QTabWidget*>(QStringLiteral("mergeTabs"));
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(1);
    w.merge_ui->header_footer_mode->button(1)->click();
    w.merge_ui->different_first->setChecked(true);
    w.merge_ui->odd_even->setChecked(true);
    check(QStringLiteral("merge-headerfooter-unified"));
    // A warning under a line ("该变量已添加") takes room of its own; no line
    // of either block is squeezed below its height.
    auto* combo = w.merge_ui->header_lines[0]->parentWidget()->findChild<QComboBox*>(QStringLiteral("mergeCombo"));
    ASSERT_TRUE(combo);
    for (int twice = 0; twice < 2; ++twice) {
        const int index = combo->findText(QStringLiteral("{页码}"));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    check(QStringLiteral("merge-headerfooter-warning"));
    for (const auto* lines : {&w.merge_ui->header_lines, &w.merge_ui->footer_lines})
        for (const QLineEdit* line : *lines)
            EXPECT_GE(line->height(), line->minimumSizeHint().height()) << line->placeholderText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(SizesAndThemes, WindowLayoutTest,
                         ::testing::Combine(::testing::Values(QSize(1024, 640), QSize(1920, 1080)),
                                            ::testing::Values("light", "dark")),
                         [](const auto& info) {
                             const QSize size = std::get<0>(info.param);
                             return QStringLiteral("%1x%2_%3")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(QString::fromLatin1(std::get<1>(info.param)))
                                 .toStdString();
                         });

}  // namespace
