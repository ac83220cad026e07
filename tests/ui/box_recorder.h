#pragma once
// Records the message boxes a widget shows instead of running them, and
// answers each with the button a test chooses.

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace uitest {

struct ShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString details;
    QStringList buttons;  // texts of the custom buttons; standard ones by name ("Yes", "No", "Ok")
};

class BoxRecorder {
public:
    // The answer to give: a custom button's text, or "Yes"/"No"/"Ok"; ""
    // leaves the box without a choice (as closing it would).
    std::function<QString(const ShownBox&)> answer = [](const ShownBox&) { return QString(); };
    std::vector<ShownBox> shown;

    std::function<void(QMessageBox&)> runner()
    {
        return [this](QMessageBox& box) {
            ShownBox record;
            record.icon = box.icon();
            record.title = box.windowTitle();
            record.text = box.text();
            record.details = box.detailedText();
            for (QAbstractButton* button : box.buttons())
                record.buttons << standard_name(box, button);
            shown.push_back(record);
            const QString wanted = answer(record);
            for (QAbstractButton* button : box.buttons()) {
                if (!wanted.isEmpty() && standard_name(box, button) == wanted) {
                    button->click();
                    break;
                }
            }
        };
    }

    int count_titled(const QString& title) const
    {
        int n = 0;
        for (const ShownBox& b : shown)
            n += b.title == title;
        return n;
    }

private:
    static QString standard_name(QMessageBox& box, QAbstractButton* button)
    {
        switch (box.standardButton(button)) {
        case QMessageBox::Yes:
            return QStringLiteral("Yes");
        case QMessageBox::No:
            return QStringLiteral("No");
        case QMessageBox::Ok:
            return QStringLiteral("Ok");
        default:
            return button->text();
        }
    }
};

}  // namespace uitest
