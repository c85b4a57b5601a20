/*
 * Helpers for dialogs: one shows a message under the application's display name, the other
 * shortens text to a byte limit.
 */
#include "girovan/description/dialogs/handlers.h"

#include "platform/ui/messagebox.h"

#include <QGuiApplication>

namespace girovan {

void ShowNotice(QWidget* parent, const QString& text) {
    platform::ui::ShowMessage(parent, QGuiApplication::applicationDisplayName(), text);
}

std::string CutToField(const QString& text, std::size_t maxBytes) {
    std::string result;
    for (int i = 0; i < text.size();) {
        // Keeps a surrogate pair together, since half of one has no UTF-8 form.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::string piece = text.mid(i, length).toStdString();
        if (result.size() + piece.size() > maxBytes) break;
        result += piece;
        i += length;
    }
    return result;
}

}  // namespace girovan
