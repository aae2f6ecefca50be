#pragma once
// The thumbnail browser "缩略图浏览与选择": a modal grid of square thumbnails of every picture item under one
// category of a library, its sub-categories included. A click selects a thumbnail and shows its title, a
// double click tells the opener at once (showBookID), the slider sets the cell size, which becomes the
// program's thumbnail width; the wheel and the scroll bar move the grid. The opener reads selectID after
// the window has closed.
//
// Pictures below a protected category whose password was not given in this run are left out. The pictures
// are decoded at their cell size on worker threads; the grid is placed on the window's thread and refilled
// once a resize pauses.
#include "ui/ISubclass.h"

#include "ui/CommandTimer.h"
#include <QDialog>
#include <QList>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollBar;
class QSlider;
class ctreebook;

class FormThunmb : public QDialog, public ISubclass
{
    Q_OBJECT

public:
    explicit FormThunmb(QWidget *parent = nullptr);
    ~FormThunmb() override;

    void setPicLib(ctreebook *book) { m_cbook = book; }
    void setInitID(int32_t id) { m_initID = id; }
    // The opener's window handle, handed back with every showBookID.
    void setOwnerID(qintptr owner) { m_ownerID = owner; }
    int32_t selectID() const { return m_selectID; }

    // The ids shown, in grid order, and the cell size.
    const std::vector<int32_t> &pictureList() const { return m_ids; }
    int32_t cellSize() const { return m_cellSize; }
    // How many times the grid was filled (each fill decodes every picture again).
    int fillCount() const { return m_fillCount; }
    // Runs a refill that a resize scheduled, now.
    void flushPendingFill();

    // The wheel message (522) scrolls the grid by LargeChange; the window's own handling runs after it.
    int32_t MsgResponse() const override { return 1; }
    void setMsgResponse(int32_t) override {}
    int32_t WindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam) override;

    QWidget *Picture2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QSlider *Slider2 = nullptr;
    QWidget *Picture1 = nullptr;
    QList<QLabel *> Image1;
    QWidget *Shape1 = nullptr;
    QScrollBar *vscScroll = nullptr;

signals:
    // A thumbnail was double-clicked: hwnd is ownerID, id the item; handled is not read back.
    void showBookID(qintptr &hwnd, int32_t &id, bool &handled);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void formLoad();
    void formUnload();
    void layoutControls();
    int gridTop() const;
    // Sizes the canvas and the scroll range for the list; false when the canvas is narrower than a cell.
    bool layoutThumbArea();
    void fillThumbnails(int cw, int ch, int t);
    void placeCanvas();
    void thumbClick(QLabel *thumb);
    void thumbDblClick(QLabel *thumb);

    ctreebook *m_cbook = nullptr;
    int32_t m_initID = 0;
    qintptr m_ownerID = 0;
    int32_t m_selectID = 0;
    int32_t m_cellSize = 60;
    std::vector<int32_t> m_ids;
    bool m_loaded = false;
    bool m_unloaded = false;
    int m_fillCount = 0;
    // Reads the open library: a refill that falls due during a command or a wait is done after it.
    CommandTimer m_refill{this, [this] { fillThumbnails(m_cellSize, m_cellSize, 2); }};
};
