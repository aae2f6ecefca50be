#pragma once
// What the library object fills when it shows records, without knowing any widget: a tree, a list, a combo
// box, a picture box, and the file-type icon lists its views draw from. ui/ adapts each interface to its Qt
// control, and tests record what arrives.
//
// Keys and tags are the controls' own: a record's node or row has the key "<id>id"; node tags are "zlx",
// "lx" and "nr", row tags "lx" and "nr". Image names are keys of the control's image list. Colours are
// COLORREF values (0x00BBGGRR, 255 is red); noColour leaves the control's own colour. Adapters convert them
// at the widget. No member throws.
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QObject;
// The window's image list (ui/ImageList.h). The store only keeps the pointer and hands it back.
class ImageList;

namespace viewsinks {
constexpr qint32 noColour = -999;

struct TreeNode
{
    QString key;
    QString text;
    QString image; // key in the tree's image list
    QString tag;
    bool bold = false;
    qint32 foreColour = 0;
    qint32 backColour = noColour;
};

// A tree view whose nodes are found by key.
class TreeSink
{
public:
    virtual ~TreeSink() = default;
    // Removes every node; the view is hidden and disabled meanwhile.
    virtual void clear() = 0;
    // Adds node as the last child of the node keyed parentKey, or at the top level when parentKey is "".
    // False, adding nothing, when parentKey names no node or node.key is in the tree already.
    virtual bool addNode(const QString &parentKey, const TreeNode &node) = 0;
    // count more nodes are about to be added (a hint; may be ignored).
    virtual void reserve(int count) { Q_UNUSED(count); }
    // The node keyed key is a category whose children were never added (not opened in this run, or refused).
    virtual bool isUnopenedCategory(const QString &key) const
    {
        Q_UNUSED(key);
        return false;
    }
    // The look of a library tree: lines from the root, indentation 10, labels edited only when the window
    // starts it, the selection kept visible without focus.
    virtual void setTreeStyle() = 0;
    // The control itself, as named to changeSelectID listeners (may be null in tests).
    virtual QObject *view() const = 0;
};

// One row of a list: its text, then sub-items 1, 2, … (the list's further columns), in order.
struct ListRow
{
    QString key;
    QString text;
    QString toolTip;
    QString tag;
    QStringList subItems;
    QString smallIcon; // key in the list's small image list
    QString largeIcon; // key in the list's large image list
};

// A list of rows with unique keys: a report list or an icon list.
class ListSink
{
public:
    virtual ~ListSink() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void clear() = 0;
    virtual int count() const = 0;
    // Appends a row after the others. False, adding nothing, when its key is in the list already.
    virtual bool addRow(const ListRow &row) = 0;
    // The list's own tag: the parent id of a category's children, "search" or "bookmark".
    virtual void setTag(const QString &tag) = 0;
    // count more rows are about to be added (a hint; may be ignored).
    virtual void reserve(int count) { Q_UNUSED(count); }
    // Inner width in the list's units (pixels); 0 when it has none.
    virtual int viewWidth() const { return 0; }
    // Shows the list as a report whose first columns get these titles and widths (there are at least as
    // many columns as titles; later columns keep theirs), one whole row selectable at a time, the selection
    // still shown without the focus. A list that cannot be a report keeps its look.
    virtual void setReportColumns(const QStringList &titles, const QList<int> &widths)
    {
        Q_UNUSED(titles);
        Q_UNUSED(widths);
    }
};

class ComboSink
{
public:
    virtual ~ComboSink() = default;
    virtual void clear() = 0;
    // Appends an entry; data is its item data (none when null).
    virtual void addItem(const QString &text, const QVariant &data = QVariant()) = 0;
    virtual int count() const = 0;
    // Shows entry 0 as the combo's text.
    virtual void selectFirst() = 0;
};

// A picture box. Stored pictures arrive as their file's bytes and are decoded on the widget side.
class PictureSink
{
public:
    virtual ~PictureSink() = default;
    // Inner width and height in pixels.
    virtual QSize innerSize() const = 0;
    // Shows the picture of bytes on a width × height canvas of backColour, fitted inside it and centred
    // (keepAspect) or stretched over it; a width or height of -1 is the picture's own. Bytes that are no
    // picture show the background alone, or nothing at the picture's own size.
    virtual void setPicture(const QByteArray &bytes, int width, int height, qint32 backColour, bool keepAspect) = 0;
    // Decodes bytes and keeps the image for the caller; false when they are no picture.
    virtual bool loadImage(const QByteArray &bytes) = 0;
};

// One file-type icon list: fills an image list by its fill mode and answers the key to draw a format under.
class IconList
{
public:
    virtual ~IconList() = default;
    // The size in pixels of the images the control draws.
    virtual void setImageSize(ImageList *control, int width, int height) = 0;
    // Binds the control and fills it: listType 1 the built-in icons of known formats, 2 those and the icon
    // files of iconPath, anything else the fixed set, adding a missing format's icon on first look-up in
    // mode 3; 0 keeps the current mode, an empty iconPath the current folder.
    virtual void setImgList(ImageList *control, int iconSize, const QString &iconPath, int listType) = 0;
    // gs when the control holds (or could be given) an icon under that key; "not" otherwise.
    virtual QString imgIndex(const QString &gs, const QString &path) = 0;
};

class IconListFactory
{
public:
    virtual ~IconListFactory() = default;
    virtual std::unique_ptr<IconList> createIconList() = 0;
};

// The factory every library object makes its icon lists with; the programs install ui/'s at start-up.
// Until one is installed, registering an icon list fails.
void setIconListFactory(std::shared_ptr<IconListFactory> factory);
std::shared_ptr<IconListFactory> iconListFactory();
} // namespace viewsinks
