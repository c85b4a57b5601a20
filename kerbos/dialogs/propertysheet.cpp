/*
 * Passes control between tabbed pages through one gate: pageChanging asks the page in front to
 * leave, records the new one in m_Active and lets it fill itself. m_Active stays -1 until a page
 * has been entered, and differs from the tab widget's index while a change is being decided.
 * m_Switching marks index changes the sheet makes itself, which must not reach the pages. OK and
 * Apply share leaveAndCommit and go on only when it succeeds.
 */
#include "kerbos/dialogs/propertysheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "kerbos/dialogs/libraryhelp.h"

namespace kerbos::dialogs {

PropertyPage::PropertyPage(PropertySheet* sheet, QString helpTopic)
    : QWidget(nullptr), m_Sheet(sheet), m_HelpTopic(std::move(helpTopic)) {}

void PropertyPage::markChanged() { m_Sheet->markChanged(); }

PropertySheet::PropertySheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    m_Tabs = new QTabWidget(this);
    m_Tabs->setObjectName(QStringLiteral("pages"));
    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(name));
        // Otherwise QDialog would hand Enter to whichever button has the focus; this way OK stays
        // the default.
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* ok = makeButton("OK", "okButton");
    ok->setDefault(true);
    QPushButton* cancel = makeButton("Cancel", "cancelButton");
    m_Apply = makeButton("&Apply", "applyButton");
    m_Apply->setEnabled(false);
    QPushButton* help = makeButton("Help", "helpButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {ok, cancel, m_Apply, help}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Tabs, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &PropertySheet::pressOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_Apply, &QPushButton::clicked, this, &PropertySheet::pressApply);
    connect(help, &QPushButton::clicked, this, &PropertySheet::showHelp);
    connect(m_Tabs, &QTabWidget::currentChanged, this, &PropertySheet::pageChanging);
}

void PropertySheet::addPage(PropertyPage* page, const QString& label) {
    m_Pages.push_back(page);
    // Adding the first tab emits currentChanged at once; the flag keeps that page from being
    // entered before the sheet opens.
    m_Switching = true;
    m_Tabs->addTab(page, label);
    m_Switching = false;
}

PropertyPage* PropertySheet::activePage() const {
    return m_Active >= 0 ? m_Pages[static_cast<std::size_t>(m_Active)] : nullptr;
}

bool PropertySheet::setActivePage(int index) {
    // The signal runs pageChanging before this call returns, so m_Active then tells whether the
    // old page let go.
    m_Tabs->setCurrentIndex(index);
    return m_Active == index;
}

void PropertySheet::showEvent(QShowEvent* event) {
    // The first page becomes active when the sheet opens (unless a page was made active before).
    if (m_Active < 0 && !m_Pages.empty()) pageChanging(m_Tabs->currentIndex());
    QDialog::showEvent(event);
}

void PropertySheet::pageChanging(int index) {
    if (m_Switching || index < 0) return;
    if (m_Active >= 0 && index != m_Active && !activePage()->leave()) {
        // The page refused: it stays in front.
        m_Switching = true;
        // The tab widget has already moved when the signal arrives. Without the flag, moving it
        // back would call enter() on the refusing page and could refill its fields over the input
        // to be corrected.
        m_Tabs->setCurrentIndex(m_Active);
        m_Switching = false;
        return;
    }
    m_Active = index;
    PropertyPage* page = activePage();
    // Never cleared, so the page commits on later OK and Apply presses even when another page is
    // in front.
    page->m_Shown = true;
    page->enter();
}

bool PropertySheet::leaveAndCommit(bool ok) {
    // Covers a press before any page became active, as when the action is called without showing
    // the sheet.
    if (m_Active < 0 && !m_Pages.empty()) pageChanging(m_Tabs->currentIndex());
    if (m_Active >= 0 && !activePage()->leave()) return false;
    for (PropertyPage* page : m_Pages) {
        // A page that was never entered has not filled its fields, so it has nothing to write
        // back.
        if (page->wasShown()) page->commit(ok);
    }
    return true;
}

void PropertySheet::pressOk() {
    if (!leaveAndCommit(true)) return;
    confirmed();
    accept();
}

void PropertySheet::pressApply() {
    if (!leaveAndCommit(false)) return;
    applied();
    // Comes before the refill below: an enter() that calls markChanged() enables the button again.
    m_Apply->setEnabled(false);
    // The page in front shows what it wrote back.
    if (PropertyPage* page = activePage()) page->enter();
}

void PropertySheet::markChanged() { m_Apply->setEnabled(true); }

void PropertySheet::showHelp() {
    if (PropertyPage* page = activePage()) ShowLibraryHelp(this, page->helpTopic());
}

}  // namespace kerbos::dialogs
