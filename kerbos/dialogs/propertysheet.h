// A tabbed property sheet with OK, Cancel, Apply and Help, as the library's editors use it.
//
// Pages fill themselves when they become active (enter) and write their fields back when they
// are left (leave), which may refuse and keep the page. OK and Apply first leave the active page,
// then let every page that has been shown commit. Help opens the active page's topic. Any edit on
// a page that calls markChanged() enables Apply until the next Apply.
//
// Object names: "pages" (the tab widget), "okButton", "cancelButton", "applyButton",
// "helpButton".
#ifndef KERBOS_DIALOGS_PROPERTYSHEET_H
#define KERBOS_DIALOGS_PROPERTYSHEET_H

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

class QPushButton;
class QTabWidget;

namespace kerbos::dialogs {

class PropertySheet;

class PropertyPage : public QWidget {
    Q_OBJECT

public:
    PropertyPage(PropertySheet* sheet, QString helpTopic);

    // Fills the fields; called each time the page becomes active.
    virtual void enter() {}
    // Writes the fields back; false keeps the page (after a warning).
    virtual bool leave() { return true; }
    // OK or Apply, after the active page was left; every page that has been shown is asked.
    virtual void commit(bool /*ok*/) {}

    const QString& helpTopic() const { return m_HelpTopic; }
    bool wasShown() const { return m_Shown; }

protected:
    PropertySheet* sheet() const { return m_Sheet; }
    void markChanged();

private:
    friend class PropertySheet;
    PropertySheet* m_Sheet;
    QString m_HelpTopic;
    bool m_Shown = false;
};

class PropertySheet : public QDialog {
    Q_OBJECT

public:
    PropertySheet(const QString& caption, QWidget* parent);

    void addPage(PropertyPage* page, const QString& label);
    PropertyPage* activePage() const;
    // Makes page `index` active, leaving the current one first; false when the page refused.
    bool setActivePage(int index);

    // The button actions, as the buttons run them.
    void pressOk();
    void pressApply();

    void markChanged();

protected:
    // After the pages have written back on OK, before the sheet closes.
    virtual void confirmed() {}
    // After the pages have written back on Apply (the sheet writes the working copy out).
    virtual void applied() {}
    void showEvent(QShowEvent* event) override;

private:
    void pageChanging(int index);
    bool leaveAndCommit(bool ok);
    void showHelp();

    QTabWidget* m_Tabs = nullptr;
    QPushButton* m_Apply = nullptr;
    std::vector<PropertyPage*> m_Pages;
    int m_Active = -1;
    bool m_Switching = false;
};

}  // namespace kerbos::dialogs

#endif
