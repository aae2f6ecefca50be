#pragma once
// The library tree of a window as the library object fills it: a QTreeWidget whose nodes carry a record key
// and a tag, found again by key.
//
// Each tree has one adapter, made on first use and owned by the tree, so the key index lasts as long as the
// nodes do. The index follows the tree's model: nodes the window removes, moves or clears are forgotten or
// found again without the window telling the adapter.
#include "store/viewsinks.h"
#include "ui/mListviewDefs.h"

#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

class LibraryTreeSink : public QObject, public viewsinks::TreeSink
{
    Q_OBJECT

public:
    // Column-0 data roles of a node: its key and tag (as in report lists) and its image key.
    static constexpr int KeyRole = mListviewDefs::KeyRole;
    static constexpr int TagRole = mListviewDefs::TagRole;
    static constexpr int ImageKeyRole = Qt::UserRole + 4;

    // The adapter of tree; null for a null tree.
    static LibraryTreeSink *of(QTreeWidget *tree);
    // The record id in a node's key; 0 for no node.
    static int32_t idOf(const QTreeWidgetItem *node);
    // A category's arrow, while the category has no children yet, opens it as a click on its name does: the
    // tree's current node becomes the category and clickName runs (its password, then its children). Without
    // children after that (refused, unreadable or empty) it closes again.
    static void openCategoriesOnArrow(QTreeWidget *tree, QObject *context, std::function<void()> clickName);

    // The image list node images are drawn from (the window binds the small list); may be null.
    void setImageList(ImageList *images) { m_images = images; }
    ImageList *imageList() const { return m_images; }
    // The node with this key; null when there is none.
    QTreeWidgetItem *itemByKey(const QString &key) const { return m_byKey.value(key); }
    QTreeWidget *tree() const { return m_tree; }

    void clear() override;
    bool addNode(const QString &parentKey, const viewsinks::TreeNode &node) override;
    void reserve(int count) override;
    bool isUnopenedCategory(const QString &key) const override;
    void setTreeStyle() override;
    QObject *view() const override;

private:
    explicit LibraryTreeSink(QTreeWidget *tree);
    QTreeWidgetItem *itemAt(const QModelIndex &index) const;
    void remember(QTreeWidgetItem *item);
    void forget(QTreeWidgetItem *item);
    void rowsInserted(const QModelIndex &parent, int first, int last);
    void rowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);

    QTreeWidget *m_tree;
    ImageList *m_images = nullptr;
    QHash<QString, QTreeWidgetItem *> m_byKey;
    QTreeWidgetItem *m_adding = nullptr;
    QTreeWidgetItem *m_lastParent = nullptr;
    QString m_lastParentKey;
};
