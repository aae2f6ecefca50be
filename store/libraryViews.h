#pragma once
// Filling the views of an open library: its tree, lists, combo boxes and picture boxes, through the sinks of
// store/viewsinks.h.
//
// Record nodes and rows have the key recordKey(id); a key's leading digits give the id back. Node tags: "zlx"
// a category at the top of a tree filled from parent 0 (the root), "lx" any other category, "nr" an item.
// Children come in ascending id order. Colours are COLORREF (0x00BBGGRR), the library's own (clzlxCOLOR …);
// viewsinks::noColour (-999) leaves a node's background alone. Nothing is written but a category's byte
// total, worked out once. No exception leaves a public member.
#include "store/readResult.h"
#include "store/viewsinks.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class ctreebook;
class openLibrary;

class libraryViews
{
public:
    // library must outlive the views object.
    explicit libraryViews(openLibrary &library);
    explicit libraryViews(ctreebook &library);

    static QString recordKey(qint32 id);

    // The library's tree colours: categories under the root, other categories, items, read records. They
    // belong to the library object, so every views object on it sees a colour set through another.
    qint32 clzlxCOLOR() const;
    void setClzlxCOLOR(qint32 c);
    qint32 cllxCOLOR() const;
    void setCllxCOLOR(qint32 c);
    qint32 clnrCOLOR() const;
    void setClnrCOLOR(qint32 c);
    qint32 readedCOLOR() const;
    void setReadedCOLOR(qint32 c);

    // Each filler answers the nodes, rows or entries it added, none, or that the library could not be read
    // (with the reason); a caller cannot drop the answer, so no failed read is taken for an empty category.
    // Saying what failed is the caller's: the fillers tell no status line.
    //
    // Empties the tree and adds the children of pid as bold top-level nodes (the tree then shows none of them
    // on a failure).
    [[nodiscard]] readResult<qint32> book2TVWzlx(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour);
    // The same after giving the tree the library tree's look.
    [[nodiscard]] readResult<qint32> zlxTVW(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour);
    // Adds the children of the record keyed parentKey under that node (items only when doFiles); none when no
    // node was added (so a second call on a filled node answers none).
    [[nodiscard]] readResult<qint32> book2TVWsub(viewsinks::TreeSink &treeView, const QString &parentKey, bool doFiles,
                                                 qint32 backColour);
    // Adds one record's node under parentKey; false for id <= 0, a parent key of value <= 0, a missing parent
    // node or a key already in the tree. Under a category not opened yet its other children come first (the
    // record among them once committed: true); a category closed by its password or that cannot be read is
    // left unopened (false).
    bool addNode(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey,
                 const QString &title, bool readed, qint32 backColour);
    // Raises the library's changeSelectID for every record from the topmost ancestor down to id.
    ZELVANE_PLAIN_READER void gotoSelectedID(viewsinks::TreeSink &treeView, qint32 id);
    // The same, answering the length of the chain it selected down; none for id <= 0, and a failure (nothing
    // selected) when a parent link could not be read.
    [[nodiscard]] readResult<qint32> gotoSelectedIDResult(viewsinks::TreeSink &treeView, qint32 id);
    // The children of pid as rows: title; size in KB; format ("path" for a category); date; compressed
    // "是"/"否". A category without a stored total gets it computed and stored. The rows added; none with no
    // library open (the list untouched). keep leaves the present rows and appends after them.
    [[nodiscard]] readResult<qint32> btToListView(qint32 pid, viewsinks::ListSink &listView, bool keep);
    // The same for the items under pid only, without the compressed column.
    [[nodiscard]] readResult<qint32> FilesToListView(qint32 pid, viewsinks::ListSink &listView, bool keep);
    // A plain-text outline of id's subtree: each category's title, then its children indented by 8 more
    // spaces (up to 256 in all: deeper levels keep that indent), then the block of each child category;
    // lines end in CR LF. A failure holds the lines written before it: no outline of the whole subtree.
    [[nodiscard]] readResult<QString> listLX(qint32 id, qint32 indent);
    // Every category but the root (item data its id), then "全部内容" (item data 0); the count, 0 (combo
    // untouched) when there is no such category. As in the tree, a protected category not opened in this run
    // is listed, and the categories inside it are not. On a failure the combo keeps what it held.
    [[nodiscard]] readResult<qint32> lxToCombo2(viewsinks::ComboSink &comboBox);
    // The titles of pid's children; the count.
    [[nodiscard]] readResult<qint32> lxToCombo(qint32 pid, viewsinks::ComboSink &comboBox);
    // Draws item id's stored picture into the box: stretchMode 1 fitted, 2 stretched, 3 and 4 at its own
    // size, any other nothing (still true). False when the item has no content.
    bool showpic(qint32 id, viewsinks::PictureSink &pictureBox, qint32 backColour, qint32 stretchMode);
    // Hands item id's stored picture to pictureBox to decode and keep; false when empty or no picture.
    bool loadImg(qint32 id, viewsinks::PictureSink &pictureBox);

private:
    openLibrary &m_lib;

    struct viewRow
    {
        qint32 id = 0;
        bool path = false;
        bool readed = false;
        qint32 size = 0; // tree.size
        QVariant dt;     // tree.dt as stored (turned into a date only where it is shown)
        QString bt;
        QString gs;             // of the content row, trimmed and lower-cased; "" without one
        qint32 contentSize = 0; // plain size of the content row
        bool zed = false;
        bool damaged = false; // its rows could not be read whole; shown as an item, reported
    };
    // The children of pid with the fields the views show, tree and content row together, in ascending id
    // order. Throws dao::Error.
    QList<viewRow> viewRows(qint32 pid);
    // The same by walking the tree cursor and seeking each content row, for a cursor set without a database.
    QList<viewRow> viewRowsByCursor(qint32 pid);
    // The same one record at a time, when the engine fails on the whole category: a record that cannot be
    // read is a damaged row, reported through showmsg. Throws dao::Error when not even the ids can be read.
    QList<viewRow> viewRowsOneByOne(qint32 pid);
    // addNode's step for a parent key of value p (> 0) and an item's image key already looked up.
    bool addNodeWithImage(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey, qint32 p,
                          const QString &title, bool readed, qint32 backColour, const QString &itemImage);
    readResult<qint32> fillList(qint32 pid, viewsinks::ListSink &listView, bool keep, bool itemsOnly);
    static void enableAfterFailedFill(viewsinks::ListSink &listView);
    void listLXWalk(qint32 id, qint32 indent, QString &text);
};
