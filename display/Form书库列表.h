#pragma once
// The item picker: a modal window in which the user chooses a category or an item of the caller's library.
// The category tree is on the left, the children of the category last clicked on the right. There is no OK
// button: the user clicks and closes the window, and the caller reads IDselected afterwards.
//
// One object per process; its window is made for each showing and destroyed when it closes, while the
// starting id and the chosen id carry over to the next use. The library object is the caller's and is only
// borrowed: its ihwnd names the picker while the window is open and the caller's window again afterwards.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include "store/ctreebook.h"

#include <cstdint>
#include <functional>

class cVSplitter;
class QGroupBox;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// No Q_OBJECT: the meta-object compiler does not take the class's name; it has no signals or slots of its own.
class Form书库列表 : public QObject
{
public:
    static Form书库列表 &instance();
    // Tests: forgets the object (and a window loaded but not showing), so that the next instance() starts as
    // in a new process. Not while the window is showing.
    static void dropInstance();

    // The caller's library; its present ihwnd is remembered as the caller's window.
    void setCtreebook(ctreebook *book);
    ctreebook *cbooks() const { return m_cbooks; }
    // Ignored below 1. Otherwise the starting id and the chosen id become id, and the window is loaded and
    // goes to id when it is not yet loaded.
    void setSelectedID(int32_t id);
    int32_t IDselected() const { return m_chosen; }
    int32_t startID() const { return m_start; }
    // The chosen record's title; "" when it cannot be read.
    QString BTselected() const;
    // Whether a click of the user chose the answer during the last showing (closing at once answers the
    // starting place, which is no choice).
    bool userChose() const { return m_userChose; }

    // Shows the window modally over parent and answers when the user has closed it.
    void exec(QWidget *parent = nullptr);

    // Sets Modtree3::pickCategory to show this picker over the library handed to it, or else the one that
    // `mainLibrary` answers.
    static void installPickCategoryHook(std::function<ctreebook *()> mainLibrary);

    // The window and its controls while it is loaded (null otherwise).
    QDialog *window() const { return m_form; }
    QTreeWidget *tvw1() const { return m_tvw1; }
    QTreeWidget *ListView1() const { return m_listView1; }
    QStatusBar *StatusBar1() const { return m_statusBar1; }
    // The text in status panel 1.
    QString statusText() const { return m_statusText; }

    // The node-click logic for the tree's current node; true when it completed.
    bool tvwClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form书库列表() = default;
    void load(QWidget *parent);
    void unload();
    void navigate(bool activation);
    void listClick(QTreeWidgetItem *row);
    void listDoubleClick(QTreeWidgetItem *row);
    void columnClick(int column);
    void layoutControls();
    void showmsg(const QString &text, int panel);
    qintptr handle() const;

    QPointer<ctreebook> m_cbooks; // the caller's; it may go while this object stays
    qintptr m_callerHwnd = 0;
    int32_t m_start = 0;
    int32_t m_chosen = 0;
    bool m_userChose = false;
    bool m_navigating = false;
    bool m_sortDescending = false;
    QString m_statusText;
    QList<QMetaObject::Connection> m_bookLinks;

    QPointer<QDialog> m_form;
    QPointer<cVSplitter> m_cVSplitter;
    QTreeWidget *m_tvw1 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QTreeWidget *m_listView1 = nullptr;
    QWidget *m_frame2 = nullptr;
    QStatusBar *m_statusBar1 = nullptr;
};
