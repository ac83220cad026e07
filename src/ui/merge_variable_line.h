#pragma once
// A one-line input for merged headers and footers that keeps its two page
// variables well-formed: any other brace token is removed as the user types,
// and once a variable was inserted through the insert combo the line holds
// each variable at most once, in the standard wording.

#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QLabel;

namespace quorvane {

// The valid variables with their labels, in order.
extern const QList<QPair<QString, QString>> MERGE_VARIABLE_LABELS;
// The standard wording that holds both variables.
extern const QString MERGE_VARIABLE_TEMPLATE;
// The items of the insert combo beside each line.
extern const QStringList MERGE_VARIABLES;

class MergeProtectedVariableLine : public QLineEdit {
    Q_OBJECT
public:
    explicit MergeProtectedVariableLine(QLabel* status_label = nullptr, QWidget* parent = nullptr);

    // Inserts one of the two variables with its fragment ("第{页码}页" or
    // "共{总页数}页"); false when it is not a variable or is already there.
    bool insert_variable(const QString& variable);
    // Adds the standard template; false when both variables are present.
    bool insert_standard_template();
    // Empties the line and switches protection off.
    void clear_all();

    bool is_protected() const { return _protected_enabled; }

    // The pure text rules, public so that they can be tested on their own.
    static QString _strip_invalid_variables(const QString& text);
    static bool _has_any_standard_variable(const QString& text);
    static QString _strip_variables(const QString& text);
    static QString _with_variable_fragment(const QString& text, const QString& variable);
    static QString _strip_page_fragment(const QString& text);
    static QString _protect_standard_template(const QString& text);

    void _set_status(const QString& message, const QString& status);

private:
    void _normalize_text(const QString& text);
    void _set_normalized_text(const QString& text);

    bool _normalizing = false;
    bool _protected_enabled = false;
    QLabel* status_label_ = nullptr;
};

}  // namespace quorvane
