/*
 * Implements a line edit that understands three brace tokens and tidies its text after each
 * change. Unknown tokens are filtered out, and while protection is on the page and total tokens
 * are held in their fixed wording. The insert methods compute the new text, switch protection on
 * and write through _set_normalized_text(), which keeps the line's own change handler from running
 * again. Protection ends when the line is cleared or an edit leaves neither a page nor a total
 * token.
 */
#include "ui/merge_variable_line.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStyle>

namespace quorvane {

const QList<QPair<QString, QString>> MERGE_VARIABLE_LABELS = {
    {QStringLiteral("{页码}"), QStringLiteral("页码")},
    {QStringLiteral("{总页数}"), QStringLiteral("总页数")},
    {QStringLiteral("{日期}"), QStringLiteral("日期")},
};
const QString MERGE_VARIABLE_TEMPLATE = QStringLiteral("第{页码}页 / 共{总页数}页");
// The first entry and the last two are not tokens; insert_variable() refuses them and returns
// false.
const QStringList MERGE_VARIABLES = {QStringLiteral("插入变量"), QStringLiteral("{页码}"),
                                     QStringLiteral("{总页数}"), QStringLiteral("{日期}"), QStringLiteral("全选"),
                                     QStringLiteral("清除")};

namespace {

const QString PAGE = QStringLiteral("{页码}");
const QString TOTAL = QStringLiteral("{总页数}");
// The date stands on its own: it is kept where it is typed, once.
const QString DATE = QStringLiteral("{日期}");
// These two fragments joined by SLASH must spell exactly MERGE_VARIABLE_TEMPLATE, because lines
// are built from the parts in one place and replaced by the whole template in another.
const QString PAGE_FRAGMENT = QStringLiteral("第{页码}页");
const QString TOTAL_FRAGMENT = QStringLiteral("共{总页数}页");
const QString SLASH = QStringLiteral(" / ");

// A brace token: "{", anything but braces (possibly nothing), "}".
const QRegularExpression& variable_re()
{
    static const QRegularExpression re(QStringLiteral("\\{[^{}]*\\}"));
    return re;
}

bool is_variable(const QString& token)
{
    return token == PAGE || token == TOTAL || token == DATE;
}

// Keeps the first occurrence of `needle` and deletes every later one.
QString keep_first(QString text, const QString& needle)
{
    const int first = text.indexOf(needle);
    if (first < 0)
        return text;
    // The start stays fixed because each removal pulls the rest of the text left: "{页码}a{页码}{页码}"
    // searches from 4, removes at 5 twice and leaves "{页码}a". The needle must not be empty, or the
    // loop would never end.
    int from = first + needle.size();
    for (int at = text.indexOf(needle, from); at >= 0; at = text.indexOf(needle, from))
        text.remove(at, needle.size());
    return text;
}

// Qt does not reapply style sheet rules that depend on a dynamic property when the property
// changes, so the widget has to be unpolished and polished again.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

MergeProtectedVariableLine::MergeProtectedVariableLine(QLabel* status_label, QWidget* parent)
    : QLineEdit(parent), status_label_(status_label)
{
    connect(this, &QLineEdit::textChanged, this, &MergeProtectedVariableLine::_normalize_text);
}

// Copies the text between matches and just those matches that are known tokens, with last marking
// the end of the previous match. "a{x}b{日期}" becomes "ab{日期}". A brace without its partner is no
// match and stays, so a token can be typed one character at a time.
QString MergeProtectedVariableLine::_strip_invalid_variables(const QString& text)
{
    QString result;
    result.reserve(text.size());
    int last = 0;
    auto it = variable_re().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        if (is_variable(match.captured()))
            result += match.captured();
        last = match.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

bool MergeProtectedVariableLine::_has_any_standard_variable(const QString& text)
{
    // The date does not count, so a line left with just {日期} loses its protection.
    return text.contains(PAGE) || text.contains(TOTAL);
}

QString MergeProtectedVariableLine::_strip_variables(const QString& text)
{
    // The fragments go whole: removing only their braces would leave a
    // stray "第页" or "共页" in front of the template.
    QString result = text;
    result.remove(PAGE_FRAGMENT);
    result.remove(TOTAL_FRAGMENT);
    result.remove(SLASH);
    result.remove(PAGE);
    result.remove(TOTAL);
    return result.trimmed();
}

QString MergeProtectedVariableLine::_strip_page_fragment(const QString& text)
{
    QString result = text;
    result.remove(PAGE_FRAGMENT);
    result.remove(PAGE);
    result.remove(SLASH);
    return result.trimmed();
}

QString MergeProtectedVariableLine::_with_variable_fragment(const QString& text, const QString& variable)
{
    const QString base = text.trimmed();
    if (variable == PAGE) {
        if (base.isEmpty())
            return PAGE_FRAGMENT;
        // The page number goes in front of the total: inserting {页码} into "共{总页数}页" gives "第{页码}页
        // / 共{总页数}页". In the other direction, {总页数} is added after the slash.
        if (base.contains(TOTAL))
            return (PAGE_FRAGMENT + SLASH + _strip_page_fragment(base)).trimmed();
        return (base + QLatin1Char(' ') + PAGE_FRAGMENT).trimmed();
    }
    if (variable == TOTAL) {
        if (base.isEmpty())
            return TOTAL_FRAGMENT;
        if (base.contains(PAGE) && !base.contains(SLASH))
            return base + SLASH + TOTAL_FRAGMENT;
        return (base + QLatin1Char(' ') + TOTAL_FRAGMENT).trimmed();
    }
    if (variable == DATE)
        return (base + QLatin1Char(' ') + DATE).trimmed();
    return base;
}

QString MergeProtectedVariableLine::_protect_standard_template(const QString& text)
{
    // Duplicates go first, then the wording is restored. With both tokens present the whole line
    // becomes the template, so "报告 第{页码}页 / 共{总页数}页" loses "报告". With one token, free text
    // survives as long as the fragment is intact; a damaged "第{页码}" turns the line back into
    // "第{页码}页".
    QString result = keep_first(keep_first(keep_first(text, PAGE), TOTAL), DATE);
    const bool page = result.contains(PAGE);
    const bool total = result.contains(TOTAL);
    QString standard;
    if (page && total)
        standard = MERGE_VARIABLE_TEMPLATE;
    else if (page && !result.contains(PAGE_FRAGMENT))
        standard = PAGE_FRAGMENT;
    else if (total && !result.contains(TOTAL_FRAGMENT))
        standard = TOTAL_FRAGMENT;
    else
        return result;
    // A date the line holds stays, after the page numbers.
    return result.contains(DATE) ? standard + QLatin1Char(' ') + DATE : standard;
}

bool MergeProtectedVariableLine::insert_variable(const QString& variable)
{
    // A token already in the line is refused, so each can be inserted once; false means the text
    // was left untouched.
    if (!is_variable(variable) || text().contains(variable))
        return false;
    const QString updated = _with_variable_fragment(text(), variable);
    // Protection first, so that the new text is already judged by it.
    _protected_enabled = true;
    _set_normalized_text(updated);
    setCursorPosition(updated.size());
    return true;
}

bool MergeProtectedVariableLine::insert_standard_template()
{
    const QString current = text();
    if (current.contains(PAGE) && current.contains(TOTAL))
        return false;
    // The page and total parts are taken out before the full template is appended, so they do not
    // appear twice. The date is kept: "第{页码}页 {日期}" becomes "{日期} 第{页码}页 / 共{总页数}页".
    const QString rest = _strip_variables(current);
    const QString updated =
        rest.isEmpty() ? MERGE_VARIABLE_TEMPLATE : (rest + QLatin1Char(' ') + MERGE_VARIABLE_TEMPLATE).trimmed();
    _protected_enabled = true;
    _set_normalized_text(updated);
    setCursorPosition(updated.size());
    return true;
}

void MergeProtectedVariableLine::clear_all()
{
    // Cleared by hand because _normalize_text(), which drops protection for a line without tokens,
    // returns early during the write below.
    _protected_enabled = false;
    _set_normalized_text(QString());
}

void MergeProtectedVariableLine::_set_normalized_text(const QString& value)
{
    // setText() emits textChanged synchronously, and the flag makes _normalize_text() ignore it,
    // which prevents recursion. Other receivers of the signal still hear the change.
    _normalizing = true;
    setText(value);
    _normalizing = false;
}

void MergeProtectedVariableLine::_normalize_text(const QString& value)
{
    if (_normalizing)
        return;
    QString result = _strip_invalid_variables(value);
    if (_protected_enabled)
        result = _protect_standard_template(result);
    // Breaking the last token ends protection instead of restoring it: deleting one brace of
    // "第{页码}页" leaves "第{页码页", which is then ordinary text the user can edit freely.
    if (!_has_any_standard_variable(result))
        _protected_enabled = false;
    if (result != value) {
        // Read before the write because setText() moves the cursor to the end, and capped to the
        // shorter text: completing "ab{x}" with the cursor at 5 gives "ab" with the cursor at 2.
        const int cursor = qMin(cursorPosition(), static_cast<int>(result.size()));
        _set_normalized_text(result);
        setCursorPosition(cursor);
        _set_status(QStringLiteral("已过滤无效变量"), QStringLiteral("warning"));
        return;
    }
    if (!_protected_enabled)
        _set_status(QString(), QStringLiteral("success"));
}

void MergeProtectedVariableLine::_set_status(const QString& message, const QString& status)
{
    setProperty("status", status);
    repolish(this);
    // The label is optional; without one the line still carries the status property for its own
    // styling.
    if (!status_label_)
        return;
    status_label_->setText(message);
    status_label_->setProperty("status", status);
    repolish(status_label_);
    status_label_->setVisible(!message.isEmpty());
}

}  // namespace quorvane
