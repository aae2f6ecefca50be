#pragma once
// The batch file splitter: cuts one large text file, or the large .txt files of a folder, into numbered
// segments of about a given size.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class Form批量分解文件 : public QWidget
{
    // No Q_OBJECT: the meta-object compiler takes no class name outside ASCII.
public:
    explicit Form批量分解文件(QWidget *parent = nullptr);

    // The file or folder to split; set before the window is shown.
    void setPath(const QString &path);

    void Command1_Click(); // 执行
    void Command2_Click(); // 目录
    void Command3_Click(); // 返回

    QLineEdit *Text1 = nullptr, *Text8 = nullptr, *Text9 = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QCheckBox *Check1 = nullptr, *Check2 = nullptr, *Check3 = nullptr;
    QLabel *Label3 = nullptr;
    // The run's closing words, whole (wrapped): the status bar shows one line, cut at the window's edge.
    QLabel *LabelDone = nullptr;
    QStatusBar *StatusBar1 = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    void showStatus(const QString &text);
    void showDone(const QString &text);
};
