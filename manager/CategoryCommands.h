#pragma once
// The library tree's commands that shape the category tree: insert a top category or a sub-category,
// rename, delete (also the tree's Delete key) and refresh the current category. Each acts on the current
// node, changes the library through the window's library object and patches the tree's nodes in place.
//
// One object per main window, its child, keeps the names typed last (for the window's lifetime only).
#include <QObject>
#include <QString>

class FormZelvaneManager;
class QTreeWidgetItem;

class CategoryCommands : public QObject
{
    Q_OBJECT

public:
    // The window's object, made (and its menu entries and the Delete key connected) on first use.
    static CategoryCommands *of(FormZelvaneManager *w);
    static void install(FormZelvaneManager *w) { of(w); }

    void insertTopCategory();
    // Under the current category; an item's own category when the current node is an item.
    void insertSubCategory();
    void renameNode();
    // The current node with everything below it, after confirmation. The root record itself stays: only
    // what lies below it is deleted.
    void deleteNode();
    void refreshCategory();

    QString lastTopName() const { return m_lastTopName; }
    QString lastSubName() const { return m_lastSubName; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CategoryCommands(FormZelvaneManager *w);
    bool libraryOpen() const;
    void insertCategory(bool top);

    FormZelvaneManager *m_w;
    QString m_lastTopName;
    QString m_lastSubName;
};
