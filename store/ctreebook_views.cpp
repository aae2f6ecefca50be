/*
 * Fills tree, list, combo and picture sinks from the book's records. Each call builds a
 * libraryViews over this book and forwards to the method of the same name. recordKey is the one
 * exception: it calls a static libraryViews method.
 */
#include "store/ctreebook.h"

#include "store/libraryViews.h"

// This is a static forward: no libraryViews is built, and this book is not passed to it.
QString ctreebook::recordKey(qint32 id)
{
    return libraryViews::recordKey(id);
}

readResult<qint32> ctreebook::book2TVWzlx(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour)
{
    return libraryViews(*this).book2TVWzlx(treeView, pid, backColour);
}

readResult<qint32> ctreebook::zlxTVW(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour)
{
    return libraryViews(*this).zlxTVW(treeView, pid, backColour);
}

readResult<qint32> ctreebook::book2TVWsub(viewsinks::TreeSink &treeView, const QString &parentKey, bool doFiles,
                                          qint32 backColour)
{
    return libraryViews(*this).book2TVWsub(treeView, parentKey, doFiles, backColour);
}

// All seven arguments go through in their order. libraryViews::addNode decides whether the node is
// added and reports it in the bool.
bool ctreebook::addNode(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey,
                        const QString &title, bool readed, qint32 backColour)
{
    return libraryViews(*this).addNode(treeView, id, isCategory, parentKey, title, readed, backColour);
}

readResult<qint32> ctreebook::gotoSelectedIDResult(viewsinks::TreeSink &treeView, qint32 id)
{
    return libraryViews(*this).gotoSelectedIDResult(treeView, id);
}

// This calls libraryViews::gotoSelectedID, not gotoSelectedIDResult, so what the void form does
// with a failure is up to libraryViews.
void ctreebook::gotoSelectedID(viewsinks::TreeSink &treeView, qint32 id)
{
    libraryViews(*this).gotoSelectedID(treeView, id);
}

// keep goes through to libraryViews untouched, as it also does for FilesToListView below.
readResult<qint32> ctreebook::btToListView(qint32 pid, viewsinks::ListSink &listView, bool keep)
{
    return libraryViews(*this).btToListView(pid, listView, keep);
}

readResult<qint32> ctreebook::FilesToListView(qint32 pid, viewsinks::ListSink &listView, bool keep)
{
    return libraryViews(*this).FilesToListView(pid, listView, keep);
}

readResult<QString> ctreebook::listLX(qint32 id, qint32 indent)
{
    return libraryViews(*this).listLX(id, indent);
}

readResult<qint32> ctreebook::lxToCombo2(viewsinks::ComboSink &comboBox)
{
    return libraryViews(*this).lxToCombo2(comboBox);
}

readResult<qint32> ctreebook::lxToCombo(qint32 pid, viewsinks::ComboSink &comboBox)
{
    return libraryViews(*this).lxToCombo(pid, comboBox);
}

bool ctreebook::showpic(qint32 id, viewsinks::PictureSink &pictureBox, qint32 backColour, qint32 stretchMode)
{
    return libraryViews(*this).showpic(id, pictureBox, backColour, stretchMode);
}

bool ctreebook::loadImg(qint32 id, viewsinks::PictureSink &pictureBox)
{
    return libraryViews(*this).loadImg(id, pictureBox);
}
