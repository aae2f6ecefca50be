#pragma once
// The picture viewer: a borderless box that draws one picture at its top-left corner on its background
// colour. Pictures come already sized from modGDIPlusResize; the box never scales them itself.
#include <QPixmap>
#include <QWidget>

class PictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    QPixmap picture() const { return m_picture; }
    // A null picture empties the box.
    void setPicture(const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
