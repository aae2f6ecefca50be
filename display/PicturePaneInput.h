#pragma once
// The picture pane's own input, the same in both main windows: a left drag pans the picture, any other button
// pops up the window's picture menu, a double click runs the window's picture command, a dropped image or
// picture file is shown (never stored) once the drop has returned, and the wheel is handed to the window. Also the
// wheel's step through the library tree and the picture browser opened on a tree node, which both windows share.
//
// Drops take images and local files only: nothing is fetched from the network.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>

class QMenu;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class FormThunmb;
class PictureBox;
class ctreebook;

class PicturePaneInput : public QObject
{
public:
    // delta: the wheel's signed turn (below 0 towards the user); keys: the buttons and modifiers held, as the
    // wheel message carries them (1 left, 2 right, 4 Shift, 8 Ctrl, 16 middle).
    using WheelHandler = std::function<void(int delta, int keys)>;

    // Watches pane until either goes. popup is shown at the mouse on a press of any button but the left one;
    // doubleClick runs on a double click. Without a wheel handler the wheel goes on to the pane's parents.
    PicturePaneInput(PictureBox *pane, QMenu *popup, std::function<void()> doubleClick, WheelHandler wheel = {});

    // Runs after a dropped picture was shown (the drop is handled once it has returned to the platform).
    void setOnDropShown(std::function<void()> shown) { m_dropShown = std::move(shown); }

    // Whether a drop offers something the pane shows: an image, or a local file.
    static bool offersPicture(const QMimeData *data);
    // Shows the dropped image, else the first local file loaded as a picture; a file that is no picture shows
    // the reader's error in a message box and leaves the pane as it was. False when nothing was shown.
    static bool showDropped(PictureBox *pane, const QMimeData *data);

    // One wheel step through the selected node's level of the tree while pane is visible: delta < 0 to the
    // next sibling, else the previous one, selected and scrolled into view. When the item left was a picture,
    // show runs (it shows the new selection whatever its type). Nothing moves past the first or last node of
    // the level. True when the selection moved.
    static bool wheelStep(QTreeWidget *tree, QWidget *pane, ctreebook &book, int delta,
                          const std::function<void()> &show);

    // Opens the picture browser, or brings the open one (held in slot) into view: on an item's own category
    // starting at that item, on a category from its start, without a start when node is null. The window
    // closes and deletes itself; owner is its parent.
    static QWidget *openPictureBrowser(QPointer<QWidget> &slot, QWidget *owner, ctreebook *book,
                                       const QTreeWidgetItem *node, uint32_t backColour);

    // The thumbnails of node's category (an item stands for its category), modal over owner, after the
    // category's password: a picture double-clicked there, and the one chosen last after the window closed, go
    // to show. A refused password is told to say (the owner's status line). While open the window is held in
    // window (when given).
    static void openThumbnails(QWidget *owner, ctreebook &book, int32_t node, const std::function<void(int32_t)> &show,
                               const std::function<void(const QString &)> &say, QPointer<FormThunmb> *window = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<PictureBox> m_pane;
    QPointer<QMenu> m_popup;
    std::function<void()> m_doubleClick;
    WheelHandler m_wheel;
    std::function<void()> m_dropShown;
    QPoint m_grab;
    bool m_dragging = false;
};
