#pragma once
// The browser's settings dialog 系统设置: fonts, colours, the system settings (word explanation, dictionary
// folder, tree icons, the reading background picture, file types, reading and rest time) and the pane
// wallpapers. It edits the settings in memory; only the four tree colours are written to the file at once.
#include "ui/SettingsSnapshot.h"

#include <QDialog>
#include <QList>

#include <cstdint>

class FormZelvaneBrowser;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

class FormBroserParam : public QDialog
{
    Q_OBJECT

public:
    explicit FormBroserParam(FormZelvaneBrowser *main);

    // The status bar's text, shown at once.
    void showStatus(const QString &text);
    void showSystemTab();
    void applySystemTab();
    // The grid of the built-in pictures 301..368 on panel below top, the mark on currentId; answers how many
    // pictures were placed.
    int setwallpaper(QWidget *panel, QWidget *mark, int top, int32_t currentId);

    QTabWidget *sstab1 = nullptr;
    QList<QWidget *> Pict;
    QPushButton *Command20 = nullptr; // 确定
    QPushButton *Command19 = nullptr; // 取消
    QStatusBar *StatusBar1 = nullptr;
    // tab 0: the font buttons and their samples, in the order of the tab
    QList<QPushButton *> fontButtons;
    QList<QLabel *> fontSamples;
    // tab 1: the colour buttons and their samples, in the order of the tab
    QList<QPushButton *> colourButtons;
    QList<QLabel *> colourSamples;
    // tab 2
    QList<QRadioButton *> Option1, Option2, Option3, Option4;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command14 = nullptr;
    QLineEdit *Text4 = nullptr;
    QPushButton *Command15 = nullptr;
    QPushButton *Command16 = nullptr;
    QLineEdit *Text5 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text11 = nullptr;
    QGroupBox *timeFrame = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command13 = nullptr;
    // tab 3
    QComboBox *Combo2 = nullptr;
    QCheckBox *CheckBackPic = nullptr;
    QLineEdit *TextBackPic = nullptr;
    QList<QLabel *> Pics;
    QWidget *Shape1 = nullptr;

public slots:
    // 取消 and the close box: the fonts, extension lists and wallpaper choices as they were when the dialog
    // opened or at the last 保存设置.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildFontTab();
    void buildColourTab();
    void buildSystemTab();
    void buildWallpaperTab();
    void showFontSample(const settings::Entry &setting, QLabel *label);
    void showColourSamples();
    void takeColourSamples();
    void chooseWallpaperPane(int slot);
    void ok();

    FormZelvaneBrowser *m_main;
    SettingsSnapshot m_snapshot;
};
