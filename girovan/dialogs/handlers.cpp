/*
 * Small helpers for the dialogs: a captioned notice, a named button added to a row, and a cut of
 * text to a byte limit.
 */
#include "girovan/dialogs/handlers.h"

#include "platform/ui/messagebox.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>

namespace girovan {

void ShowNotice(QWidget* parent, const QString& text) {
    platform::ui::ShowMessage(parent, platform::ui::ApplicationCaption(), text);
}

QPushButton* AddDialogButton(QWidget* owner, QBoxLayout* row, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), owner);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
    return button;
}

std::string CutToField(const QString& text, std::size_t maxBytes) {
    std::string result;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is taken as one piece, so it is kept or dropped whole. With a limit of
        // 4, "Fe1é" needs 5 bytes and gives "Fe1".
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::string piece = text.mid(i, length).toStdString();
        if (result.size() + piece.size() > maxBytes) break;
        result += piece;
        i += length;
    }
    return result;
}

}  // namespace girovan
