#pragma once
// The modal editor of the manager's replacement list: one rule a line, find text and replacement separated
// by "\#/". The opener puts the list into replaceStr and reads it back when the dialog has closed: a
// non-empty text is the new list, "" means that nothing is to change.
#include <QDialog>
#include <QString>

class QAction;
class QPlainTextEdit;

class FormReplace : public QDialog
{
    Q_OBJECT

public:
    explicit FormReplace(QWidget *parent = nullptr);

    // The list handed in and handed back; its lines end in CR LF.
    QString replaceStr;
    // Whether a key was pressed in the box, or its text changed, since the dialog loaded.
    bool edited() const { return m_edited; }

    QPlainTextEdit *Text1 = nullptr;
    QAction *menu_返回 = nullptr;
    QAction *menu_取消本次更改 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The box's text with its lines ended by CR LF.
    QString boxText() const;
    void formLoad();

    bool m_edited = false;
    bool m_loaded = false;
};
