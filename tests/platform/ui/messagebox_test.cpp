/*
 * Runs the message-box calls of the platform layer for real, while a step queued beforehand
 * answers the modal box that the call opens. The step copies caption, icon, parent and the like
 * into locals of the test, and the test checks them once the call has returned. So the step must
 * be queued before the call, and the locals must outlive it. Leftover steps and the notify handler
 * are cleared when a test ends.
 */
#include "platform/ui/messagebox.h"

#include "platform/ui/guard.h"

#include "application.h"
#include "gui/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// What a queued step saw of the modal it handled.
struct SeenBox {
    QString caption;
    QString text;
    QString objectName;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    bool isBox = false;
};

// Queues a step that records the next modal and then accepts it. The fields are copied before
// AcceptMessageBox, while the box is surely alive; the text is filled in by that call. For a
// widget that is no QMessageBox, isBox stays false and the other copied fields keep their
// defaults. The step holds the raw pointer, so seen must live until the step has run.
void ExpectBox(SeenBox* seen) {
    guitest::ExpectModal([seen](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            seen->isBox = true;
            seen->caption = box->windowTitle();
            seen->icon = box->icon();
            seen->objectName = box->objectName();
            seen->parent = box->parentWidget();
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
        }
        guitest::AcceptMessageBox(widget, &seen->text);
    });
}

class MessageBoxTest : public testing::Test {
protected:
    // The queued steps and the notify handler are not members of the fixture, so they would
    // outlast a failed test and could affect the next one.
    void TearDown() override {
        guitest::ClearModals();
        platform::SetNotifyHandler({});
    }
};

TEST_F(MessageBoxTest, NotifyShowsAMessageBoxWithCaptionTextAndIcon) {
    platform::ui::InstallMessageBoxNotifyHandler();
    struct Case {
        platform::NotifyIcon icon;
        QMessageBox::Icon boxIcon;
        const char* text;
    };
    const Case cases[] = {
        {platform::NotifyIcon::Warning, QMessageBox::Warning, "Atom Si1 has zero occupancy"},
        {platform::NotifyIcon::Information, QMessageBox::Information, "Cell edge 5.43 \xc3\x85"},  // UTF-8
        {platform::NotifyIcon::Error, QMessageBox::Critical, "Cannot read file"},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that values from an earlier box cannot satisfy a later
        // one.
        SeenBox seen;
        ExpectBox(&seen);
        platform::Notify("Kerbos", c.text, c.icon);
        EXPECT_EQ(guitest::PendingModals(), 0) << c.text;
        // Stops here if no message box was seen, because the null parent expected below is also
        // the default of SeenBox and would match without a box.
        ASSERT_TRUE(seen.isBox) << c.text;
        EXPECT_EQ(seen.caption, QStringLiteral("Kerbos"));
        // The text goes in as UTF-8 bytes: C3 85 must arrive as the single character U+00C5, not
        // as two Latin-1 characters.
        EXPECT_EQ(seen.text, QString::fromUtf8(c.text));
        EXPECT_EQ(seen.icon, c.boxIcon) << c.text;
        EXPECT_EQ(seen.objectName, QStringLiteral("MessageBox"));
        EXPECT_EQ(seen.parent, nullptr) << "no owner window";
    }
}

TEST_F(MessageBoxTest, ShowMessageBelongsToItsParent) {
    QWidget owner;
    owner.show();
    SeenBox seen;
    ExpectBox(&seen);
    platform::ui::ShowMessage(&owner, QStringLiteral("Girovan"), QStringLiteral(" Enter file name for Summary data"));
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(seen.parent, &owner);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon) << "a plain box unless an icon is asked for";
    EXPECT_EQ(seen.text, QStringLiteral(" Enter file name for Summary data"))
        << "text kept as given, leading blank too";
}

TEST_F(MessageBoxTest, GuardShowsTheErrorAndStopsTheCommand) {
    platform::ui::SetApplicationCaption(QStringLiteral("Girovan"));
    SeenBox seen;
    ExpectBox(&seen);
    bool finished = false;
    // RunGuarded gets no caption, so the one expected below is that set through
    // SetApplicationCaption. The exception must end inside RunGuarded: its what() becomes the text
    // of the box, and the checks after the call still run.
    platform::ui::RunGuarded(nullptr, [&] {
        throw std::runtime_error("Cannot write /tmp/x.rtf: Permission denied");
        finished = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(guitest::PendingModals(), 0);
    EXPECT_EQ(seen.caption, QStringLiteral("Girovan"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.text, QStringLiteral("Cannot write /tmp/x.rtf: Permission denied"));

    // A command that succeeds shows nothing.
    int runs = 0;
    platform::ui::RunGuarded(nullptr, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

// Every way of answering the question maps to one answer; a box closed without a button
// (Escape, its close box) is Cancel, so that nothing is dropped by accident.
TEST_F(MessageBoxTest, SaveChangesQuestionAnswersWithTheButtonPressed) {
    using platform::ui::SaveChangesAnswer;
    struct Case {
        const char* how;
        std::function<void(QMessageBox&)> answer;
        SaveChangesAnswer expected;
    };
    const Case cases[] = {
        {"Save", [](QMessageBox& box) { box.button(QMessageBox::Save)->click(); }, SaveChangesAnswer::Save},
        {"Discard", [](QMessageBox& box) { box.button(QMessageBox::Discard)->click(); }, SaveChangesAnswer::Discard},
        {"Cancel", [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); }, SaveChangesAnswer::Cancel},
        {"Escape",
         [](QMessageBox& box) {
             // sendEvent delivers at once and does not take ownership, so the event can live on
             // the stack.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&box, &escape);
         },
         SaveChangesAnswer::Cancel},
        {"close box", [](QMessageBox& box) { box.close(); }, SaveChangesAnswer::Cancel},
    };
    QWidget owner;
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QMessageBox* seen = nullptr;
        QWidget* parent = nullptr;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        guitest::ExpectModal([&](QWidget* widget) {
            seen = qobject_cast<QMessageBox*>(widget);
            // Closing an unexpected widget lets the modal call return, so that the null check
            // after it reports the failure instead of the test hanging.
            if (seen == nullptr) {
                widget->close();
                return;
            }
            // Read before the answer, which ends the box. After AskToSaveChanges returns the box
            // may be gone, so seen is then only compared with null and not dereferenced.
            parent = seen->parentWidget();
            defaultButton = seen->standardButton(seen->defaultButton());
            c.answer(*seen);
        });
        const SaveChangesAnswer answer = platform::ui::AskToSaveChanges(&owner, QStringLiteral("Girovan"),
                                                                        QStringLiteral("Save them first?"));
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(parent, &owner);
        EXPECT_EQ(defaultButton, QMessageBox::Save);
    }
}

}  // namespace
