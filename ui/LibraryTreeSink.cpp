/*
 * Keeps a key-to-node index for one QTreeWidget and adds the library's nodes through it. The
 * adapter is a named child of the tree, made on first use and found again by of. Its index follows
 * the model's signals, remembering inserted subtrees and forgetting removed ones, and empties on a
 * reset or clear. addNode caches the last parent it looked up and marks the node being added, so
 * the insert signal it causes is skipped.
 */
#include "ui/LibraryTreeSink.h"

#include "common/vbnum.h"
#include "ui/ImageList.h"
#include "ui/modGDIPlusResize.h"

#include <QTreeWidget>

namespace {
const char *const kAdapterName = "libraryTreeSink";
}

int32_t LibraryTreeSink::idOf(const QTreeWidgetItem *node)
{
    return node ? static_cast<int32_t>(vb::Val(node->data(0, KeyRole).toString())) : 0;
}

LibraryTreeSink *LibraryTreeSink::of(QTreeWidget *tree)
{
    if (!tree)
        return nullptr;
    // Only direct children are searched, and the object name is set in the constructor, so a
    // second call on the same tree answers the same adapter.
    if (auto *sink = tree->findChild<LibraryTreeSink *>(QLatin1String(kAdapterName), Qt::FindDirectChildrenOnly))
        return sink;
    return new LibraryTreeSink(tree);
}

// The tree is the QObject parent, so the adapter is deleted with the tree.
LibraryTreeSink::LibraryTreeSink(QTreeWidget *tree) : QObject(tree), m_tree(tree)
{
    setObjectName(QLatin1String(kAdapterName));
    QAbstractItemModel *model = tree->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &LibraryTreeSink::rowsInserted);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &LibraryTreeSink::rowsAboutToBeRemoved);
    // A reset leaves every stored pointer dangling, so the whole index and the cached parent go.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_byKey.clear();
        m_lastParent = nullptr;
        m_lastParentKey.clear();
    });
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        remember(tree->topLevelItem(i));
}

QTreeWidgetItem *LibraryTreeSink::itemAt(const QModelIndex &index) const
{
    // The tree widget keeps its index-to-item look-up to itself: follow the rows down from the top.
    QList<int> rows;
    // Collects the row at each level, root first: a node at row 2 under top-level row 0 gives [0,
    // 2].
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        rows.prepend(i.row());
    if (rows.isEmpty())
        return nullptr;
    QTreeWidgetItem *item = m_tree->topLevelItem(rows.first());
    for (qsizetype k = 1; item && k < rows.size(); ++k)
        item = item->child(rows[k]);
    return item;
}

void LibraryTreeSink::remember(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString key = item->data(0, KeyRole).toString();
    // The first node with a key wins; a later duplicate and any empty key stay out of the index.
    if (!key.isEmpty() && !m_byKey.contains(key))
        m_byKey.insert(key, item);
    for (int i = 0; i < item->childCount(); ++i)
        remember(item->child(i));
}

void LibraryTreeSink::forget(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The cached parent is dropped with its node, so addNode never adds under a deleted item.
    if (item == m_lastParent) {
        m_lastParent = nullptr;
        m_lastParentKey.clear();
    }
    const QString key = item->data(0, KeyRole).toString();
    const auto it = m_byKey.find(key);
    // Only an entry pointing at this very item is erased, so forgetting a duplicate keeps the
    // indexed node under that key.
    if (it != m_byKey.end() && it.value() == item)
        m_byKey.erase(it);
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
}

void LibraryTreeSink::rowsInserted(const QModelIndex &parent, int first, int last)
{
    // A node addNode is adding is in the index already.
    if (m_adding && first == last)
        return;
    QTreeWidgetItem *p = parent.isValid() ? itemAt(parent) : nullptr;
    // An index that does not map back to an item is ignored rather than taken as top-level rows.
    if (parent.isValid() && !p)
        return;
    for (int row = first; row <= last; ++row)
        remember(p ? p->child(row) : m_tree->topLevelItem(row));
}

void LibraryTreeSink::rowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    QTreeWidgetItem *p = parent.isValid() ? itemAt(parent) : nullptr;
    if (parent.isValid() && !p)
        return;
    for (int row = first; row <= last; ++row)
        forget(p ? p->child(row) : m_tree->topLevelItem(row));
}

void LibraryTreeSink::clear()
{
    // Painting is held off rather than hiding or disabling the tree, which would take the focus from it.
    const bool updates = m_tree->updatesEnabled();
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_byKey.clear();
    m_lastParent = nullptr;
    m_lastParentKey.clear();
    m_tree->setUpdatesEnabled(updates);
}

bool LibraryTreeSink::isUnopenedCategory(const QString &key) const
{
    const QTreeWidgetItem *node = m_byKey.value(key);
    // An unopened category is a known node not tagged "nr" that has no children yet; an unknown
    // key gives false.
    return node && node->childCount() == 0 && node->data(0, TagRole).toString() != QLatin1String("nr");
}

bool LibraryTreeSink::addNode(const QString &parentKey, const viewsinks::TreeNode &node)
{
    if (node.key.isEmpty())
        return false;
    // A category's children arrive one after the other under the same parent: its look-up is kept.
    QTreeWidgetItem *parent = nullptr;
    if (!parentKey.isEmpty()) {
        if (m_lastParent && parentKey == m_lastParentKey) {
            parent = m_lastParent;
        } else {
            parent = m_byKey.value(parentKey);
            if (!parent)
                return false;
            m_lastParent = parent;
            m_lastParentKey = parentKey;
        }
    }
    // operator[] makes an empty slot for a new key, so one lookup both checks for a duplicate and
    // reserves the entry; a duplicate answers false and leaves the existing node.
    QTreeWidgetItem *&slot = m_byKey[node.key];
    if (slot)
        return false;
    auto *item = new QTreeWidgetItem;
    slot = item;
    item->setText(0, node.text);
    item->setData(0, KeyRole, node.key);
    item->setData(0, TagRole, node.tag);
    item->setData(0, ImageKeyRole, node.image);
    if (m_images && !node.image.isEmpty())
        item->setIcon(0, m_images->icon(node.image));
    // A category's children come when it is first opened, so it offers to open before it has any.
    if (node.tag != QLatin1String("nr"))
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (node.bold) {
        QFont font = m_tree->font();
        font.setBold(true);
        item->setFont(0, font);
    }
    item->setForeground(0, modGDIPlusResize::fromColorRef(static_cast<uint32_t>(node.foreColour)));
    if (node.backColour != viewsinks::noColour)
        item->setBackground(0, modGDIPlusResize::fromColorRef(static_cast<uint32_t>(node.backColour)));
    // m_adding is set only across the insertion, so rowsInserted skips the one-row signal this
    // causes, the node being indexed already.
    m_adding = item;
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    m_adding = nullptr;
    return true;
}

void LibraryTreeSink::reserve(int count)
{
    // Grows the index ahead of a batch of count more nodes; zero or less does nothing.
    if (count > 0)
        m_byKey.reserve(m_byKey.size() + count);
}

void LibraryTreeSink::setTreeStyle()
{
    m_tree->setRootIsDecorated(true);
    m_tree->setIndentation(10);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays as plain to see when the focus is elsewhere.
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_tree->setPalette(palette);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setUniformRowHeights(true);
}

QObject *LibraryTreeSink::view() const
{
    return m_tree;
}

void LibraryTreeSink::openCategoriesOnArrow(QTreeWidget *tree, QObject *context, std::function<void()> clickName)
{
    // opening stops re-entry while clickName runs and may expand the same item again; nodes tagged
    // "nr" or that already have children are left to the tree.
    QObject::connect(tree, &QTreeWidget::itemExpanded, context,
                     [tree, clickName = std::move(clickName), opening = false](QTreeWidgetItem *item) mutable {
                         if (opening || item->childCount() > 0 || item->data(0, TagRole).toString() == u"nr")
                             return;
                         const QString key = item->data(0, KeyRole).toString();
                         opening = true;
                         tree->setCurrentItem(item);
                         clickName();
                         // The node is found again by key, since clickName may rebuild the tree
                         // and delete item; if it still has no children, it is collapsed.
                         QTreeWidgetItem *node = of(tree)->itemByKey(key);
                         if (node && node->childCount() == 0)
                             node->setExpanded(false);
                         opening = false;
                     });
}
